# Unity batches in the fuzz build. Some fuzz targets compile engine files
# into themselves, so that those files get the target's coverage
# instrumentation, and still link the engine library that holds them. The
# rule: an engine file that a fuzz target compiles into itself stays out of
# the unity batches of every library that target links, directly or not.
# The library keeps it as an object of its own, which the linker never takes
# for that target (the target defines all of it already); in a batch, the
# batch's other files would pull it in and define its names a second time.
# Everything else, the fuzz targets' own files included, is batched as in
# every other build.

# The C++ files of TARGET, as absolute paths, into OUT.
function(_zarvo_cpp_sources target out)
  get_target_property(sources "${target}" SOURCES)
  get_target_property(source_dir "${target}" SOURCE_DIR)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  set(absolute "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE)
    list(APPEND absolute "${source}")
  endforeach()
  set(${out} "${absolute}" PARENT_SCOPE)
endfunction()

# The library targets of this build that TARGET links, directly or through
# another library, into OUT.
function(_zarvo_linked_libraries target out)
  set(found "")
  set(pending "${target}")
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(libraries "${current}" LINK_LIBRARIES)
    foreach(library IN LISTS libraries)
      if(TARGET "${library}" AND NOT library IN_LIST found)
        get_target_property(imported "${library}" IMPORTED)
        get_target_property(type "${library}" TYPE)
        if(NOT imported AND type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
          list(APPEND found "${library}")
          list(APPEND pending "${library}")
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Applies the rule to every target defined in the directories FUZZ_DIRS.
function(zarvo_unbatch_fuzzed_engine_files fuzz_dirs)
  foreach(directory IN LISTS fuzz_dirs)
    get_property(fuzz_targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(fuzz_target IN LISTS fuzz_targets)
      _zarvo_cpp_sources("${fuzz_target}" own_sources)
      _zarvo_linked_libraries("${fuzz_target}" libraries)
      foreach(library IN LISTS libraries)
        _zarvo_cpp_sources("${library}" library_sources)
        foreach(source IN LISTS library_sources)
          if(source IN_LIST own_sources)
            set_source_files_properties("${source}" TARGET_DIRECTORY "${library}"
                                        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endfunction()
