# Packages made by CPack: on Linux a Debian package and a tarball, on
# Windows a zip file. `cpack` in the build tree, or the package workflow
# preset, writes them into the build tree.
set(CPACK_PACKAGE_NAME tambril)
set(CPACK_PACKAGE_VENDOR "the tambril authors")
set(TAMBRIL_MAINTAINER "tambril authors <tambril@example.org>" CACHE STRING
    "The packages' maintainer, as \"name <address>\"")
set(CPACK_PACKAGE_CONTACT "${TAMBRIL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
tambril is an object cross linker for the 68HC11. It reads the symbol
listings that an assembler wrote for one program, for example a ROM
monitor, and writes an assembler source text that defines every global
symbol of that program at its absolute address, as ORG lines and labels.
A second program that includes the text can call the first program's
routines and use its variables by name.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()

# The source tarball (`make package_source`, or the package workflow), as
# a distribution takes it: the tracked sources and nothing else, whatever
# else the tree holds. No folder is copied whole; cmake/source_tree.cmake
# installs the files that `git ls-files` names, or, in a tree unpacked
# from the tarball, those that its MANIFEST names, and writes the list
# into the tarball as its MANIFEST.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION})
set(CPACK_SOURCE_INSTALLED_DIRECTORIES "")
set(CPACK_SOURCE_IGNORE_FILES "")
set(CPACK_TAMBRIL_SOURCE_DIR ${PROJECT_SOURCE_DIR})

# Reproducible packages: every time in them is SOURCE_DATE_EPOCH where it
# is set, else the time of the last commit, else, in a tree without git,
# noon UTC of the release date. cmake/cpack_project.cmake sets it when
# cpack runs, as it picks the source tarball's files too.
set(CPACK_TAMBRIL_RELEASE_EPOCH ${TAMBRIL_RELEASE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)

# Debian: what dpkg and lintian expect of a binary package.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS dasm)
# The copyright file in Debian's machine-readable format, made from LICENSE
# so that the two cannot part.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE tambril_license)
set(tambril_copyright "")
set(tambril_license_text "")
foreach(line IN LISTS tambril_license)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(tambril_copyright "${CMAKE_MATCH_1}")
  elseif(tambril_copyright AND line STREQUAL "")
    string(APPEND tambril_license_text " .\n")
  elseif(tambril_copyright)
    string(APPEND tambril_license_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" tambril_license_text "${tambril_license_text}")
set(TAMBRIL_DEB_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
file(WRITE ${TAMBRIL_DEB_COPYRIGHT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: tambril\n"
  "Upstream-Contact: ${TAMBRIL_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${tambril_copyright}\n"
  "License: Expat\n"
  "${tambril_license_text}")
# The changelog's latest entry is signed by the maintainer on the release
# date; an older entry, once a new one is on top of it, keeps its own.
set(TAMBRIL_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${TAMBRIL_DEB_CHANGELOG} @ONLY)
file(STRINGS ${TAMBRIL_DEB_CHANGELOG} tambril_latest LIMIT_COUNT 1)
if(NOT tambril_latest MATCHES "^tambril \\(${PROJECT_VERSION}\\) ")
  message(AUTHOR_WARNING "packaging/debian/changelog.in has no entry for ${PROJECT_VERSION} on top")
endif()
# The Debian package takes its documents in Debian's layout: the manual
# page and the changelog compressed, the licence in the copyright file.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_tree.cmake)
set(CPACK_TAMBRIL_DEB_COPYRIGHT ${TAMBRIL_DEB_COPYRIGHT})
set(CPACK_TAMBRIL_DEB_CHANGELOG ${TAMBRIL_DEB_CHANGELOG})
set(CPACK_TAMBRIL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TAMBRIL_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TAMBRIL_STRIP ${CMAKE_STRIP})

include(CPack)
