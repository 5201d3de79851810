# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu.
# Libraries (GoogleTest, LAPACK, BLAS) come from Debian's arm64 multiarch
# packages in /usr/lib/aarch64-linux-gnu; scripts/packages-arm64.txt lists
# them.  Programs and tests run under qemu-user: CTest, gtest_discover_tests
# and build steps prepend CMAKE_CROSSCOMPILING_EMULATOR, and tests that start
# a program of the project themselves read it from BENCHKIT_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers and libraries of the target only; programs (nm, qemu) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (which FindOpenSSL asks first) reads the arm64 packages' files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

find_program(BENCHKIT_QEMU_AARCH64 qemu-aarch64)
if(NOT BENCHKIT_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64 not found: install qemu-user (scripts/packages-arm64.txt) to run the arm64 build's programs and tests")
endif()
# The arm64 loader and libraries are the multiarch ones in /lib and
# /usr/lib/aarch64-linux-gnu, which the emulated loader finds itself.
set(CMAKE_CROSSCOMPILING_EMULATOR ${BENCHKIT_QEMU_AARCH64})
