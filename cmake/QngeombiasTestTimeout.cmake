# Every ctest test gets a time limit, however it is added: add_test here or
# in any directory, gtest_discover_tests, or a script of tests. At the end
# of the configuration each directory's test file is made to include, before
# anything else, a script that wraps ctest's add_test so that every test it
# adds gets TIMEOUT; a TIMEOUT set on the test afterwards (set_tests_properties,
# gtest_discover_tests' PROPERTIES) still wins.

set(QNGEOMBIAS_TEST_TIMEOUT 120 CACHE STRING
    "Seconds a test may run before ctest stops it, unless it sets its own")

set(qn_test_timeout_script ${PROJECT_BINARY_DIR}/QngeombiasTestTimeout.ctest.cmake)
file(CONFIGURE OUTPUT ${qn_test_timeout_script} @ONLY CONTENT [==[
# Written by cmake/QngeombiasTestTimeout.cmake: read by ctest, before the
# tests of a directory are added.
get_property(qn_wrapped GLOBAL PROPERTY QNGEOMBIAS_TEST_TIMEOUT_WRAPPED)
if(NOT qn_wrapped)
  set_property(GLOBAL PROPERTY QNGEOMBIAS_TEST_TIMEOUT_WRAPPED ON)
  # One argument as a bracket argument, so that empty values and ';' pass.
  function(qn_bracket out value)
    set(eq "=")
    while(value MATCHES "]${eq}]")
      string(APPEND eq "=")
    endwhile()
    set(${out} "[${eq}[${value}]${eq}]" PARENT_SCOPE)
  endfunction()
  function(add_test)
    set(call "_add_test(")
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 0 ${last})
      qn_bracket(arg "${ARGV${i}}")
      string(APPEND call " ${arg}")
    endforeach()
    qn_bracket(name "${ARGV0}")
    cmake_language(EVAL CODE "${call})
      set_tests_properties(${name} PROPERTIES TIMEOUT @QNGEOMBIAS_TEST_TIMEOUT@)")
  endfunction()
endif()
]==])

function(qn_test_timeout_directories dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(includes DIRECTORY ${dir} PROPERTY TEST_INCLUDE_FILES)
  if(tests OR includes)
    set_property(DIRECTORY ${dir} PROPERTY TEST_INCLUDE_FILES
                 ${qn_test_timeout_script} ${includes})
  endif()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qn_test_timeout_directories(${subdir})
  endforeach()
endfunction()

function(qn_test_timeout_apply)
  qn_test_timeout_directories(${PROJECT_SOURCE_DIR})
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qn_test_timeout_apply)
