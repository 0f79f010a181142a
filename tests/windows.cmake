# The Windows build's tests: windows_test.cpp runs the cross-built
# tambril.exe under wine. It is a program for the build machine, so it is
# configured here as a project of its own with the host's compiler and
# GoogleTest, built with the tool, and its tests join this build's.
find_program(WINE NAMES wine wine64)
if(NOT WINE)
  tambril_optional_missing("the Windows tests" "wine not found")
  return()
endif()

# Wine makes a prefix of several hundred MB on its first start; it goes to
# a temporary folder and is removed again after the tests.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(tambril_tmp "$ENV{TMPDIR}")
else()
  set(tambril_tmp /tmp)
endif()
string(MD5 tambril_build_hash "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${tambril_build_hash}" 0 12 tambril_build_hash)
set(TAMBRIL_WINEPREFIX "${tambril_tmp}/tambril-wine-${tambril_build_hash}"
    CACHE PATH "Wine prefix for the Windows tests, made and removed by them")

# A Windows program that makes files and runs the tool with names the
# Unix side can't spell (a lone surrogate).
add_executable(wide_run windows/wide_run.cpp)
set_target_properties(wide_run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_compile_options(wide_run PRIVATE -municode)
target_link_options(wide_run PRIVATE -static -municode)
# A Windows program whose first run fails, by a crash or in silence, and
# whose next one works: what the harness's rerun is tested on.
add_executable(fails_once windows/fails_once.cpp)
set_target_properties(fails_once PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_options(fails_once PRIVATE -static)

set(harness ${CMAKE_CURRENT_BINARY_DIR}/harness)
# CMake hands this build's cross compiler to child processes in CXX; the
# harness gets the host's.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=CXX
          ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_SOURCE_DIR}/windows -B ${harness} --no-warn-unused-cli
          -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release
          -DTAMBRIL_WINDOWS_EXE=${PROJECT_BINARY_DIR}/tambril${CMAKE_EXECUTABLE_SUFFIX}
          -DTAMBRIL_WIDE_RUN=${CMAKE_CURRENT_BINARY_DIR}/wide_run${CMAKE_EXECUTABLE_SUFFIX}
          -DTAMBRIL_FAILS_ONCE=${CMAKE_CURRENT_BINARY_DIR}/fails_once${CMAKE_EXECUTABLE_SUFFIX}
          -DTAMBRIL_WINE=${WINE} -DTAMBRIL_WINEPREFIX=${TAMBRIL_WINEPREFIX}
          -DTAMBRIL_VERSION=${PROJECT_VERSION}
          -DTAMBRIL_REQUIRE_ALL_TESTS=${TAMBRIL_REQUIRE_ALL_TESTS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the Windows test harness failed")
endif()
# Under make the harness's make is started as $(MAKE), so that it shares
# the outer build's job slots (and make says nothing of a jobserver).
if(CMAKE_GENERATOR MATCHES "Make")
  set(harness_build $(MAKE) -C ${harness})
else()
  set(harness_build ${CMAKE_COMMAND} --build ${harness})
endif()
add_custom_target(windows_harness ALL
  COMMAND ${harness_build}
  DEPENDS tambril wide_run fails_once
  COMMENT "Building the Windows test harness"
  USES_TERMINAL)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${harness}/CTestTestfile.cmake)
