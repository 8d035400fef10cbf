/*
 * Turns a parsed Fluent tree into one string, so a test can compare structure, text and source
 * positions at once. The helpers append to a string owned by the caller, so the order of calls is
 * the order of the output. dump_resource chooses the form by entry kind and passes values to
 * pattern. From there pattern, expression and inline_expression call one another to follow nested
 * placeables and select variants.
 */
#include "tree_dump.hpp"

#include <fmt/format.h>

namespace i18n_test {

using namespace zarvo::i18n::fluent;

namespace {

// Escapes quotes, backslashes and line breaks, so that a slice cannot break the line or end its
// own quotes early. Text a"b starting at 7 comes out as "a\"b"@7.
void slice(std::string& out, const SourceSlice& s) {
  out += '"';
  for (char c : s.text()) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  out += fmt::format("\"@{}", s.start());
}

// Declared ahead because the three functions recurse in a circle: a placeable leads to an
// expression, whose variants hold patterns, which hold expressions again.
void pattern(std::string& out, const Pattern& p);
void expression(std::string& out, const Expression& e);

void inline_expression(std::string& out, const InlineExpression& e) {
  using K = InlineExpression::Kind;
  switch (e.kind) {
    case K::kStringLiteral: out += 'S'; break;
    case K::kNumberLiteral: out += 'N'; break;
    case K::kVariableReference: out += 'V'; break;
    case K::kMessageReference: out += 'R'; break;
    case K::kTermReference: out += "Tr"; break;
    case K::kFunctionReference: out += 'F'; break;
    case K::kPlaceable:
      // expression() writes the braces of the nested placeable. Returning here skips the slice,
      // attribute and arguments below, which belong to the other kinds.
      expression(out, *e.expression);
      return;
  }
  slice(out, e.value);
  if (e.attribute) {
    out += '.';
    slice(out, e.attribute->name);
  }
  if (e.arguments) {
    out += '(';
    // One flag serves both loops, so a comma also separates the last positional argument from the
    // first named one.
    bool first = true;
    for (const auto& a : e.arguments->positional) {
      if (!first) out += ", ";
      first = false;
      inline_expression(out, a);
    }
    for (const auto& a : e.arguments->named) {
      if (!first) out += ", ";
      first = false;
      slice(out, a.name.name);
      out += ": ";
      inline_expression(out, a.value);
    }
    out += ')';
  }
}

void expression(std::string& out, const Expression& e) {
  out += '{';
  inline_expression(out, e.inline_expression);
  if (e.is_select()) {
    out += " ->";
    for (const auto& v : e.variants) {
      out += v.is_default ? " *[" : " [";
      if (v.key.is_number) out += 'N';
      slice(out, v.key.value);
      out += ']';
      pattern(out, v.value);
    }
  }
  out += '}';
}

void pattern(std::string& out, const Pattern& p) {
  out += '[';
  bool first = true;
  for (const auto& element : p.elements) {
    if (!first) out += ' ';
    first = false;
    if (element.is_text) {
      out += 'T';
      slice(out, element.text);
    } else {
      expression(out, *element.expression);
    }
  }
  out += ']';
}

void comment(std::string& out, const Comment& c) {
  out += "#[";
  for (size_t i = 0; i < c.content.size(); ++i) {
    if (i > 0) out += ' ';
    slice(out, c.content[i]);
  }
  // The trailing space parts an attached comment from the entry that follows it.
  out += "] ";
}

void attributes(std::string& out, const NodeList<Attribute>& list) {
  for (const auto& a : list) {
    out += " .";
    slice(out, a.id.name);
    out += '=';
    pattern(out, a.value);
  }
}

}  // namespace

std::string dump_pattern(const Pattern& p) {
  std::string out;
  pattern(out, p);
  return out;
}

std::string dump_resource(const Resource& resource) {
  std::string out;
  for (const auto& entry : resource.entries) {
    // Each branch below writes something, so a non-empty string means an earlier entry exists and
    // needs a line break after it.
    if (!out.empty()) out += "\n";
    if (const auto* m = std::get_if<Message>(&entry)) {
      if (m->comment) comment(out, *m->comment);
      out += 'M';
      slice(out, m->id.name);
      out += '=';
      // A message may have attributes and no value; the '=' then stands with nothing after it.
      if (m->value) pattern(out, *m->value);
      attributes(out, m->attributes);
    } else if (const auto* t = std::get_if<Term>(&entry)) {
      if (t->comment) comment(out, *t->comment);
      out += "Tm";
      slice(out, t->id.name);
      out += '=';
      pattern(out, t->value);
      attributes(out, t->attributes);
    } else if (const auto* c = std::get_if<StandaloneComment>(&entry)) {
      out += fmt::format("C{}", c->level);
      comment(out, c->comment);
      // Drops the space that comment() ends with, as no entry follows on this line.
      out.pop_back();
    } else {
      const auto& j = std::get<Junk>(entry);
      // at() throws for an index outside the error list instead of reading past it.
      const auto& error = resource.errors.at(j.error_index);
      out += 'J';
      slice(out, j.content);
      out += fmt::format(" !{}..{} {}", error.start, error.end, parse_error_text(error));
    }
  }
  return out;
}

}  // namespace i18n_test
