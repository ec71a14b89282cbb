# With NIMBAL_SANITIZE set, every test runs with these sanitizer options (the simulator and the
# program that a test starts inherit them): a report ends the process with a failure and a stack.
# Leaks inside the system libraries, never ours, are suppressed by tests/sanitizers/lsan.supp.
set(NIMBAL_SANITIZER_TEST_ENV
  "ASAN_OPTIONS=check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0")

# nimbal_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# Builds one Qt Test executable and registers it with CTest. Every test runs on the offscreen
# platform so that the suite needs no display.
function(nimbal_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE nimbal_test_support Qt6::Test ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen;NIMBAL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;NIMBAL_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared")
  if(NIMBAL_SANITIZE)
    list(APPEND env ${NIMBAL_SANITIZER_TEST_ENV})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
