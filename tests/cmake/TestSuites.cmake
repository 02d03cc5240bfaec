# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a CTest file with one test per GoogleTest suite of a test binary: each runs the binary
# once with --gtest_filter=<suite>.*, so every test of the suite runs, in its order, in one process.
# Run after the binary is built:
#   cmake -D TEST_EXECUTABLE=... -D OUTPUT=... -D TIMEOUT=... -D TIME_SCALE=... -P TestSuites.cmake
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 300)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}")
endif()
set(script "")
set(count 0)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot (a typed or
  # parameterised suite's comment follows); its tests' lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${TIMEOUT}"
      " ENVIRONMENT [==[LANGUAGE=zh_CN;ZELVO_TEST_TIME_SCALE=${TIME_SCALE}]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${listing}")
endif()
file(WRITE "${OUTPUT}" "${script}")
