// A test-only one-line dump of a Fluent resource with every slice's text and
// document start, e.g. `M"hi"@0=[T"Hi "@5 {V"x"@9}]`.
//   entries: M (message), Tm (term), C1/C2/C3 (comment levels), J (junk);
//   a comment attached to an entry comes first as #[...];
//   elements: T (text), {..} (placeable); inline: S (string), N (number),
//   V (variable), R (message reference), Tr (term reference), F (call),
//   select: {selector -> [key]pattern *[key]pattern}.
#pragma once

#include <string>

#include "i18n/fluent/syntax_tree.hpp"

namespace i18n_test {

std::string dump_resource(const zarvo::i18n::fluent::Resource& resource);
std::string dump_pattern(const zarvo::i18n::fluent::Pattern& pattern);

// Calls `visit` for every slice of the tree.
template <typename Visit>
void for_each_slice(const zarvo::i18n::fluent::Resource& resource, Visit&& visit);

}  // namespace i18n_test

#include "tree_walk.inc"
