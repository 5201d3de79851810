# Components and what each needs.  The top CMakeLists.txt lists them
# (BENCHKIT_ALL_COMPONENTS) and adds those of BENCHKIT_COMPONENTS in the
# order given; a component's file names the components it needs with
# benchkit_component_requires.  Targets are linked by name and resolved when
# the build is generated, so the order of the components does not matter.
# A missing component is reported after all are added, so one configure
# names every one that is missing.
# A part that only some builds have (a test that runs another component's
# program) asks the list, never the targets made so far:
#   if("tools/xbvtool" IN_LIST BENCHKIT_COMPONENTS)

# benchkit_component_of(FOLDER VARIABLE)
# Sets VARIABLE to the configured component that holds FOLDER (absolute).
function(benchkit_component_of folder variable)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
  set(found "")
  foreach(component IN LISTS BENCHKIT_COMPONENTS)
    if(relative STREQUAL component OR relative MATCHES "^${component}/")
      set(found ${component})
    endif()
  endforeach()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

# benchkit_component_requires(COMPONENTS...)
# The components whose targets the calling component's build uses.  One that
# is not configured is noted; benchkit_check_required_components then stops
# the configure, naming every component that lacks one, what it needs, and
# the list to configure with.
function(benchkit_component_requires)
  benchkit_component_of(${CMAKE_CURRENT_SOURCE_DIR} component)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(caller ${component})
  if(NOT folder STREQUAL component)
    set(caller "${component} (${folder})")
  endif()
  set(missing "")
  foreach(needed IN LISTS ARGN)
    if(NOT needed IN_LIST BENCHKIT_ALL_COMPONENTS)
      list(JOIN BENCHKIT_ALL_COMPONENTS ", " known)
      message(FATAL_ERROR "${caller}: benchkit_component_requires(${needed}) names no component (components: ${known})")
    endif()
    if(NOT needed IN_LIST BENCHKIT_COMPONENTS)
      list(APPEND missing ${needed})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " names)
    set_property(GLOBAL APPEND PROPERTY BENCHKIT_MISSING_COMPONENTS ${missing})
    set_property(GLOBAL APPEND PROPERTY BENCHKIT_MISSING_NEEDS "  ${caller} needs ${names}")
  endif()
endfunction()

# benchkit_check_required_components()
# Called once every configured component is added.
function(benchkit_check_required_components)
  get_property(needs GLOBAL PROPERTY BENCHKIT_MISSING_NEEDS)
  if(NOT needs)
    return()
  endif()
  get_property(missing GLOBAL PROPERTY BENCHKIT_MISSING_COMPONENTS)
  list(REMOVE_DUPLICATES missing)
  set(fixed ${BENCHKIT_COMPONENTS} ${missing})
  list(JOIN fixed ";" fixed)
  list(JOIN needs "\n" needs)
  message(FATAL_ERROR "Configured components need components that BENCHKIT_COMPONENTS does not name:\n${needs}\n"
    "Add them (what they need in turn shows on the next configure), or leave out the "
    "components that need them; an empty list builds every component:\n"
    "  -DBENCHKIT_COMPONENTS=\"${fixed}\"")
endfunction()

# benchkit_components_configured(VARIABLE COMPONENTS...)
# Sets VARIABLE to TRUE when every named component is configured, for parts
# that only some builds have.
function(benchkit_components_configured variable)
  set(all TRUE)
  foreach(component IN LISTS ARGN)
    if(NOT component IN_LIST BENCHKIT_ALL_COMPONENTS)
      message(FATAL_ERROR "benchkit_components_configured(${component}): not a component")
    endif()
    if(NOT component IN_LIST BENCHKIT_COMPONENTS)
      set(all FALSE)
    endif()
  endforeach()
  set(${variable} ${all} PARENT_SCOPE)
endfunction()
