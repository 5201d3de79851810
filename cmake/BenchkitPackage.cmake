# Install layout and the package files for outside users:
#   bin/                 orvana, xbvtool, eepromtool, quellinkd
#   lib/                 libvormak.so, libquellink.so, libovahost.so (SONAME-versioned),
#                        the script modules orx*.so (the host's default module folder),
#                        libdsplink_thunk64.so for calls into C libraries, and the
#                        stand-ins the installed modules and examples load: libbrisel.so
#                        (Wi-Fi test library) and libdsplink.so (DSP access library);
#                        every library is installed by benchkit_add_library
#   include/             the public C headers
#   lib/cmake/vormak/    find_package(vormak): vormak::vormak, vormak::quellink, vormak::ovahost
#   lib/pkgconfig/       vormak.pc, quellink.pc, ovahost.pc
#   share/benchkit/      the toolkit's data folder: firmware/uwb-sim.xbv and wifi-sim.fw, examples/
#   share/doc/benchkit/  the reference pages: README.md, LANGUAGE.md (the script language),
#                        filterdesign.md (the filter design modules), settings.md (every
#                        transport setting, made by the build), PROTOCOL.md (the REMOTE
#                        transport's requests); the installed orvana --help lists them
include(CMakePackageConfigHelpers)

set(BENCHKIT_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/benchkit)
# The installed orvana looks for its pages here (platform/host/cli/toolkit_data.cpp).
set(BENCHKIT_DOC_DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/benchkit)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vormak)

foreach(program orvana xbvtool eepromtool quellinkd)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${BENCHKIT_DOC_DESTINATION})
if(TARGET orvana)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/host/LANGUAGE.md DESTINATION ${BENCHKIT_DOC_DESTINATION})
endif()
if("toolbox/dsp/filterdesign" IN_LIST BENCHKIT_COMPONENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/toolbox/dsp/filterdesign/README.md DESTINATION ${BENCHKIT_DOC_DESTINATION}
    RENAME filterdesign.md)
endif()
if(TARGET settings_page)
  install(FILES ${PROJECT_BINARY_DIR}/doc/settings.md DESTINATION ${BENCHKIT_DOC_DESTINATION})
endif()
if(TARGET quellinkd)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/quellinkd/PROTOCOL.md DESTINATION ${BENCHKIT_DOC_DESTINATION})
endif()

if(TARGET uwb_sim_firmware)
  install(FILES ${PROJECT_BINARY_DIR}/firmware/uwb-sim.xbv DESTINATION ${BENCHKIT_DATA_DESTINATION}/firmware)
endif()
if("examples" IN_LIST BENCHKIT_COMPONENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/firmware/wifi-sim.fw DESTINATION ${BENCHKIT_DATA_DESTINATION}/firmware)
endif()
if("examples" IN_LIST BENCHKIT_COMPONENTS)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${BENCHKIT_DATA_DESTINATION}/examples
    REGEX "/examples/(connect/|firmware/)?CMakeLists.txt$" EXCLUDE
    PATTERN "tests" EXCLUDE)
endif()

if(TARGET vormak AND TARGET quellink AND TARGET ovahost)
  install(EXPORT vormakTargets NAMESPACE vormak:: DESTINATION ${package_dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/vormakConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/vormakConfig.cmake
    INSTALL_DESTINATION ${package_dir}
    PATH_VARS BENCHKIT_DATA_DESTINATION)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/vormakConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/vormakConfig.cmake
                ${PROJECT_BINARY_DIR}/package/vormakConfigVersion.cmake
    DESTINATION ${package_dir})

  # pkg-config files find the prefix relative to themselves, so an installed
  # tree can be moved.
  file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCFILEDIR "${PC_PREFIX_FROM_PCFILEDIR}")
  foreach(pc vormak quellink ovahost)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/package/${pc}.pc.in ${PROJECT_BINARY_DIR}/package/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/package/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endif()
