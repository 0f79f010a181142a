# Fails if the tool has a static initializer: code the compiler runs
# before main, which a reader of main can't see.
execute_process(COMMAND ${NM} ${TOOL} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${TOOL}: ${rc}")
endif()
string(REGEX MATCHALL "[^\n]*_GLOBAL__sub_I_[^\n]*" found "${out}")
if(found)
  message(FATAL_ERROR "the tool runs code before main: ${found}")
endif()
