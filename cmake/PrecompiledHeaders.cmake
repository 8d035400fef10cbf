# Precompiled headers for the builds that compile the same heavy headers
# (the C++ standard library, {fmt}, GoogleTest) in every file.
#
# ZARVO_PRECOMPILED_HEADERS names which targets get them:
#   ""      none (the default: the package's own build, and so the sdist's);
#   "tests" the GoogleTest binaries and tools under tests/cpp (`make test`);
#   "all"   every C++ target (`make fuzz-check`).
# The engines of `make test` stay without them: pip's build of the sdist
# (`make package-check`) takes their objects from ccache, and a precompiled
# header differs from one build directory to another. zig (the portable
# wheels) cannot write one. A precompiled header changes no file's meaning:
# every file still includes what it uses, which the builds without one check.
set(ZARVO_PRECOMPILED_HEADERS "" CACHE STRING "Targets built with precompiled headers: none (empty), tests or all")
set_property(CACHE ZARVO_PRECOMPILED_HEADERS PROPERTY STRINGS "" tests all)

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
    get_target_property(sources "${target}" SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources)
      continue()
    endif()
    set(headers ${_zarvo_common_headers})
    get_target_property(libraries "${target}" LINK_LIBRARIES)
    if(libraries MATCHES "GTest::")
      list(APPEND headers <gtest/gtest.h>)
    endif()
    # C++ files only: a target may hold C files too.
    list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
    target_precompile_headers("${target}" PRIVATE ${headers})
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    zarvo_precompile_headers("${subdirectory}")
  endforeach()
endfunction()
