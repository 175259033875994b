# Every test runs in an empty home folder of its own, and where the kernel
# allows on a loopback network of its own (cmake/run_test_alone.sh): nothing
# lands in the user's home folder, no test sees another's files, and no test
# or program it starts talks to a server of another process.

# The command prefix for a test whose command is a script or a program
# outside the build: add_test(NAME x COMMAND ${ZYN_TEST_HOME_RUN} <command>).
set(ZYN_TEST_HOME_RUN sh ${CMAKE_CURRENT_LIST_DIR}/run_test_alone.sh ${CMAKE_BINARY_DIR}/test-homes)

# zyn_test_home(<target>...): the tests that run an executable target
# (gtest_discover_tests, add_test(COMMAND <target>)) run it in a home of its
# own. Call it before gtest_discover_tests, which reads the launcher then.
function(zyn_test_home)
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
    set_property(TARGET ${ARGN} PROPERTY TEST_LAUNCHER ${ZYN_TEST_HOME_RUN})
  elseif(CMAKE_VERSION VERSION_GREATER_EQUAL 3.28)
    message(WARNING "CMake 3.28 starts tests with no launcher: they run in the user's home folder")
  else()
    set_property(TARGET ${ARGN} PROPERTY CROSSCOMPILING_EMULATOR ${ZYN_TEST_HOME_RUN})
  endif()
endfunction()
