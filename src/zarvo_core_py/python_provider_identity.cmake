# The identity of the built-in Python expression formatter:
# "vesk@<package version>+<10 hex digits>", the digits from a SHA-256 over
# the sources of the Python formatter, the document printer and the template
# formatter (path and digest of each file, sorted by path). It changes
# exactly when the formatting code does; CMake re-runs when a source changes.
file(STRINGS "${CMAKE_SOURCE_DIR}/pyproject.toml" _zarvo_version_line REGEX "^version = \"[0-9]+\\.[0-9]+\\.[0-9]+\"")
string(REGEX REPLACE "^version = \"([0-9.]+)\".*" "\\1" _zarvo_package_version "${_zarvo_version_line}")
file(GLOB_RECURSE _zarvo_formatting_sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
  "${CMAKE_SOURCE_DIR}/src/vesk/python_formatter/*.cpp" "${CMAKE_SOURCE_DIR}/src/vesk/python_formatter/*.hpp"
  "${CMAKE_SOURCE_DIR}/src/vesk/formatter/*.cpp" "${CMAKE_SOURCE_DIR}/src/vesk/formatter/*.hpp"
  "${CMAKE_SOURCE_DIR}/src/template_formatter/*.cpp" "${CMAKE_SOURCE_DIR}/src/template_formatter/*.hpp")
list(SORT _zarvo_formatting_sources)
set(_zarvo_source_digests "")
foreach(_zarvo_source IN LISTS _zarvo_formatting_sources)
  file(SHA256 "${CMAKE_SOURCE_DIR}/${_zarvo_source}" _zarvo_digest)
  string(APPEND _zarvo_source_digests "${_zarvo_source} ${_zarvo_digest}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${_zarvo_source}")
endforeach()
string(SHA256 _zarvo_build_digest "${_zarvo_source_digests}")
string(SUBSTRING "${_zarvo_build_digest}" 0 10 _zarvo_build_id)
set(ZARVO_PYTHON_PROVIDER_IDENTITY "vesk@${_zarvo_package_version}+${_zarvo_build_id}")
