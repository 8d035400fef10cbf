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
# Each package is found or fetched as TreeSitterSources.cmake says, checked
# against its SHA-256, and unpacked in the build tree. Nothing of either
# package is committed; the MIT licence texts are installed with the Python
# package.
include("${CMAKE_SOURCE_DIR}/cmake/TreeSitterSources.cmake")

zarvo_tree_sitter_unpack_dir("${CMAKE_BINARY_DIR}" _zarvo_ts_unpack_dir)
set(_zarvo_ts_grammar_dir "${_zarvo_ts_unpack_dir}/${_zarvo_ts_grammar_name}")
set(_zarvo_ts_runtime_dir "${_zarvo_ts_unpack_dir}/${_zarvo_ts_runtime_name}")
set(_zarvo_ts_stamp "${_zarvo_ts_unpack_dir}/unpacked-${_zarvo_ts_grammar_sha256}-${_zarvo_ts_runtime_sha256}")
if(NOT EXISTS "${_zarvo_ts_stamp}")
  zarvo_fetch_tree_sitter_sources("${ZARVO_DOWNLOAD_DIR}" _zarvo_ts_grammar_archive _zarvo_ts_runtime_archive)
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
  zarvo_install_tree_sitter_licenses("${CMAKE_BINARY_DIR}")
endif()
