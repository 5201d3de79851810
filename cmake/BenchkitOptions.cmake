# Warning, sanitizer and test helpers shared by every component.

add_library(benchkit_warnings INTERFACE)
target_compile_options(benchkit_warnings INTERFACE -Wall -Wextra -Wshadow)
if(BENCHKIT_WERROR)
  target_compile_options(benchkit_warnings INTERFACE -Werror)
endif()

# -fsanitize=undefined leaves out float-to-integer overflow (a NaN or a huge
# double cast to int), which is undefined behaviour all the same: ask for it.
if(BENCHKIT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# benchkit_add_gtest(NAME SOURCES... LIBS... [DATA files...])
# Builds one GoogleTest program and registers its cases with CTest.  Tests
# run in the build folder with ORVANA_PATH set to build/lib; the build and
# source folders reach the code as the macros BENCHKIT_BUILD_DIR and
# BENCHKIT_SOURCE_DIR.  (gtest_discover_tests forwards each list item of a
# property as a separate argument, so a test environment can carry only one
# NAME=VALUE item; anything else a test needs goes through the compiler.)
# A cross build's tests also get BENCHKIT_EMULATOR, the emulator command
# (words separated by blanks) that runs the build's programs, for the tests
# that start one themselves.
# DATA names files the program reads to make its cases: the cases are
# listed once, after a link, so a change of such a file links the program
# again and lists them anew.
function(benchkit_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DATA" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_DATA)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ARG_DATA})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchkit_warnings GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    BENCHKIT_BUILD_DIR="${PROJECT_BINARY_DIR}" BENCHKIT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  set(emulator_environment "")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    set(emulator_environment ENVIRONMENT_MODIFICATION "BENCHKIT_EMULATOR=set:${emulator}")
  endif()
  # Parametrised cases are named by their suite's name generator alone
  # (NO_PRETTY_VALUES keeps the printed parameter out of the CTest name).
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "ORVANA_PATH=${PROJECT_BINARY_DIR}/lib" ${emulator_environment}
    DISCOVERY_TIMEOUT 60)
endfunction()

# benchkit_add_module(NAME SOURCES... LIBS... [NO_INSTALL])
# Builds an Orvana extension module NAME.so (no "lib" prefix) into build/lib
# and installs it beside libovahost.so, the host's default module folder.
# The host finds it on its module path and enters it only through orxFunction.
# Modules that only tests load pass NO_INSTALL.
function(benchkit_add_module name)
  cmake_parse_arguments(ARG "NO_INSTALL" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ovahost ${ARG_LIBS} benchkit_warnings)
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(NOT ARG_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endfunction()

# benchkit_add_subdirectories([EXCLUDE folders...])
# Adds every immediate subfolder of the current folder that has a
# CMakeLists.txt, so a component's parts (each owned by its own folder) join
# the component without editing a shared list.  "tests" and the EXCLUDE
# folders (e.g. a project of its own) are left out.
function(benchkit_add_subdirectories)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt
       AND NOT child STREQUAL "tests" AND NOT child IN_LIST ARG_EXCLUDE)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
