# Windows tests run under Wine through tests/wine-run, which gives each a
# throw-away prefix and display of its own.
#
# KESTRELVIN_RUNS_HERE: whether this build's Wine tests run here. Windows
# runs them; under Wine, the shipped 32-bit program runs wherever Wine's
# 32-bit loader starts (in a 64-bit prefix, as users run it), and the 64-bit
# build runs them elsewhere. scripts/test decides once which build that is
# and passes the answer as KESTRELVIN_WINE_TESTS; configured by hand, the
# same test as its (scripts/lib/wineprefix.sh, wine_bits) decides.
if(CMAKE_HOST_WIN32)
  set(wine_tests_default ON)
else()
  execute_process(COMMAND /usr/lib/wine/wine --version
                  RESULT_VARIABLE no_32bit OUTPUT_QUIET ERROR_QUIET)
  if(NOT no_32bit EQUAL 0 OR "$ENV{KESTRELVIN_FORCE_64BIT}" STREQUAL "1")
    set(runs_32bit OFF)
  else()
    set(runs_32bit ON)
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    # The 64-bit build stands in where the 32-bit one cannot run.
    set(wine_tests_default ON)
    if(runs_32bit)
      set(wine_tests_default OFF)
    endif()
  else()
    set(wine_tests_default ${runs_32bit})
  endif()
endif()
option(KESTRELVIN_WINE_TESTS "Build this build's Wine test programs and run its Wine tests"
       ${wine_tests_default})
set(KESTRELVIN_RUNS_HERE ${KESTRELVIN_WINE_TESTS})
if(NOT KESTRELVIN_RUNS_HERE)
  message(STATUS "The other build runs the Wine tests here: this one's are disabled")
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
