# Run after a test program is linked: lists its tests (those FILTER selects)
# and writes OUTPUT, a ctest file with one entry per test suite. Quick unit
# tests run a whole suite in one process: starting a process per test would
# cost ten times the tests themselves.
#
#   cmake -D PROGRAM=... -D FILTER=... -D OUTPUT=... -D LABELS=a;b -D ENV=... [-D PREFIX=...] -P SuiteTests.cmake
#
# An entry is named "PREFIX" + suite + ".*", so that suites of the same name
# in two programs stay apart.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_filter=${FILTER}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines stand at the left edge and end with "." (a comment may follow).
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${PREFIX}${suite}.*")
    string(APPEND script
      "add_test([=[${name}]=] [==[${PROGRAM}]==] [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${name}]=] PROPERTIES LABELS [==[${LABELS}]==] TIMEOUT 600")
    if(ENV)
      string(APPEND script " ENVIRONMENT [==[${ENV}]==]")
    endif()
    string(APPEND script ")\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
