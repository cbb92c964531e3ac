# add_zb_test(target file...) builds one GoogleTest binary and registers its cases with CTest.
function(add_zb_test target)
  if(NOT BUILD_TESTING)
    # Still defined (never built) so that the folder's target_link_libraries calls stay valid.
    add_executable(${target} EXCLUDE_FROM_ALL ${ARGN})
    return()
  endif()
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Where the programs and the sources are, for tests that start zbsh or read fixtures. The
  # discovered tests get one environment variable only (CTest splits a list of them), so the
  # paths also come as compile definitions.
  target_compile_definitions(${target} PRIVATE ZB_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                                ZB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Suites named ...Child run only in a child process that a test of the same program starts;
  # they are not tests of their own. A case of a table is named by its row's name alone: the
  # printed parameter (often a dump of its bytes) is left out of the test's name.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*Child.*" NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ZB_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()

# add_zb_bench(target file...) builds one Google Benchmark program into build/bench.
function(add_zb_bench target)
  if(NOT BUILD_BENCHMARKS)
    add_executable(${target} EXCLUDE_FROM_ALL ${ARGN})
    return()
  endif()
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE benchmark::benchmark)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
