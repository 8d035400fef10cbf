# Precompiled headers, for a build that compiles the same heavy headers (the
# C++ standard library, {fmt}, GoogleTest) in every file: with
# ZARVO_PRECOMPILE_HEADERS on, every C++ target of the engines, the tests and
# the fuzz targets gets them. A build of files one by one gains most (a third
# of the fuzz build's -O0 compiles without unity batches); with the batches,
# which read the headers once per batch, they no longer pay off, and `make
# fuzz-check` goes without. The package's own build (and so the sdist's) goes
# without: `make package-check` takes its objects from `make test`'s through
# ccache, and a precompiled header differs from one build directory to
# another; zig (the portable wheels) cannot write one. A precompiled header
# changes no file's meaning: every file still includes what it uses, which
# the builds without one check.
option(ZARVO_PRECOMPILE_HEADERS "Build every C++ target with the common headers precompiled" OFF)

# The headers, in include order. library_asserts.hpp comes first, as it does
# in every file (LibraryAsserts.cmake): RapidJSON must see its assertion.
set(_zarvo_common_headers
  "${CMAKE_SOURCE_DIR}/src/support/library_asserts.hpp"
  <algorithm> <array> <cstddef> <cstdint> <functional> <map> <memory> <optional> <span> <string>
  <string_view> <unordered_map> <utility> <variant> <vector> <fmt/format.h>)

# Every C++ target defined in DIRECTORY and below it gets the common headers
# precompiled, the targets that link GoogleTest GoogleTest's as well.
function(zarvo_precompile_headers directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type "${target}" TYPE)
    get_target_property(imported "${target}" IMPORTED)
    if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    # C++ targets only (the headers are C++; a target with C files goes
    # without).
    get_target_property(sources "${target}" SOURCES)
    set(c_sources "${sources}")
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources OR c_sources)
      continue()
    endif()
    # A file compiled with flags of its own (an optimisation level, a
    # sanitizer, a macro) could not use the target's header: it goes without.
    get_target_property(source_dir "${target}" SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${source_dir}/${source}")
      endif()
      foreach(property COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS)
        get_source_file_property(value "${source}" TARGET_DIRECTORY "${target}" ${property})
        if(value)
          set_source_files_properties("${source}" TARGET_DIRECTORY "${target}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endforeach()
    endforeach()
    set(headers ${_zarvo_common_headers})
    get_target_property(libraries "${target}" LINK_LIBRARIES)
    if(libraries MATCHES "GTest::")
      list(APPEND headers <gtest/gtest.h>)
    endif()
    target_precompile_headers("${target}" PRIVATE ${headers})
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    zarvo_precompile_headers("${subdirectory}")
  endforeach()
endfunction()
