# Renders the manual page PAGE as plain text into OUT with CR LF line
# ends, for the Windows zip: groff's ASCII output without overstriking or
# escape sequences, so that Notepad shows it as it is.
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE}: ${rc} ${err}")
endif()
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
