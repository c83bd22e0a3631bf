# The layout that the dependency check of flashhost's Python bridge expects in
# the staged tree, leading to the system Python found through pkg-config:
#   Dravik/bin/Python<MM>       -> the system Python home
#   Dravik/bin/libpython<M.M>.so -> the system Python library
pkg_get_variable(PYEMBED_PREFIX python-3.11-embed prefix)
pkg_get_variable(PYEMBED_LIBDIR python-3.11-embed libdir)

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _py_version "${PYTHON_EMBED_VERSION}")
set(FLASHHOST_PYTHON_MAJOR ${CMAKE_MATCH_1})
set(FLASHHOST_PYTHON_MINOR ${CMAKE_MATCH_2})
set(FLASHHOST_PYTHON_HOME_NAME "Python${FLASHHOST_PYTHON_MAJOR}${FLASHHOST_PYTHON_MINOR}")
set(FLASHHOST_PYTHON_LIBRARY_NAME "libpython${FLASHHOST_PYTHON_MAJOR}.${FLASHHOST_PYTHON_MINOR}.so")

set(FLASHHOST_PYTHON_HOME ${PYEMBED_PREFIX})
if(NOT IS_DIRECTORY "${FLASHHOST_PYTHON_HOME}/lib/python${FLASHHOST_PYTHON_MAJOR}.${FLASHHOST_PYTHON_MINOR}/encodings")
  message(FATAL_ERROR "no Python standard library under ${FLASHHOST_PYTHON_HOME}")
endif()
file(REAL_PATH "${PYEMBED_LIBDIR}/${FLASHHOST_PYTHON_LIBRARY_NAME}" FLASHHOST_PYTHON_LIBRARY)

# The dependency check names the runtime from the Python headers; this keeps
# the staged layout and the headers in step.
set(FLASHHOST_PYTHON_DEFINITIONS
  FLASHHOST_STAGED_PYTHON_MAJOR=${FLASHHOST_PYTHON_MAJOR}
  FLASHHOST_STAGED_PYTHON_MINOR=${FLASHHOST_PYTHON_MINOR})

foreach(_link HOME LIBRARY)
  file(CREATE_LINK "${FLASHHOST_PYTHON_${_link}}" "${HLY_BIN_DIR}/${FLASHHOST_PYTHON_${_link}_NAME}" SYMBOLIC)
  install(CODE "file(CREATE_LINK \"${FLASHHOST_PYTHON_${_link}}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${HLY_BIN_SUBDIR}/${FLASHHOST_PYTHON_${_link}_NAME}\" SYMBOLIC)")
endforeach()

# What the unit tests need to build installation trees of their own.
set(FLASHHOST_PYTHON_TEST_ENV
  "FLASHHOST_PYTHON_HOME=${FLASHHOST_PYTHON_HOME}"
  "FLASHHOST_PYTHON_LIBRARY=${FLASHHOST_PYTHON_LIBRARY}")
