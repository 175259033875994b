# The suite's programs start one another and read files beside themselves:
# in the build tree they all sit in build/bin, side by side as after
# cmake --install, so each finds the others the same way in both.
include(GNUInstallDirs)
set(ZYN_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)

# zyn_program(<target>...): a deliverable program, built into build/bin and
# installed into bin. Programs that load the suite's shared libraries find
# them in the installed tree's library folder wherever the tree is put.
function(zyn_program)
  file(RELATIVE_PATH to_lib /p/${CMAKE_INSTALL_BINDIR} /p/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${ARGN} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZYN_PROGRAM_DIR}
                                           INSTALL_RPATH "$ORIGIN/${to_lib}")
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
