# Windows tests run under Wine through tests/wine-run, which gives each a
# throw-away prefix and display of its own.
#
# KESTRELVIN_RUNS_HERE: whether this build's Wine tests run here. Windows
# runs them; under Wine, scripts/lib/wineprefix.sh (wine_mode) has three
# answers: the shipped 32-bit program runs them wherever Wine's 32-bit
# loader starts (in a 64-bit prefix, as users run it); elsewhere the 64-bit
# build runs them, and where that loader starts under emulation the shipped
# program runs its own set beside them from the 64-bit build's tests
# (KESTRELVIN_SHIPPED_BUILD, tests/shipped). scripts/test decides once and
# passes the answers on; configured by hand, the same function decides.
if(CMAKE_HOST_WIN32)
  set(wine_tests_default ON)
  set(wine_mode native)
else()
  execute_process(
    COMMAND bash -c ". '${CMAKE_SOURCE_DIR}/scripts/lib/wineprefix.sh' && wine_mode"
    OUTPUT_VARIABLE wine_mode OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    # The 64-bit build stands in where the 32-bit one cannot run natively.
    set(wine_tests_default ON)
    if(wine_mode STREQUAL "32")
      set(wine_tests_default OFF)
    endif()
  else()
    set(wine_tests_default OFF)
    if(wine_mode STREQUAL "32")
      set(wine_tests_default ON)
    endif()
  endif()
endif()
option(KESTRELVIN_WINE_TESTS "Build this build's Wine test programs and run its Wine tests"
       ${wine_tests_default})
set(KESTRELVIN_RUNS_HERE ${KESTRELVIN_WINE_TESTS})
if(NOT KESTRELVIN_RUNS_HERE)
  message(STATUS "The other build runs the Wine tests here: this one's are disabled")
endif()

# The shipped program's own set under emulation, listed in the 64-bit build:
# the folder of the 32-bit build whose files it runs (the windows preset's),
# or empty for none.
set(shipped_build_default "")
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND wine_mode STREQUAL "emulated")
  set(shipped_build_default ${CMAKE_SOURCE_DIR}/build/windows)
endif()
set(KESTRELVIN_SHIPPED_BUILD "${shipped_build_default}" CACHE PATH
    "The 32-bit build whose program runs its own Wine tests here under emulation; empty: none")

# The stand-in for the answer 32 where Wine's 32-bit loader runs only under
# emulation (KESTRELVIN_WINE_MODE=32 KESTRELVIN_WINE_LOADER=emulated, see
# docs/building-and-testing.md): every Wine test, its CTest limit and the end-to-end scripts'
# own limits (KESTRELVIN_E2E_SLOW) this many times as long. 1 elsewhere.
set(KESTRELVIN_WINE_SLOW 1 CACHE STRING
    "How many times longer every Wine test's limits are (the emulated stand-in for 32-bit runs)")

# kestrelvin_wine_test(NAME name TIMEOUT seconds [LABEL label] [COST cost]
#                      [ENVIRONMENT var=value...] COMMAND program args...):
# one such test, labelled "wine" unless given another label. tests/wine-run
# ends the test a little before its limit, which it learns from
# KESTRELVIN_TEST_TIMEOUT: CTest would kill it with no cleanup.
function(kestrelvin_wine_test)
  cmake_parse_arguments(PARSE_ARGV 0 test "" "NAME;TIMEOUT;LABEL;COST" "ENVIRONMENT;COMMAND")
  if(NOT test_LABEL)
    set(test_LABEL wine)
  endif()
  math(EXPR test_TIMEOUT "${test_TIMEOUT} * ${KESTRELVIN_WINE_SLOW}")
  add_test(NAME ${test_NAME} COMMAND ${CMAKE_SOURCE_DIR}/tests/wine-run ${test_COMMAND})
  set_tests_properties(${test_NAME} PROPERTIES SKIP_RETURN_CODE 77 LABELS ${test_LABEL}
    TIMEOUT ${test_TIMEOUT} ENVIRONMENT "KESTRELVIN_TEST_TIMEOUT=${test_TIMEOUT}")
  if(NOT KESTRELVIN_WINE_SLOW EQUAL 1)
    set_property(TEST ${test_NAME} APPEND PROPERTY ENVIRONMENT "KESTRELVIN_E2E_SLOW=${KESTRELVIN_WINE_SLOW}")
  endif()
  if(test_ENVIRONMENT)
    set_property(TEST ${test_NAME} APPEND PROPERTY ENVIRONMENT ${test_ENVIRONMENT})
  endif()
  if(test_COST)
    set_tests_properties(${test_NAME} PROPERTIES COST ${test_COST})
  endif()
  if(NOT KESTRELVIN_RUNS_HERE)
    set_tests_properties(${test_NAME} PROPERTIES DISABLED TRUE)
  endif()
endfunction()
