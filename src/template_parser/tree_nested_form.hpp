// The nested form of every template-tree record: the text a repr shows for
// a value that stands inside another value.
//
// A record is its name, ` { `, its fields as `name: value` joined by `, `,
// and ` }`; a list is `[a, b]`; an optional `None` or `Some(x)`; a boolean
// `true`/`false`; texts as `support::append_quoted_text` writes them. A `Template`
// lists all four fields; a node writes its variant name (`SelfClosing` or
// `WithBody`) and every field including `contains_fills`; an element writes
// its kind followed by the payload in parentheses. Writing a deep tree keeps
// its own work stack, whatever its depth.
//
// A node's or a body's gathered lists hold everything under it, so the whole
// text of a deep tree grows with the square of its depth. A repr is
// therefore bounded: past `kReprLimit` characters it is cut, as `reprlib`
// cuts a long text, to its first `kReprLimit - 3` characters and `...`. The
// writers of trees and lists take a `stop`: they write no further item once
// the text has passed that many bytes. A repr passes `kWriteStop` (a
// character is at most four bytes), so writing costs what the cut text
// holds, never the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

inline constexpr size_t kReprLimit = 1'000'000;
inline constexpr size_t kWriteStop = 4 * kReprLimit;
inline constexpr size_t kNoStop = SIZE_MAX;  // the whole text

// Cuts a repr's text longer than `kReprLimit` characters (UTF-8) to its
// first `kReprLimit - 3` and `...`.
void cut_repr(std::string& text);

void append_nested(std::string& out, const Token& token);
void append_nested(std::string& out, const Comment& comment);
void append_nested(std::string& out, const Expr& expr);
void append_nested(std::string& out, const Text& text);
void append_nested(std::string& out, HtmlAttrKind kind);  // bare member name
void append_nested(std::string& out, const FillDataField& field);
void append_nested(std::string& out, const FillDataPattern& pattern);
void append_nested(std::string& out, const HtmlAttr& attr);
void append_nested(std::string& out, const HtmlStartTag& tag);
void append_nested(std::string& out, const HtmlEndTag& tag);
void append_nested(std::string& out, const StaticNamedSlot& slot);
void append_nested(std::string& out, const Template& template_value, size_t stop = kNoStop);
void append_nested(std::string& out, const Node& node, size_t stop = kNoStop);
void append_nested(std::string& out, const TemplateElement& element, size_t stop = kNoStop);

void append_nested(std::string& out, const std::vector<Token>& tokens, size_t stop = kNoStop);
void append_nested(std::string& out, const std::vector<Comment>& comments, size_t stop = kNoStop);
void append_nested(std::string& out, const std::vector<FillDataField>& fields);
void append_nested(std::string& out, const std::vector<HtmlAttr>& attrs);
void append_nested(std::string& out, const std::vector<StaticNamedSlot>& slots);
void append_nested(std::string& out, const std::vector<TemplateElement>& elements, size_t stop = kNoStop);
void append_nested(std::string& out, const TreeList<Token>& tokens, size_t stop = kNoStop);
void append_nested(std::string& out, const NameList& tokens, size_t stop = kNoStop);
void append_nested(std::string& out, const TreeList<Comment>& comments, size_t stop = kNoStop);
void append_nested(std::string& out, const TreeList<StaticNamedSlot>& slots, size_t stop = kNoStop);

// `None`, `Some(true)` or `Some(false)`.
void append_nested(std::string& out, const std::optional<bool>& value);
// `None` or `Some('c')` (`HtmlAttr.quote_char`).
void append_nested(std::string& out, const std::optional<char32_t>& value);

// The field forms of `TagRules`: `["a", "b"]`, `[["a"], []]`, their
// optional forms `None`/`Some([...])`, and `{"slot": ["field"]}` in key
// order.
void append_nested(std::string& out, const std::vector<std::string>& names);
void append_nested(std::string& out, const std::vector<std::vector<std::string>>& groups);
void append_nested(std::string& out, const std::optional<std::vector<std::string>>& names);
void append_nested(std::string& out, const std::optional<std::vector<std::vector<std::string>>>& groups);
void append_nested(std::string& out, const std::map<std::string, std::vector<std::string>>& fields);

}  // namespace zarvo::template_parser
