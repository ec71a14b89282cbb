# With NIMBAL_SANITIZE set, every test runs with these sanitizer options, which the simulator and
# the program that a test starts inherit. A report ends its process with a failure and is written
# to a file in sanitizer-reports/ of the build dir; the test sanitizer_reports, which CTest runs
# after all the others, prints those files and fails when there are any, so a report from a child
# process is not lost. Leaks inside the system libraries, never ours, are suppressed by
# tests/sanitizers/lsan.supp.
set(NIMBAL_SANITIZER_REPORT_DIR ${CMAKE_BINARY_DIR}/sanitizer-reports)
set(NIMBAL_SANITIZER_TEST_ENV
  "ASAN_OPTIONS=check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:log_path=${NIMBAL_SANITIZER_REPORT_DIR}/asan:log_exe_name=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=${NIMBAL_SANITIZER_REPORT_DIR}/ubsan:log_exe_name=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0")
if(NIMBAL_SANITIZE AND BUILD_TESTING)
  set(report_script ${PROJECT_SOURCE_DIR}/cmake/SanitizerReports.cmake)
  add_test(NAME sanitizer_reports_clear
    COMMAND ${CMAKE_COMMAND} -DREPORT_DIR=${NIMBAL_SANITIZER_REPORT_DIR} -DMODE=clear -P ${report_script})
  add_test(NAME sanitizer_reports
    COMMAND ${CMAKE_COMMAND} -DREPORT_DIR=${NIMBAL_SANITIZER_REPORT_DIR} -DMODE=check -P ${report_script})
  set_tests_properties(sanitizer_reports_clear PROPERTIES FIXTURES_SETUP nimbal_sanitizer_reports)
  set_tests_properties(sanitizer_reports PROPERTIES FIXTURES_CLEANUP nimbal_sanitizer_reports)
endif()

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
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED nimbal_sanitizer_reports)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
