# The JavaScript grammar that the browser analysis parses with, built from
# pinned, hash-checked PyPI source packages at configure time.
#
# - tree-sitter-javascript 0.23.1 (grammar ABI 14): its `src/parser.c` and
#   `src/scanner.c` are compiled as C11 into the static target
#   `zarvo_tree_sitter_javascript`, with their own warning flags.
# - Its source package leaves out the grammar-facing header
#   `tree_sitter/parser.h`, and the header that Debian 12's libtree-sitter-dev
#   installs is older (no `TSCharacterRange`, `set_contains`, `ADVANCE_MAP`).
#   The header comes instead from the pinned `tree-sitter` 0.23.2 source
#   package, which bundles the runtime of that generation; it is placed at
#   `src/tree_sitter/parser.h` beside the grammar, so the quoted include in
#   `parser.c` finds it before any system copy. Its `TSLanguage` layout is
#   the ABI 14 one that the runtime reads.
# - The runtime is compiled in as well (`zarvo_tree_sitter_runtime`, see
#   below for why not Debian's static library), so the installed module
#   needs no tree-sitter library at run time.
#
# Each package is fetched with `pip download` into ZARVO_DOWNLOAD_DIR once,
# checked against its SHA-256 below, and unpacked in the build tree. Nothing
# of either package is committed; the MIT licence texts are installed with
# the Python package.

set(ZARVO_DOWNLOAD_DIR "${CMAKE_BINARY_DIR}/_downloads" CACHE PATH
    "Where the pinned PyPI source packages of the JavaScript grammar are downloaded")

set(_zarvo_ts_grammar_name "tree_sitter_javascript-0.23.1")
set(_zarvo_ts_grammar_requirement "tree-sitter-javascript==0.23.1")
set(_zarvo_ts_grammar_sha256 "b2059ce8b150162cda05a457ca3920450adbf915119c04b8c67b5241cd7fcfed")
set(_zarvo_ts_runtime_name "tree-sitter-0.23.2")
set(_zarvo_ts_runtime_requirement "tree-sitter==0.23.2")
set(_zarvo_ts_runtime_sha256 "66bae8dd47f1fed7bdef816115146d3a41c39b5c482d7bad36d9ba1def088450")

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Downloads (when missing) and checks one source package; sets OUT_ARCHIVE.
function(zarvo_fetch_sdist requirement archive_name sha256 out_archive)
  set(archive "${ZARVO_DOWNLOAD_DIR}/${archive_name}.tar.gz")
  if(EXISTS "${archive}")
    file(SHA256 "${archive}" actual)
    if(NOT actual STREQUAL sha256)
      file(REMOVE "${archive}")
    endif()
  endif()
  if(NOT EXISTS "${archive}")
    message(STATUS "Fetching ${requirement} source package")
    execute_process(
      COMMAND "${Python3_EXECUTABLE}" -m pip download --no-deps --no-binary :all: --disable-pip-version-check
              -q -d "${ZARVO_DOWNLOAD_DIR}" "${requirement}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT EXISTS "${archive}")
      message(FATAL_ERROR "could not download ${requirement} with pip:\n${output}")
    endif()
  endif()
  file(SHA256 "${archive}" actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "${archive}: SHA-256 ${actual}, expected ${sha256}")
  endif()
  set(${out_archive} "${archive}" PARENT_SCOPE)
endfunction()

set(_zarvo_ts_unpack_dir "${CMAKE_BINARY_DIR}/_deps/tree_sitter_javascript")
set(_zarvo_ts_grammar_dir "${_zarvo_ts_unpack_dir}/${_zarvo_ts_grammar_name}")
set(_zarvo_ts_runtime_dir "${_zarvo_ts_unpack_dir}/${_zarvo_ts_runtime_name}")
set(_zarvo_ts_stamp "${_zarvo_ts_unpack_dir}/unpacked-${_zarvo_ts_grammar_sha256}-${_zarvo_ts_runtime_sha256}")
if(NOT EXISTS "${_zarvo_ts_stamp}")
  zarvo_fetch_sdist("${_zarvo_ts_grammar_requirement}" "${_zarvo_ts_grammar_name}" "${_zarvo_ts_grammar_sha256}"
                    _zarvo_ts_grammar_archive)
  zarvo_fetch_sdist("${_zarvo_ts_runtime_requirement}" "${_zarvo_ts_runtime_name}" "${_zarvo_ts_runtime_sha256}"
                    _zarvo_ts_runtime_archive)
  file(REMOVE_RECURSE "${_zarvo_ts_unpack_dir}")
  file(MAKE_DIRECTORY "${_zarvo_ts_unpack_dir}")
  file(ARCHIVE_EXTRACT INPUT "${_zarvo_ts_grammar_archive}" DESTINATION "${_zarvo_ts_unpack_dir}")
  file(ARCHIVE_EXTRACT INPUT "${_zarvo_ts_runtime_archive}" DESTINATION "${_zarvo_ts_unpack_dir}")
  file(COPY "${_zarvo_ts_runtime_dir}/tree_sitter/core/lib/src/parser.h"
       DESTINATION "${_zarvo_ts_grammar_dir}/src/tree_sitter")
  file(TOUCH "${_zarvo_ts_stamp}")
endif()

# The grammar: C11, its own warnings, never -Werror.
add_library(zarvo_tree_sitter_javascript STATIC
  "${_zarvo_ts_grammar_dir}/src/parser.c"
  "${_zarvo_ts_grammar_dir}/src/scanner.c")
target_include_directories(zarvo_tree_sitter_javascript BEFORE PRIVATE "${_zarvo_ts_grammar_dir}/src")
set_target_properties(zarvo_tree_sitter_javascript PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(zarvo_tree_sitter_javascript PRIVATE -Wno-error -w)

# The runtime: built the same way from the pinned `tree-sitter` source
# package, which bundles the runtime's one-file build `lib.c` and its public
# header. Debian 12's static libtree-sitter.a (0.20.7) corrupts its heap when
# it frees the tree of 100,000 unclosed `(` (a double free in
# `ts_subtree_release`); the 0.23.2 runtime parses and frees that tree
# cleanly. Both load grammars of ABI 13 to 14.
set(_zarvo_ts_runtime_lib "${_zarvo_ts_runtime_dir}/tree_sitter/core/lib")
add_library(zarvo_tree_sitter_runtime STATIC "${_zarvo_ts_runtime_lib}/src/lib.c")
target_include_directories(zarvo_tree_sitter_runtime
  PUBLIC "${_zarvo_ts_runtime_lib}/include"
  PRIVATE "${_zarvo_ts_runtime_lib}/src")
set_target_properties(zarvo_tree_sitter_runtime PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_definitions(zarvo_tree_sitter_runtime PRIVATE _DEFAULT_SOURCE)
target_compile_options(zarvo_tree_sitter_runtime PRIVATE -Wno-error -w)
set_target_properties(zarvo_tree_sitter_javascript zarvo_tree_sitter_runtime PROPERTIES C_VISIBILITY_PRESET hidden)

# The grammar's and the runtime's MIT licences travel with the package.
if(ZARVO_BUILD_PYTHON)
  install(FILES "${_zarvo_ts_grammar_dir}/LICENSE" DESTINATION zarvo_core/licenses
          RENAME tree-sitter-javascript.LICENSE)
  install(FILES "${_zarvo_ts_runtime_dir}/LICENSE" DESTINATION zarvo_core/licenses
          RENAME tree-sitter.LICENSE)
endif()
