# zyn_install_pkgconfig(<template> <file>): configures the pkg-config file
# <file> from <template> (@ONLY; its prefix, libdir and includedir are
# @ZYN_PC_PREFIX@, @ZYN_PC_LIBDIR@ and @ZYN_PC_INCLUDEDIR@) and installs it
# into the library folder's pkgconfig/. The file finds its tree from its own
# place, so an install under another prefix (cmake --install --prefix,
# DESTDIR) still points at itself.
include(GNUInstallDirs)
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
