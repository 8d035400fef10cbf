// Attributes as runtime attribute calls, and the NFKC name lists.
//
// `write_attribute` writes one attribute as a five-argument call of the
// given class: `source`, the whole attribute's span, the key as written,
// the value, and the names it reads as written (duplicates kept). The value
// is decided in this order: a `<c-fill fallback>` name in NFKC (the form
// the fill's body reads it in); a `<c-fill data>` binding (a whole-value
// binding as the NFKC `Text` of its variable, else a `FillDataBinding` of
// (source as written, target in NFKC) pairs and the NFKC rest, "" when
// none); then a template-valued attribute's fragment body, or its inner
// value, or ""; then the inner value, with `True` for an absent or empty
// one. `write_attribute_tuple` picks the class by kind and refuses a `#c-`
// attribute, which has no class of its own.
//
// `normalize_names` gives the NFKC form of each token's text, each distinct
// form once, in order of first occurrence (`NameLists` writes the same
// tuple without building it).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/compiler/codegen_value.hpp"
#include "template_parser/compiler/name_lists.hpp"
#include "template_parser/compiler/source_writer.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

// Whose attributes are written: a `<c-fill>`'s `fallback` is a name it binds.
enum class AttributeOwner { Ordinary, Fill };

// `class_name` is static text.
void write_attribute(std::string_view class_name, const HtmlAttr& attr, NameLists& names, SourceWriter& writer,
                     AttributeOwner owner = AttributeOwner::Ordinary);

// A tuple of one call per attribute, in order, or the error of the first
// `Meta` one.
CompileStatus write_attribute_tuple(std::span<const HtmlAttr> attrs, NameLists& names, SourceWriter& writer,
                                    AttributeOwner owner = AttributeOwner::Ordinary);
CompileStatus write_attribute_tuple(std::span<const HtmlAttr* const> attrs, NameLists& names, SourceWriter& writer);

std::vector<std::string> normalize_names(std::span<const Token> tokens);
std::vector<std::string> normalize_names(const TreeList<Token>& tokens);
std::vector<std::string> normalize_names(const std::vector<Token>& tokens);

}  // namespace zarvo::template_parser
