/*
 * Analyses a single catalog text on its own, without a compile or a catalog graph.
 * `analyze_source` parses and checks the text, then goes through the messages and terms, filling
 * one list of definitions and one of references. Both lists are sorted by position before they are
 * written, because the catalog's maps are ordered by id rather than by place in the text. JSON is
 * built only after every check has passed, so an error never comes with partial output.
 */
#include "i18n/compiler/editor_analysis.hpp"

#include <algorithm>

#include "i18n/compiler/checked_catalog.hpp"
#include "i18n/compiler/param_declarations.hpp"
#include "i18n/compiler/pattern_walk.hpp"
#include "support/json_text.hpp"

namespace zarvo::i18n {

namespace {

void collect_references(const fluent::Pattern& pattern, std::vector<EditorToken>& references) {
  using Kind = fluent::InlineExpression::Kind;
  walk_pattern(pattern, [&](const fluent::InlineExpression& expression) {
    const auto& id = expression.value;
    if (expression.kind == Kind::kMessageReference) {
      // The span grows with the token: for `greeting.title` it runs from the start of `greeting`
      // to the end of `title`.
      EditorToken token{"message", std::string(id.text()), id.start(), id.end()};
      if (expression.attribute) {
        token.token += '.';
        token.token += expression.attribute->name.text();
        token.end = expression.attribute->name.end();
      }
      references.push_back(std::move(token));
    } else if (expression.kind == Kind::kTermReference) {
      // The hyphen is added to the token text only; the offsets are the identifier's own. An
      // attribute on a term reference is not added to the token.
      references.push_back({"term", "-" + std::string(id.text()), id.start(), id.end()});
    }
    return true;
  });
}

void sort_tokens(std::vector<EditorToken>& tokens) {
  // The end offset and then the text break ties between equal starts. Kind is not compared, so
  // tokens equal in all three keep the order they were collected in.
  std::stable_sort(tokens.begin(), tokens.end(), [](const EditorToken& a, const EditorToken& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.token < b.token;
  });
}

}  // namespace

void write_editor_tokens(std::string& out, std::string_view key, const std::vector<EditorToken>& tokens) {
  support::append_json_string(out, key);
  out += ":[";
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"kind\":";
    support::append_json_string(out, tokens[i].kind);
    out += ",\"token\":";
    support::append_json_string(out, tokens[i].token);
    out += ",\"start\":" + std::to_string(tokens[i].start) + ",\"end\":" + std::to_string(tokens[i].end) + "}";
  }
  out += ']';
}

std::variant<std::string, I18nError> analyze_source(std::string path, std::string source) {
  CatalogSpec catalog = make_catalog_spec(std::move(path), std::move(source));
  catalog.package = "zarvo-editor";
  catalog.layer = "zarvo-editor";
  catalog.locale = "en-US";
  auto parsed = parse_authored_catalog(catalog);
  if (auto* error = std::get_if<I18nError>(&parsed)) return std::move(*error);
  const CheckedCatalog& checked = std::get<CheckedCatalog>(parsed);
  // Must come before the loop below, whose parameter checks are handed `catalog`.
  catalog.definition_index = index_catalog_entries(checked);

  std::vector<EditorToken> definitions;
  std::vector<EditorToken> references;
  for (const auto& [id, message] : checked.messages) {
    auto declared = collect_param_declarations(message, catalog);
    if (auto* error = std::get_if<I18nError>(&declared)) return std::move(*error);
    if (auto error = check_unused_params(message, std::get<DeclaredTypes>(declared), catalog)) {
      return std::move(*error);
    }
    definitions.push_back({"message", id, message.id.name.start(), message.id.name.end()});
    if (message.value) collect_references(*message.value, references);
    for (const auto& attribute : message.attributes) {
      const auto& name = attribute.id.name;
      // The token is qualified, as in `greeting.title`, but the span covers only the attribute's
      // name, unlike that of a reference to it.
      definitions.push_back({"attribute", id + "." + std::string(name.text()), name.start(), name.end()});
      collect_references(attribute.value, references);
    }
  }
  // Terms get no parameter checks here. Their attributes add references but no definitions.
  for (const auto& [id, term] : checked.terms) {
    definitions.push_back({"term", "-" + id, term.id.name.start(), term.id.name.end()});
    collect_references(term.value, references);
    for (const auto& attribute : term.attributes) collect_references(attribute.value, references);
  }
  sort_tokens(definitions);
  sort_tokens(references);

  std::string out = "{\"schema_version\":1,";
  write_editor_tokens(out, "definitions", definitions);
  out += ',';
  write_editor_tokens(out, "references", references);
  out += '}';
  return out;
}

}  // namespace zarvo::i18n
