# A build that counts the lines and branches its programs run (GCC's gcov),
# and a report of what the suite ran of src/: a table of lines and one of
# branches, each file and the total, printed by the target
# coverage_report. It reports and never fails on a figure.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "TAMBRIL_COVERAGE counts with GCC's gcov; the compiler is ${CMAKE_CXX_COMPILER_ID}")
endif()
find_program(TAMBRIL_GCOVR gcovr)
if(NOT TAMBRIL_GCOVR)
  message(FATAL_ERROR "TAMBRIL_COVERAGE reports with gcovr (Debian: gcovr)")
endif()
add_compile_options(--coverage)
add_link_options(--coverage)

# The counts start again at every build, so that a report tells what the
# tests run since then did: the counters go once every program is built
# and its tests are listed.
add_custom_target(coverage_zero ALL
  COMMAND ${CMAKE_COMMAND} -DDIR=${PROJECT_BINARY_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/coverage_zero.cmake
  COMMENT "Zeroing the coverage counts")

# Branches the compiler adds for exceptions, and those it proves are never
# taken, are not the code's own; they are left out.
set(tambril_gcovr ${TAMBRIL_GCOVR} --root ${PROJECT_SOURCE_DIR} --object-directory ${PROJECT_BINARY_DIR}
    --filter ${PROJECT_SOURCE_DIR}/src/ --exclude-unreachable-branches --exclude-throw-branches)
add_custom_target(coverage_report
  COMMAND ${tambril_gcovr}
  COMMAND ${tambril_gcovr} --branches
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Lines and branches of src/ that the tests ran"
  USES_TERMINAL)
