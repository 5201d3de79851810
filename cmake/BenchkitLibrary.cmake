# One way to declare a shared library of the toolkit: its public C API leaves
# the library, everything else stays inside.
#
# benchkit_add_library(NAME
#     [SOURCES files...]
#     [PUBLIC_INCLUDE dir]            public headers (C API only); installed
#     [INTERNAL_INCLUDE dirs...]      internal headers: the library's own code, its tests, its tools
#     [LIBRARIES libs...]             other benchkit_add_library libraries it calls through their C API
#     [PRIVATE_LIBRARIES libs...]     static or outside libraries compiled into it (timing, LAPACK, dl)
#     EXPORTS globs...                the C API's names, e.g. vormak_* mib_*
#     [NO_INSTALL])                   a library that only tests load
#
# Makes two targets from one compile:
#   NAME_internal  static, position-independent, hidden visibility.  Holds the
#                  code; subfolders add sources with
#                  target_sources(NAME_internal PRIVATE ...).  Tests and tools
#                  link it and see the internal headers; it links
#                  X_internal for each X of LIBRARIES, so a test program holds
#                  one copy of every library and one process-wide state.
#   NAME           libNAME.so from the same objects, SONAME from the project
#                  version.  Only the EXPORTS names leave it: the sources mark
#                  them with default visibility (the C API's export macro) and
#                  a linker version script hides everything else, including
#                  the standard library's template code.  A test checks
#                  `nm -D` against EXPORTS.  Modules, examples and outside
#                  users link this one; it is installed and exported as
#                  vormak::NAME.
# Test seams (test clock, reset hooks) belong in a separate NAME_testing
# library that only tests link.
function(benchkit_add_library name)
  cmake_parse_arguments(ARG "NO_INSTALL" "PUBLIC_INCLUDE"
    "SOURCES;INTERNAL_INCLUDE;LIBRARIES;PRIVATE_LIBRARIES;EXPORTS" ${ARGN})
  if(NOT ARG_EXPORTS)
    message(FATAL_ERROR "benchkit_add_library(${name}): name the C API with EXPORTS (e.g. ${name}_*)")
  endif()

  add_library(${name}_internal STATIC ${ARG_SOURCES})
  set_target_properties(${name}_internal PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_PUBLIC_INCLUDE)
    get_filename_component(public_dir ${ARG_PUBLIC_INCLUDE} ABSOLUTE)
    target_include_directories(${name}_internal PUBLIC ${public_dir})
  endif()
  foreach(dir IN LISTS ARG_INTERNAL_INCLUDE)
    get_filename_component(dir ${dir} ABSOLUTE)
    target_include_directories(${name}_internal PUBLIC ${dir})
  endforeach()
  foreach(lib IN LISTS ARG_LIBRARIES)
    target_link_libraries(${name}_internal PUBLIC ${lib}_internal)
  endforeach()
  target_link_libraries(${name}_internal PRIVATE ${ARG_PRIVATE_LIBRARIES} benchkit_warnings)
  target_include_directories(${name}_internal PRIVATE ${PROJECT_BINARY_DIR}/generated)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_internal>)
  list(JOIN ARG_EXPORTS "; " globs)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  file(WRITE ${map} "{\n  global: ${globs};\n  local: *;\n};\n")
  target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
  set_target_properties(${name} PROPERTIES
    LINKER_LANGUAGE CXX LINK_DEPENDS ${map}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  if(ARG_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC
      $<BUILD_INTERFACE:${public_dir}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES} PRIVATE ${ARG_PRIVATE_LIBRARIES})
  if(NOT ARG_NO_INSTALL)
    if(ARG_PUBLIC_INCLUDE)
      install(DIRECTORY ${public_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    endif()
    install(TARGETS ${name} EXPORT vormakTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()

  if(BENCHKIT_TESTS)
    string(REPLACE "*" ".*" pattern "^(${ARG_EXPORTS})$")
    string(REPLACE ";" "|" pattern "${pattern}")
    add_test(NAME ${name}.exports_only_c_api
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${name}> "-DPATTERN=${pattern}"
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  endif()
endfunction()

# benchkit_library_objects(NAME OBJECT_LIBRARY)
# Puts the objects of an object library (one with its own tests, such as
# vormak_mib) into both twins of NAME.
function(benchkit_library_objects name objects)
  target_sources(${name}_internal PRIVATE $<TARGET_OBJECTS:${objects}>)
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:${objects}>)
  get_target_property(dirs ${objects} INTERFACE_INCLUDE_DIRECTORIES)
  if(dirs)
    target_include_directories(${name}_internal PUBLIC ${dirs})
  endif()
endfunction()

# benchkit_test_serves_modules(TEST LIBRARIES...)
# For a test program that loads modules (through the host) which call the C
# API of LIBRARIES: the program carries every member of each NAME_internal
# and exports their C API, so the modules' calls bind to the program's copy
# (one library state, one virtual DUT, one test clock with the test) instead
# of to the libNAME.so the modules were linked against.
function(benchkit_test_serves_modules test)
  set(archives "")
  foreach(lib IN LISTS ARGN)
    list(APPEND archives $<TARGET_FILE:${lib}_internal>)
  endforeach()
  target_link_options(${test} PRIVATE "LINKER:--whole-archive" ${archives} "LINKER:--no-whole-archive")
  set_target_properties(${test} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
