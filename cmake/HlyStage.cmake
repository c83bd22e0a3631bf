# The staged installation tree: every program and stand-in library in
# hly_base/Dravik/bin, simulated target drivers in hly_base/emulation/drivers.
# The same tree is produced under a prefix by `cmake --install`.
include_guard(GLOBAL)

set(HLY_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)
set(HLY_BIN_SUBDIR hly_base/Dravik/bin)
set(HLY_DRIVER_SUBDIR hly_base/emulation/drivers)
set(HLY_BIN_DIR ${HLY_STAGE_DIR}/${HLY_BIN_SUBDIR})
set(HLY_DRIVER_DIR ${HLY_STAGE_DIR}/${HLY_DRIVER_SUBDIR})
file(MAKE_DIRECTORY ${HLY_BIN_DIR} ${HLY_DRIVER_DIR})

# Everything staged finds its neighbours through $ORIGIN only.
function(_hly_origin_runpath target)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH TRUE
    INSTALL_RPATH "$ORIGIN")
  target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
endfunction()

# hly_program(<name> SOURCES ... [LIBS ...])
# A deliverable program: staged in Dravik/bin, RUNPATH $ORIGIN, and carrying
# the version marker whether or not anything calls it.
function(hly_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE hly_version_marker ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HLY_BIN_DIR})
  _hly_origin_runpath(${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${HLY_BIN_SUBDIR})
  set_property(GLOBAL APPEND PROPERTY HLY_PROGRAMS ${name})
endfunction()

# hly_library(<name> SOURCES ... [LIBS ...])
# A stand-in shared library: plain lib<name>.so whose SONAME is the file
# name, no version symlinks (the installation root is found from the real
# path of a loaded library, so a symlink would move it).
function(hly_library name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${HLY_BIN_DIR})
  _hly_origin_runpath(${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${HLY_BIN_SUBDIR})
endfunction()

# hly_driver(<name> SOURCES ... [LIBS ...]): a simulated target driver.
function(hly_driver name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${HLY_DRIVER_DIR})
  install(TARGETS ${name} LIBRARY DESTINATION ${HLY_DRIVER_SUBDIR})
endfunction()

# Environment every test runs with.
set(HLY_TEST_ENV
  "HLY_STAGE_DIR=${HLY_STAGE_DIR}"
  "HLY_BIN_DIR=${HLY_BIN_DIR}"
  "HLY_DRIVER_DIR=${HLY_DRIVER_DIR}"
  "HLY_BUILD_DIR=${CMAKE_BINARY_DIR}"
  "HLY_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "HLY_SANITIZE=$<BOOL:${HLY_SANITIZE}>"
  "PYTHONPATH=${CMAKE_SOURCE_DIR}/testing"
  "PYTHONDONTWRITEBYTECODE=1"
  "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# hly_gtest(<name> SOURCES ... [LIBS ...] [ENV ...])
function(hly_gtest name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${HLY_TEST_ENV};${P_ENV}" TIMEOUT 300)
endfunction()

# hly_pytest(<name> <directory> [DEPENDS targets...] [ENV ...])
# End-to-end tests of the staged programs, run with the system Python.
function(hly_pytest name dir)
  cmake_parse_arguments(P "" "" "ENV" ${ARGN})
  add_test(NAME ${name}
    COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${dir})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${HLY_TEST_ENV};${P_ENV}" TIMEOUT 900)
endfunction()

# Writes the list of staged programs for the tests that check every one.
function(hly_write_program_list)
  get_property(programs GLOBAL PROPERTY HLY_PROGRAMS)
  list(JOIN programs "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs.txt CONTENT "${text}\n")
endfunction()
