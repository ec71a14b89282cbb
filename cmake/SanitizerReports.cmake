# cmake -DREPORT_DIR=<dir> -DMODE=clear|check -P SanitizerReports.cmake
# The sanitizer build writes every report to a file in REPORT_DIR, also from the processes a test
# starts (the simulator, the program), whose standard error the tests keep to themselves.
# "clear" empties the folder before the suite; "check" prints what the suite left there and fails
# when anything is there.
if(NOT REPORT_DIR OR NOT MODE)
  message(FATAL_ERROR "usage: cmake -DREPORT_DIR=<dir> -DMODE=clear|check -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(MODE STREQUAL "clear")
  file(REMOVE_RECURSE "${REPORT_DIR}")
  file(MAKE_DIRECTORY "${REPORT_DIR}")
  return()
endif()
file(GLOB reports "${REPORT_DIR}/*")
if(NOT reports)
  message("no sanitizer reports")
  return()
endif()
list(LENGTH reports count)
foreach(report IN LISTS reports)
  file(READ "${report}" text)
  message("==== ${report}\n${text}")
endforeach()
message(FATAL_ERROR "${count} sanitizer report(s) in ${REPORT_DIR}")
