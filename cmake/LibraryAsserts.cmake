# Every C++ file is compiled with src/support/library_asserts.hpp included
# first, in every build type: a violated RapidJSON precondition throws the
# project's internal failure (InternalError in Python) instead of aborting.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/src/support/library_asserts.hpp>")
