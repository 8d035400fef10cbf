# Sharing the engine libraries between builds for several interpreters.
#
# The engines know nothing of Python, so one build of them serves every
# interpreter. A build that compiles them writes `zarvo-engines.cmake` into
# its build directory: every engine library target, imported from there with
# its include directories and link dependencies. A build configured with
# ZARVO_ENGINES_DIR set to that directory includes the file instead of
# compiling the engines, and compiles only the binding layer, the extension
# module and (with the tests) the probe module. The system libraries the
# engines link (ICU, {fmt}, utf8proc) are found again by SystemLibraries.cmake
# under the same imported names.

# Every library target defined in DIRECTORY and below it, into OUT.
function(_zarvo_library_targets directory out)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  set(libraries "")
  foreach(target IN LISTS targets)
    get_target_property(type "${target}" TYPE)
    if(type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$")
      list(APPEND libraries "${target}")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _zarvo_library_targets("${subdirectory}" below)
    list(APPEND libraries ${below})
  endforeach()
  set(${out} "${libraries}" PARENT_SCOPE)
endfunction()

# Writes the import file for the engine libraries of DIRECTORIES.
function(zarvo_export_engines directories)
  set(engines "")
  foreach(directory IN LISTS directories)
    _zarvo_library_targets("${directory}" found)
    list(APPEND engines ${found})
  endforeach()
  export(TARGETS ${engines} FILE "${CMAKE_BINARY_DIR}/zarvo-engines.cmake")
endfunction()

# Imports the engine libraries that the build in ENGINES_DIR compiled, and
# installs the licences of what they compiled in.
function(zarvo_import_engines engines_dir)
  set(import_file "${engines_dir}/zarvo-engines.cmake")
  if(NOT EXISTS "${import_file}")
    message(FATAL_ERROR "ZARVO_ENGINES_DIR=${engines_dir} holds no engine build (no zarvo-engines.cmake): "
                        "configure and build it first, without ZARVO_ENGINES_DIR")
  endif()
  include("${import_file}")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${import_file}")
  if(ZARVO_BUILD_PYTHON)
    include("${CMAKE_SOURCE_DIR}/cmake/TreeSitterSources.cmake")
    zarvo_install_tree_sitter_licenses("${engines_dir}")
  endif()
endfunction()
