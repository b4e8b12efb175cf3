# One CTest entry per GoogleTest suite instead of one per test: a test program's start costs a few
# tenths of a second (a second under AddressSanitizer with its leak check at exit), more than most
# tests, and a suite's tests run one after another in one process as in any plain run of the program.
# Every test still runs; a failure names its test in the output. The entries are named "<suite>.*",
# so a pattern such as 'Threads\.' selects the same suites as before.

# Lists the suites of target after each build of it (the program answers --gtest_list_tests) and adds
# the entries with the given properties (PROPERTIES name value ...).
function(trov_discover_suites target)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TROV_PROGRAM=$<TARGET_FILE:${target}> -D TROV_LIST_FILE=${list_file}
            -P ${CMAKE_SOURCE_DIR}/cmake/TrovListSuites.cmake
    BYPRODUCTS ${list_file}
    VERBATIM)
  # Each argument after PROPERTIES is read on its own (ARGV<n>): a value that is itself a list, such as
  # an environment, stays one value.
  set(properties "")
  if(ARGC GREATER 2)
    math(EXPR last "${ARGC} - 1")
    foreach(index RANGE 2 ${last})
      string(APPEND properties " [==[${ARGV${index}}]==]")
    endforeach()
  endif()
  set(text "if(EXISTS [==[${list_file}]==])
  include([==[${list_file}]==])
  if(trov_suites)
    set_tests_properties(\${trov_suites} PROPERTIES${properties})
  endif()
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  file(WRITE ${include_file} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
