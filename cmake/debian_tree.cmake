# CPack pre-build script: puts the Debian package's documents in Debian's
# layout (the manual page and the changelog compressed with gzip -9n, the
# licence in the machine-readable copyright file rather than in LICENSE,
# the binary stripped as dh_strip does).
# The other packages keep the tree as `cmake --install` makes it.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_TAMBRIL_DOCDIR}")
set(man "${root}/${CPACK_TAMBRIL_MANDIR}/man1")
find_program(GZIP gzip REQUIRED)

function(gzip_to src dst)
  execute_process(COMMAND ${GZIP} -9n -c "${src}" OUTPUT_FILE "${dst}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${src}: ${rc}")
  endif()
  file(CHMOD "${dst}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# What dh_strip takes off beyond what `strip` does.
if(CPACK_TAMBRIL_STRIP)
  execute_process(COMMAND ${CPACK_TAMBRIL_STRIP} --remove-section=.comment
                          --remove-section=.note "${root}/bin/tambril")
endif()
gzip_to("${man}/tambril.1" "${man}/tambril.1.gz")
file(REMOVE "${man}/tambril.1" "${doc}/LICENSE")
gzip_to("${CPACK_TAMBRIL_DEB_CHANGELOG}" "${doc}/changelog.gz")
file(COPY "${CPACK_TAMBRIL_DEB_COPYRIGHT}" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
