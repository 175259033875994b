# zyn_install_pkgconfig(<template> <file>): configures the pkg-config file
# <file> from <template> (@ONLY; its prefix, libdir and includedir are
# @ZYN_PC_PREFIX@, @ZYN_PC_LIBDIR@ and @ZYN_PC_INCLUDEDIR@) and installs it
# into the library folder's pkgconfig/. The file finds its tree from its own
# place, so an install under another prefix (cmake --install --prefix,
# DESTDIR) still points at itself.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
function(zyn_install_pkgconfig template file)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(ZYN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(ZYN_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(ZYN_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  else()
    file(RELATIVE_PATH up "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(ZYN_PC_PREFIX "\${pcfiledir}/${up}")
    set(ZYN_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(ZYN_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  configure_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/${file} @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# zyn_install_cmake_package(<name> <version> <export set>...): installs the
# export sets with the namespace <name>::, and <name>Config.cmake (from
# cmake/<name>Config.cmake.in) with its version file, for find_package(<name>).
function(zyn_install_cmake_package name version)
  set(dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  foreach(export_set IN LISTS ARGN)
    install(EXPORT ${export_set} NAMESPACE ${name}:: DESTINATION ${dir})
  endforeach()
  configure_package_config_file(cmake/${name}Config.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
    INSTALL_DESTINATION ${dir})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
    VERSION ${version} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
    DESTINATION ${dir})
endfunction()
