# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE).
#
# Every time in the packages comes from SOURCE_DATE_EPOCH, which CPack's
# archive and Debian generators honour: as given, else the last commit's
# time, else the date of the first release (a tree without git, such as
# one unpacked from the source tarball).
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(tambril_epoch "")
  find_program(TAMBRIL_GIT git)
  if(EXISTS "${CPACK_TAMBRIL_SOURCE_DIR}/.git" AND TAMBRIL_GIT)
    execute_process(COMMAND ${TAMBRIL_GIT} log -1 --format=%ct
                    WORKING_DIRECTORY "${CPACK_TAMBRIL_SOURCE_DIR}"
                    OUTPUT_VARIABLE tambril_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
  if(NOT tambril_epoch MATCHES "^[0-9]+$")
    set(tambril_epoch ${CPACK_TAMBRIL_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${tambril_epoch})
endif()

# The source tarball takes its files from cmake/source_tree.cmake alone.
if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  set(CPACK_INSTALL_SCRIPTS "${CPACK_TAMBRIL_SOURCE_DIR}/cmake/source_tree.cmake")
endif()
