# Installs the build into a fresh staging prefix and checks what landed.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${STAGE}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${out}")
endif()
foreach(f "${BINDIR}/tambril" "${MANDIR}/man1/tambril.1" "${DOCDIR}/README"
          "${DOCDIR}/LICENSE")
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
# The manual page carries the same version.
file(STRINGS "${STAGE}/${MANDIR}/man1/tambril.1" header LIMIT_COUNT 1)
if(NOT header MATCHES "\"tambril ${version}\"")
  message(FATAL_ERROR "the manual page's header does not give ${VERSION}: ${header}")
endif()
file(REMOVE_RECURSE "${STAGE}")
