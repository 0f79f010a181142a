# The release date, TAMBRIL_RELEASE_DATE (YYYY-MM-DD, set beside the
# version in CMakeLists.txt), in the forms the packages need: the time
# stamp they fall back on, as seconds since 1970 at noon UTC of that day,
# and the date of the changelog's latest entry, as RFC 5322 writes it.
if(NOT TAMBRIL_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([01][0-9])-([0-3][0-9])$")
  message(FATAL_ERROR "TAMBRIL_RELEASE_DATE is no YYYY-MM-DD date: ${TAMBRIL_RELEASE_DATE}")
endif()
set(tambril_dd ${CMAKE_MATCH_3})
math(EXPR tambril_y "${CMAKE_MATCH_1} + 0")
math(EXPR tambril_m "${CMAKE_MATCH_2} + 0")
math(EXPR tambril_d "${CMAKE_MATCH_3} + 0")
if(tambril_y LESS 1970 OR tambril_m LESS 1 OR tambril_m GREATER 12 OR tambril_d LESS 1)
  message(FATAL_ERROR "TAMBRIL_RELEASE_DATE is no date after 1970: ${TAMBRIL_RELEASE_DATE}")
endif()
math(EXPR tambril_mi "${tambril_m} - 1")
set(tambril_mdays 31 28 31 30 31 30 31 31 30 31 30 31)
list(GET tambril_mdays ${tambril_mi} tambril_last)
math(EXPR tambril_y4 "${tambril_y} % 4")
math(EXPR tambril_y100 "${tambril_y} % 100")
math(EXPR tambril_y400 "${tambril_y} % 400")
if(tambril_m EQUAL 2 AND tambril_y4 EQUAL 0 AND (NOT tambril_y100 EQUAL 0 OR tambril_y400 EQUAL 0))
  set(tambril_last 29)
endif()
if(tambril_d GREATER tambril_last)
  message(FATAL_ERROR "TAMBRIL_RELEASE_DATE has no such day: ${TAMBRIL_RELEASE_DATE}")
endif()
# Days since 1970-01-01 in the proleptic Gregorian calendar, counting the
# years from March, so that a leap day ends its year.
if(tambril_m LESS_EQUAL 2)
  math(EXPR tambril_ya "${tambril_y} - 1")
  math(EXPR tambril_mp "${tambril_m} + 9")
else()
  set(tambril_ya ${tambril_y})
  math(EXPR tambril_mp "${tambril_m} - 3")
endif()
math(EXPR tambril_days
     "${tambril_ya} * 365 + ${tambril_ya} / 4 - ${tambril_ya} / 100 + ${tambril_ya} / 400")
math(EXPR tambril_days "${tambril_days} + (153 * ${tambril_mp} + 2) / 5 + ${tambril_d} - 1 - 719468")
math(EXPR TAMBRIL_RELEASE_EPOCH "${tambril_days} * 86400 + 43200")
# 1970-01-01 was a Thursday.
math(EXPR tambril_wday "(${tambril_days} + 4) % 7")
set(tambril_wdays Sun Mon Tue Wed Thu Fri Sat)
list(GET tambril_wdays ${tambril_wday} tambril_wday)
set(tambril_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET tambril_months ${tambril_mi} tambril_mon)
set(TAMBRIL_RELEASE_CHANGELOG_DATE
    "${tambril_wday}, ${tambril_dd} ${tambril_mon} ${tambril_y} 12:00:00 +0000")
