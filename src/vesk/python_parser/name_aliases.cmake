# Writes the C++ table of Unicode name aliases from NameAliases.txt.
#
#   cmake -DINPUT=<NameAliases.txt> -DOUTPUT=<file.inc> -P name_aliases.cmake
#
# Each data line "CODE;ALIAS;TYPE" becomes `{"ALIAS", 0xCODE},`; comments and
# blank lines are skipped. Every alias type is kept (correction, control,
# alternate, figment, abbreviation): `\N{...}` accepts them all.
file(STRINGS "${INPUT}" lines)
set(body "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9A-F]+);([^;]+);([a-z]+)")
    string(APPEND body "    {\"${CMAKE_MATCH_2}\", 0x${CMAKE_MATCH_1}},\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no name aliases found in ${INPUT}")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by name_aliases.cmake; do not edit.\n"
  "inline constexpr std::size_t kNameAliasCount = ${count};\n"
  "inline constexpr NameAlias kNameAliasesUnsorted[kNameAliasCount] = {\n${body}};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
