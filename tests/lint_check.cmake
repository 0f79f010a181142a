# Runs a manual page checker and fails on anything it says.
execute_process(COMMAND ${CHECK} ${ARGS} ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "${CHECK} on ${PAGE}: ${rc}\n${out}${err}")
endif()
