# The two pinned, hash-checked PyPI source packages that the JavaScript
# grammar is built from (see TreeSitterJavascript.cmake for what is taken
# from each), and how an archive of them is found:
#
# - a source distribution of zarvo core carries both archives in
#   `third_party/` (put there when the sdist is made, see the top-level
#   CMakeLists.txt), so a build from it downloads nothing;
# - a build from a checkout, which has no `third_party/`, downloads them once
#   with `pip download` into ZARVO_DOWNLOAD_DIR. pip is a build requirement
#   (pyproject.toml), so it is importable in an isolated build environment,
#   and it fetches through the index, proxy and certificates that the user
#   configured for pip.
#
# Every archive, shipped or downloaded, is checked against its SHA-256 below
# before it is used.

set(ZARVO_SHIPPED_SOURCES_DIR "${CMAKE_SOURCE_DIR}/third_party")
set(ZARVO_DOWNLOAD_DIR "${CMAKE_BINARY_DIR}/_downloads" CACHE PATH
    "Where the pinned PyPI source packages of the JavaScript grammar are downloaded")

set(_zarvo_ts_grammar_name "tree_sitter_javascript-0.23.1")
set(_zarvo_ts_grammar_requirement "tree-sitter-javascript==0.23.1")
set(_zarvo_ts_grammar_sha256 "b2059ce8b150162cda05a457ca3920450adbf915119c04b8c67b5241cd7fcfed")
set(_zarvo_ts_runtime_name "tree-sitter-0.23.2")
set(_zarvo_ts_runtime_requirement "tree-sitter==0.23.2")
set(_zarvo_ts_runtime_sha256 "66bae8dd47f1fed7bdef816115146d3a41c39b5c482d7bad36d9ba1def088450")

# Fails unless ARCHIVE has the SHA-256 digest SHA256.
function(_zarvo_check_archive archive sha256)
  file(SHA256 "${archive}" actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "${archive}: SHA-256 ${actual}, expected ${sha256}")
  endif()
endfunction()

# Finds the shipped archive of one source package, or downloads it into
# DOWNLOAD_DIR (when missing there) with pip; checks it and sets OUT_ARCHIVE.
function(zarvo_fetch_sdist requirement archive_name sha256 download_dir out_archive)
  set(shipped "${ZARVO_SHIPPED_SOURCES_DIR}/${archive_name}.tar.gz")
  if(EXISTS "${shipped}")
    _zarvo_check_archive("${shipped}" "${sha256}")
    set(${out_archive} "${shipped}" PARENT_SCOPE)
    return()
  endif()
  set(archive "${download_dir}/${archive_name}.tar.gz")
  if(EXISTS "${archive}")
    file(SHA256 "${archive}" actual)
    if(NOT actual STREQUAL sha256)
      file(REMOVE "${archive}")
    endif()
  endif()
  if(NOT EXISTS "${archive}")
    message(STATUS "Fetching ${requirement} source package")
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    execute_process(
      COMMAND "${Python3_EXECUTABLE}" -m pip download --no-deps --no-binary :all: --disable-pip-version-check
              -q -d "${download_dir}" "${requirement}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT EXISTS "${archive}")
      message(FATAL_ERROR "could not download ${requirement} with pip:\n${output}")
    endif()
  endif()
  _zarvo_check_archive("${archive}" "${sha256}")
  set(${out_archive} "${archive}" PARENT_SCOPE)
endfunction()

# Both archives, from DOWNLOAD_DIR or shipped; sets OUT_GRAMMAR and OUT_RUNTIME.
function(zarvo_fetch_tree_sitter_sources download_dir out_grammar out_runtime)
  zarvo_fetch_sdist("${_zarvo_ts_grammar_requirement}" "${_zarvo_ts_grammar_name}" "${_zarvo_ts_grammar_sha256}"
                    "${download_dir}" grammar)
  zarvo_fetch_sdist("${_zarvo_ts_runtime_requirement}" "${_zarvo_ts_runtime_name}" "${_zarvo_ts_runtime_sha256}"
                    "${download_dir}" runtime)
  set(${out_grammar} "${grammar}" PARENT_SCOPE)
  set(${out_runtime} "${runtime}" PARENT_SCOPE)
endfunction()

# Where a build directory BUILD_DIR unpacks both packages; sets OUT_DIR.
function(zarvo_tree_sitter_unpack_dir build_dir out_dir)
  set(${out_dir} "${build_dir}/_deps/tree_sitter_javascript" PARENT_SCOPE)
endfunction()

# Installs the MIT licences of the grammar and the runtime, as unpacked in
# the build directory BUILD_DIR, with the Python package.
function(zarvo_install_tree_sitter_licenses build_dir)
  zarvo_tree_sitter_unpack_dir("${build_dir}" unpack_dir)
  install(FILES "${unpack_dir}/${_zarvo_ts_grammar_name}/LICENSE" DESTINATION zarvo_core/licenses
          RENAME tree-sitter-javascript.LICENSE)
  install(FILES "${unpack_dir}/${_zarvo_ts_runtime_name}/LICENSE" DESTINATION zarvo_core/licenses
          RENAME tree-sitter.LICENSE)
endfunction()
