# Fails unless a 32-bit tool opens its listings with open64: a build
# without large-file support calls open, which fails on a listing past
# 2 GiB. readelf reads the binary on any host, also one that can't run it.
execute_process(COMMAND ${READELF} --dyn-syms -W ${TOOL} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf --dyn-syms ${TOOL}: ${rc}")
endif()
if(NOT out MATCHES " UND open64@" OR out MATCHES " UND open@")
  message(FATAL_ERROR "the 32-bit tool does not open its files with open64, so a listing past 2 GiB would not open")
endif()
