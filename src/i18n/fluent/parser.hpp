// The Fluent parser: FTL text to a Resource whose every text is a slice of
// the source, with the source's document offsets.
//
// It follows the Fluent 1.0 grammar, with these decisions:
// - Entries come in source order, Junk included; each Junk carries its error
//   and the resource lists the errors in order. Duplicates are kept.
// - A level-1 comment block directly above a message or term is attached to
//   it. Each comment line is one slice: the text after the marker and one
//   blank, without the line end.
// - A text element never spans a line end: it ends after its LF (a CR LF
//   pair stays whole) when the pattern continues; continuation lines start
//   after the pattern's common indentation (extra indentation before a
//   placeable is a text element of its own); a blank line inside a pattern
//   is an element holding only its line end; the last element is trimmed of
//   trailing blanks and line ends and dropped when nothing is left.
// - Blanks are spaces only; a lone CR is text. A continuation line cannot
//   start with "[", "*", "." or "}". "}" in text is an error. A select has
//   exactly one default variant. The only escapes are \\, \", \uXXXX and
//   \UXXXXXX. Callee names are [A-Z][A-Z0-9_-]*. Named arguments are unique
//   and no positional argument follows a named one.
// - Beyond the grammar: a named argument's value may be any inline
//   expression, and nothing else is refused (term attributes as placeables
//   and any reference as a selector parse).
// - Placeables and call argument lists nest at most kMaxNesting (16) levels;
//   deeper input is a syntax error and becomes Junk, so every tree walk
//   inherits the bound.
// - Junk runs from the failed entry's start to the next line that starts
//   with "#", "-" or an ASCII letter.
// Work is linear in the text for every input.
#pragma once

#include <cstdint>
#include <string_view>

#include "i18n/fluent/syntax_tree.hpp"

namespace zarvo::i18n::fluent {

// Parses `text` (well-formed UTF-8, as every caller holds) as one resource; slices point into a copy of it held by the
// resource, with document offsets starting at `base`. A text that does not
// fit 32-bit offsets gives an empty resource with one kSourceTooLarge error.
// `steps`, when given, receives the number of bytes the parser read (tests
// use it to check linear work).
Resource parse_resource(std::string_view text, uint32_t base = 0, uint64_t* steps = nullptr);

}  // namespace zarvo::i18n::fluent
