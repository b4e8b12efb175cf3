# Script mode (cmake -P): writes TROV_LIST_FILE with one add_test per suite of TROV_PROGRAM and the list
# of their names in trov_suites. See TrovTestSuites.cmake.
execute_process(COMMAND ${TROV_PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TROV_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(text "set(trov_suites)\n")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end their name with a dot; a comment may follow.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND text "add_test([==[${suite}.*]==] [==[${TROV_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
                       "list(APPEND trov_suites [==[${suite}.*]==])\n")
  endif()
endforeach()
file(WRITE ${TROV_LIST_FILE} "${text}")
