# Windows tests run under Wine through tests/wine-run, which gives each a
# throw-away prefix and display of its own.
#
# KESTRELVIN_RUNS_HERE: whether this machine can run the programs this build
# makes. Windows runs them; Wine runs 64-bit programs anywhere, and 32-bit
# ones only where the machine itself runs 32-bit code.
if(CMAKE_HOST_WIN32 OR CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KESTRELVIN_RUNS_HERE ON)
else()
  execute_process(COMMAND /lib/ld-linux.so.2 --version
                  RESULT_VARIABLE no_32bit OUTPUT_QUIET ERROR_QUIET)
  if(no_32bit EQUAL 0)
    set(KESTRELVIN_RUNS_HERE ON)
  else()
    set(KESTRELVIN_RUNS_HERE OFF)
    message(STATUS "This machine cannot run 32-bit code: the Wine tests are disabled")
  endif()
endif()

# kestrelvin_wine_test(NAME name TIMEOUT seconds COMMAND program args...):
# one such test. tests/wine-run ends the test a little before its limit,
# which it learns from KESTRELVIN_TEST_TIMEOUT: CTest would kill it with no
# cleanup.
function(kestrelvin_wine_test)
  cmake_parse_arguments(PARSE_ARGV 0 test "" "NAME;TIMEOUT" "COMMAND")
  add_test(NAME ${test_NAME} COMMAND ${CMAKE_SOURCE_DIR}/tests/wine-run ${test_COMMAND})
  set_tests_properties(${test_NAME} PROPERTIES SKIP_RETURN_CODE 77
    TIMEOUT ${test_TIMEOUT} ENVIRONMENT KESTRELVIN_TEST_TIMEOUT=${test_TIMEOUT})
  if(NOT KESTRELVIN_RUNS_HERE)
    set_tests_properties(${test_NAME} PROPERTIES DISABLED TRUE)
  endif()
endfunction()
