# The one way to declare a shared library of the toolkit: its public C API
# leaves the library, everything else stays inside.
#
# benchkit_add_library(NAME
#     [SOURCES files...]
#     [PUBLIC_INCLUDE dir]            public headers (C API only); installed
#     [INTERNAL_INCLUDE dirs...]      internal headers: private to the library's code
#     [LIBRARIES libs...]             other benchkit_add_library libraries it calls through their C API
#     [PRIVATE_LIBRARIES libs...]     static or outside libraries compiled into it (timing, LAPACK, dl)
#     EXPORTS names...                the C API: globs (vormak_* mib_*) or exact names
#     [VERSION x.y.z]                 the library's own version (default: the project's);
#                                     SOVERSION is its first number
#     [UNVERSIONED]                   libNAME.so alone, SONAME libNAME.so: a library
#                                     loaded by its plain name (plug-ins, the thunks)
#     [NO_PACKAGE]                    installs the library file alone: no headers and no
#                                     vormak:: target (stand-ins and plug-ins loaded at run time)
#     [NO_INSTALL])                   a library that only tests load
#
# Makes three targets from one compile:
#   NAME_internal  static, position-independent, hidden visibility.  Holds the
#                  code; subfolders add sources with
#                  target_sources(NAME_internal PRIVATE ...).  It links
#                  X_internal for each X of LIBRARIES, so a test program holds
#                  one copy of every library and one process-wide state.  Its
#                  users see the public headers only.
#   NAME_internal_headers
#                  INTERFACE: the INTERNAL_INCLUDE folders.  The library's own
#                  tests and tools link it beside NAME_internal, by name; no
#                  other target reaches these headers through a dependency.
#   NAME           libNAME.so from the same objects.  Only the EXPORTS names
#                  leave it: the sources mark them with default visibility
#                  (the C API's export macro) and a linker version script
#                  hides everything else, including the standard library's
#                  template code.  The test NAME.exports_only_c_api checks
#                  `nm -D` against EXPORTS: nothing else is exported, every
#                  exact name is.  Modules, examples and outside users link
#                  this one; it is installed and exported as vormak::NAME.
# Test seams (test clock, reset hooks) belong in a separate NAME_testing
# library that only tests link.
function(benchkit_add_library name)
  cmake_parse_arguments(ARG "NO_INSTALL;NO_PACKAGE;UNVERSIONED" "PUBLIC_INCLUDE;VERSION"
    "SOURCES;INTERNAL_INCLUDE;LIBRARIES;PRIVATE_LIBRARIES;EXPORTS" ${ARGN})
  if(NOT ARG_EXPORTS)
    message(FATAL_ERROR "benchkit_add_library(${name}): name the C API with EXPORTS (e.g. ${name}_*)")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "benchkit_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_VERSION AND ARG_UNVERSIONED)
    message(FATAL_ERROR "benchkit_add_library(${name}): give VERSION or UNVERSIONED, not both")
  endif()

  add_library(${name}_internal STATIC ${ARG_SOURCES})
  set_target_properties(${name}_internal PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_PUBLIC_INCLUDE)
    get_filename_component(public_dir ${ARG_PUBLIC_INCLUDE} ABSOLUTE)
    target_include_directories(${name}_internal PUBLIC ${public_dir})
  endif()
  add_library(${name}_internal_headers INTERFACE)
  foreach(dir IN LISTS ARG_INTERNAL_INCLUDE)
    get_filename_component(dir ${dir} ABSOLUTE)
    target_include_directories(${name}_internal PRIVATE ${dir})
    target_include_directories(${name}_internal_headers INTERFACE ${dir})
  endforeach()
  foreach(lib IN LISTS ARG_LIBRARIES)
    target_link_libraries(${name}_internal PUBLIC ${lib}_internal)
  endforeach()
  target_link_libraries(${name}_internal PRIVATE ${ARG_PRIVATE_LIBRARIES} benchkit_warnings)
  target_include_directories(${name}_internal PRIVATE ${PROJECT_BINARY_DIR}/generated)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_internal>)
  # One list of the C API: the linker's version script and the export test
  # are both made from it.
  set(exports_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
  list(JOIN ARG_EXPORTS "\n" export_lines)
  file(CONFIGURE OUTPUT ${exports_file} CONTENT "${export_lines}\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  list(JOIN ARG_EXPORTS "; " globs)
  file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global: ${globs};\n  local: *;\n};\n")
  target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX LINK_DEPENDS ${map})
  if(ARG_VERSION)
    string(REGEX MATCH "^[0-9]+" soversion ${ARG_VERSION})
    set_target_properties(${name} PROPERTIES VERSION ${ARG_VERSION} SOVERSION ${soversion})
  elseif(NOT ARG_UNVERSIONED)
    set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
  if(ARG_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC
      $<BUILD_INTERFACE:${public_dir}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES} PRIVATE ${ARG_PRIVATE_LIBRARIES})
  if(ARG_NO_INSTALL)
  elseif(ARG_NO_PACKAGE)
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  else()
    if(ARG_PUBLIC_INCLUDE)
      install(DIRECTORY ${public_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    endif()
    install(TARGETS ${name} EXPORT vormakTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()

  if(BENCHKIT_TESTS)
    add_test(NAME ${name}.exports_only_c_api
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${name}> -DEXPORTS=${exports_file}
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  endif()
endfunction()

# benchkit_library_objects(NAME OBJECT_LIBRARY)
# Puts the objects of an object library (one with its own tests, such as
# vormak_mib) into both twins of NAME.
function(benchkit_library_objects name objects)
  target_sources(${name}_internal PRIVATE $<TARGET_OBJECTS:${objects}>)
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:${objects}>)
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
