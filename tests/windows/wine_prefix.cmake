# STEP=make: a fresh wine prefix at PREFIX, made by starting EXE once, and
# its wine server told to stay until STEP=remove stops it, or for ten idle
# minutes where a run ends before that: a server that ends after its
# default three idle seconds can end while the next test's program
# connects, which on a loaded machine then fails with "wine client error".
# STEP=remove: stops the prefix's wine server and removes the prefix.
get_filename_component(wine_dir "${WINE}" DIRECTORY)
find_program(WINESERVER wineserver HINTS "${wine_dir}" /usr/lib/wine)
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
if(STEP STREQUAL "make")
  file(REMOVE_RECURSE "${PREFIX}")
  execute_process(COMMAND "${WINE}" "${EXE}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "wine ${EXE} in the new prefix ${PREFIX}: ${rc}")
  endif()
  if(NOT WINESERVER)
    message(FATAL_ERROR "no wineserver beside ${WINE}, to keep the prefix's server running")
  endif()
  # To files, not pipes: the server that stays holds on to what it inherits.
  execute_process(COMMAND "${WINESERVER}" -p600 RESULT_VARIABLE rc OUTPUT_FILE /dev/null
                  ERROR_FILE /dev/null)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "wineserver -p600 in ${PREFIX}: ${rc}")
  endif()
else()
  if(WINESERVER)
    execute_process(COMMAND "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND "${WINESERVER}" -w OUTPUT_QUIET ERROR_QUIET)
  endif()
  file(REMOVE_RECURSE "${PREFIX}")
  if(EXISTS "${PREFIX}")
    message(FATAL_ERROR "could not remove the wine prefix ${PREFIX}")
  endif()
endif()
