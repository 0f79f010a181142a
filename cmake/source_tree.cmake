# Installs the tracked sources into the source tarball's tree, as cpack
# runs it (CPACK_INSTALL_SCRIPTS, set by cmake/cpack_project.cmake): the
# files `git ls-files` names in a git checkout, else those that the
# MANIFEST of an unpacked source tarball names. The list goes into the
# tarball as its MANIFEST, one "MODE PATH" a line, so that the tarball
# can be made again from what it holds.
set(src "${CPACK_TAMBRIL_SOURCE_DIR}")
set(dst "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
find_program(TAMBRIL_GIT git)
if(EXISTS "${src}/.git" AND TAMBRIL_GIT)
  execute_process(COMMAND ${TAMBRIL_GIT} -c core.quotepath=off ls-files --stage
                  WORKING_DIRECTORY "${src}" OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ls-files in ${src}: ${rc}")
  endif()
  # "100644 <object> 0\tpath": the mode and the path.
  string(REGEX REPLACE "(^|\n)100([0-7]+) [0-9a-f]+ [0-9]+\t" "\\1\\2 " manifest "${listed}")
  string(REGEX REPLACE "(^|\n)[0-7]+ MANIFEST(\n|$)" "\\1" manifest "${manifest}")
  string(APPEND manifest "644 MANIFEST\n")
elseif(EXISTS "${src}/MANIFEST")
  file(READ "${src}/MANIFEST" manifest)
else()
  message(FATAL_ERROR "The source tarball needs a git checkout or a MANIFEST in ${src}")
endif()
if(manifest MATCHES "[;\"\\\\]" OR NOT manifest MATCHES "^((644|755) [^\n]+\n)+$")
  message(FATAL_ERROR "A file list the source tarball can't take (modes 644 and 755, no ; \" or \\):\n${manifest}")
endif()

string(REPLACE "\n" ";" lines "${manifest}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(SUBSTRING "${line}" 0 3 mode)
  string(SUBSTRING "${line}" 4 -1 path)
  if(mode STREQUAL "755")
    set(perms OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    set(perms OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  if(path STREQUAL "MANIFEST")
    file(WRITE "${dst}/MANIFEST" "${manifest}")
    file(CHMOD "${dst}/MANIFEST" PERMISSIONS ${perms})
  elseif(NOT EXISTS "${src}/${path}")
    message(FATAL_ERROR "${path} is listed but missing from ${src}")
  else()
    file(INSTALL "${src}/${path}" DESTINATION "${dst}/${dir}" FILE_PERMISSIONS ${perms}
         MESSAGE_NEVER)
  endif()
endforeach()
