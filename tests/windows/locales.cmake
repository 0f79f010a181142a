# Makes the locales the Windows tests start wine in into DIR, for LOCPATH,
# where the system has none of its own: wine takes its code pages from the
# locale. ja_JP.UTF-8 gives the ANSI code page 932, de_DE.ISO-8859-1 file
# names in ISO-8859-1. A locale that can't be made leaves its tests
# skipped, unless REQUIRE is ON.
find_program(LOCALEDEF localedef)
foreach(loc ja_JP/UTF-8 de_DE/ISO-8859-1)
  string(REPLACE "/" ";" parts "${loc}")
  list(GET parts 0 lang)
  list(GET parts 1 charset)
  set(name "${lang}.${charset}")
  if(EXISTS "${DIR}/${name}/LC_CTYPE")
    continue()
  endif()
  if(LOCALEDEF)
    file(MAKE_DIRECTORY "${DIR}")
    execute_process(COMMAND "${LOCALEDEF}" -c -i ${lang} -f ${charset} "${DIR}/${name}"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(NOT EXISTS "${DIR}/${name}/LC_CTYPE")
    if(REQUIRE)
      message(FATAL_ERROR "could not make the locale ${name} (localedef and the locale sources)")
    endif()
    message(STATUS "could not make the locale ${name}: its Windows tests are skipped")
  endif()
endforeach()
