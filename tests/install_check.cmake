# Installs the build into a fresh staging prefix and checks what landed.
# With DASM and MAKE, it then builds the installed example, copied to a
# folder of its own as a user would, with the installed tool on the path.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${STAGE}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${out}")
endif()
set(examples "${DOCDIR}/examples")
foreach(f "${BINDIR}/tambril" "${MANDIR}/man1/tambril.1" "${DOCDIR}/README"
          "${DOCDIR}/LICENSE" "${examples}/Makefile" "${examples}/monitor.asm"
          "${examples}/monitor.sym" "${examples}/app.asm")
  if(NOT EXISTS "${STAGE}/${f}")
    message(FATAL_ERROR "${f} was not installed")
  endif()
endforeach()
execute_process(COMMAND "${STAGE}/${BINDIR}/tambril" RESULT_VARIABLE rc
                ERROR_VARIABLE usage)
string(REPLACE "." "\\." version "${VERSION}")
if(NOT rc EQUAL 0 OR NOT usage MATCHES "^TAMBRIL v${version} - ")
  message(FATAL_ERROR "the installed tool does not run: ${rc} ${usage}")
endif()
# The manual page carries the same version and the release date.
file(STRINGS "${STAGE}/${MANDIR}/man1/tambril.1" header LIMIT_COUNT 1)
if(NOT header MATCHES "^\\.TH TAMBRIL 1 ${RELEASE_DATE} \"tambril ${version}\"")
  message(FATAL_ERROR "the manual page's header does not give ${RELEASE_DATE} and ${VERSION}: ${header}")
endif()
# The installed Makefile is the tree's own, byte for byte.
file(READ "${STAGE}/${examples}/Makefile" installed_makefile)
file(READ "${SOURCE_DIR}/examples/Makefile" tree_makefile)
if(NOT installed_makefile STREQUAL tree_makefile)
  message(FATAL_ERROR "the installed Makefile is not examples/Makefile:\n${installed_makefile}")
endif()

if(DASM AND MAKE)
  # The copy lies where a build tree's tools would be found beside the
  # source tree's examples; there they fail, so that a make that takes one
  # of them, rather than the tool on the path, fails.
  set(top "${STAGE}-example")
  set(work "${top}/examples")
  file(REMOVE_RECURSE "${top}")
  file(COPY "${STAGE}/${examples}/" DESTINATION "${work}")
  foreach(decoy build/default build/test build)
    file(WRITE "${top}/${decoy}/tambril" "#!/bin/sh\necho \"not the installed tool\" >&2\nexit 1\n")
    file(CHMOD "${top}/${decoy}/tambril" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endforeach()
  # The staged tool first on the path; dasm where it was found.
  get_filename_component(dasm_dir "${DASM}" DIRECTORY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env
                          "PATH=${STAGE}/${BINDIR}:${dasm_dir}:$ENV{PATH}"
                          ${MAKE} -C "${work}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "make in a copy of the installed example failed (${rc}):\n${out}")
  endif()
  foreach(f monitor.bin monitor.inc app.bin)
    file(SIZE "${work}/${f}" size)
    if(NOT size GREATER 0)
      message(FATAL_ERROR "make in a copy of the installed example made no ${f}")
    endif()
  endforeach()
  # What the installed tool writes from the example's own symbol list.
  execute_process(COMMAND "${STAGE}/${BINDIR}/tambril" "${work}/monitor.sym"
                  OUTPUT_FILE "${work}/want.inc" ERROR_QUIET RESULT_VARIABLE rc)
  file(READ "${work}/monitor.inc" got)
  file(READ "${work}/want.inc" want)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL want OR NOT got MATCHES "\tORG\t\\$[0-9a-f]+\n_putc\n")
    message(FATAL_ERROR "the example's monitor.inc is not the installed tool's:\n${got}")
  endif()
  file(REMOVE_RECURSE "${top}")
endif()
file(REMOVE_RECURSE "${STAGE}")
