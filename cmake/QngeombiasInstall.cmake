# Installs the libraries, the public headers, the CMake package and the
# pkg-config file. Every installed path is relative to the prefix, so the
# installed tree can be moved.

include(CMakePackageConfigHelpers)

set(QN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Qngeombias)

set_target_properties(Qnhost Qngeombias QngeombiasTools PROPERTIES
  INSTALL_RPATH "$ORIGIN")

install(TARGETS Qnhost Qngeombias QngeombiasTools
  EXPORT QngeombiasTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ ${PROJECT_SOURCE_DIR}/host/include/
                  ${PROJECT_SOURCE_DIR}/tools/include/
  DESTINATION ${QN_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.hh")
install(FILES ${PROJECT_BINARY_DIR}/include/QngeombiasVersion.hh
  DESTINATION ${QN_INSTALL_INCLUDEDIR})

install(EXPORT QngeombiasTargets
  NAMESPACE Qngeombias::
  DESTINATION ${QN_INSTALL_CMAKEDIR})

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/QngeombiasConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QngeombiasConfig.cmake
  INSTALL_DESTINATION ${QN_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/QngeombiasConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QngeombiasConfig.cmake
  ${PROJECT_BINARY_DIR}/QngeombiasConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/FindCLHEP.cmake
  DESTINATION ${QN_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the file's own place.
file(RELATIVE_PATH QN_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QN_PC_TO_PREFIX "${QN_PC_TO_PREFIX}")
get_target_property(_qn_clhep_includes CLHEP::CLHEP INTERFACE_INCLUDE_DIRECTORIES)
set(QN_PC_CLHEP_CFLAGS "")
foreach(dir IN LISTS _qn_clhep_includes)
  if(dir AND NOT dir IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND QN_PC_CLHEP_CFLAGS " -I${dir}")
  endif()
endforeach()
set(QN_PC_CLHEP_LIBS "-lCLHEP")
if(CLHEP_LIBRARY)
  get_filename_component(_qn_clhep_libdir ${CLHEP_LIBRARY} DIRECTORY)
  if(NOT _qn_clhep_libdir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    set(QN_PC_CLHEP_LIBS "-L${_qn_clhep_libdir} -lCLHEP")
  endif()
endif()
foreach(pc Qngeombias QngeombiasTools)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in
    ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
