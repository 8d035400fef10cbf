// `<c-fill>` data and fallback bindings.
#include "template_parser/builder/quoted_input.hpp"
#include "template_parser/builder/fill_bindings.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "support/internal_failure.hpp"
#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace zarvo::template_parser {

namespace {

// A name of the binding text, in document coordinates.
Token binding_name(const GrammarPair& pair, const Token& value) {
  // `pair` was parsed from the binding text alone, so its token counts from that text's start and
  // is shifted by `value` to stand in the document. Error spans and the introduced variables rely
  // on that shift.
  support::check_invariant(pair.rule() == TemplateRule::fill_data_identifier, "fill binding: expected an identifier");
  Token token = token_from_pair(pair);
  move_by_origin(token, value);
  return token;
}

// The grammar's idea of an identifier is not the last word: each name is also put to the Python
// check, and a refusal is placed on that name alone rather than on the whole value.
BuildStatus require_identifier(const Token& name, const TemplateParseContext& context) {
  if (check_fill_identifier(name.content)) return build_ok();
  return token_error(context, name,
                     fmt::format("<c-fill> data bindings require valid Python identifiers, got \"{}\".", quoted(name.content)));
}

// The pattern of a `data` value (`value` is its inner value).
BuildResult<FillDataPattern> build_fill_data_pattern(const Token& value, const TemplateParseContext& context) {
  const GrammarResult parsed = TemplateGrammar::parse(TemplateRule::fill_data_pattern, value.content, context.steps);
  if (!parsed.ok()) {
    return token_error(context, value,
                       "Invalid <c-fill> data binding. Use a variable name or one-level destructuring such as '{ "
                       "root_attrs, table_attrs as inner_table_attrs, **rest }'.");
  }
  const GrammarPair root = parsed.value().root();
  support::check_invariant(root.rule() == TemplateRule::fill_data_pattern && root.has_children(),
                           "fill binding: expected a pattern");
  // The first child decides the shape: a destructure is read item by item, and anything else must
  // be the single identifier that takes the whole data.
  const GrammarPair shape = root.children().front();
  FillDataPattern pattern;
  pattern.token = value;
  if (shape.rule() != TemplateRule::fill_data_destructure) {
    Token whole = binding_name(shape, value);
    TEMPLATE_RETURN_IF_ERROR(require_identifier(whole, context));
    pattern.whole = std::move(whole);
    return pattern;
  }

  // Sources and targets are kept apart because a name may be in both: `{ a as b, b as a }` is
  // accepted, while `{ a as x, b as x }` fails on the second `x` and `{ a, a as b }` on the second
  // `a`.
  NameSet sources;
  NameSet targets;
  const GrammarPairList items = shape.children();
  pattern.fields.reserve(items.size());
  for (auto at = items.begin(); at != items.end();) {
    const GrammarPair item = *at;
    // The iterator moves on here, after the item was copied out, so that `last` is known while the
    // item is handled and the `continue` below needs no step of its own.
    const bool last = ++at == items.end();
    support::check_invariant(item.rule() == TemplateRule::fill_data_item && item.has_children(),
                             "fill binding: expected an item");
    const GrammarPair inner = item.children().front();
    if (inner.rule() == TemplateRule::fill_data_rest) {
      support::check_invariant(inner.has_children(), "fill binding: expected a rest name");
      Token rest = binding_name(inner.children().front(), value);
      TEMPLATE_RETURN_IF_ERROR(require_identifier(rest, context));
      if (!last) {
        return token_error(context, rest, "The '**rest' binding must be the last item in a <c-fill> data binding.");
      }
      // The rest name is compared with the targets only, since it reads no single field. It need
      // not be inserted: it is the last item, so no later name can clash with it, and an earlier
      // second rest would already have failed the test above.
      if (targets.contains(nfkc_form(rest.content))) {
        return token_error(
            context, rest,
            fmt::format("Cannot define variable '{}' more than once in a <c-fill> data binding.", quoted(rest.content)));
      }
      pattern.rest = std::move(rest);
      continue;
    }
    support::check_invariant(inner.rule() == TemplateRule::fill_data_field && inner.has_children(),
                             "fill binding: expected a field");
    const GrammarPairList names = inner.children();
    auto name = names.begin();
    Token source = binding_name(*name, value);
    // Without an `as` name the field is bound under its own name: `root_attrs` gives the same
    // token as source and target, while `table_attrs as inner` gives two.
    Token target = ++name == names.end() ? source : binding_name(*name, value);
    TEMPLATE_RETURN_IF_ERROR(require_identifier(source, context));
    TEMPLATE_RETURN_IF_ERROR(require_identifier(target, context));
    // Fields are read in NFKC form, as names are: `ﬁle` and `file` read one.
    if (!sources.insert(nfkc_form(source.content))) {
      return token_error(
          context, source,
          fmt::format("Cannot read slot-data field '{}' more than once in a <c-fill> data binding.", quoted(source.content)));
    }
    if (!targets.insert(nfkc_form(target.content))) {
      return token_error(
          context, target,
          fmt::format("Cannot define variable '{}' more than once in a <c-fill> data binding.", quoted(target.content)));
    }
    pattern.fields.push_back(FillDataField{std::move(source), std::move(target)});
  }
  return pattern;
}

// Appends the names a pattern binds.
void append_pattern_names(const FillDataPattern& pattern, std::vector<Token>& names) {
  if (pattern.whole) {
    names.push_back(*pattern.whole);
    return;
  }
  // Only the targets are bound in the body; the source names are fields of the slot's data and
  // introduce nothing. The rest name comes after them, as it does in the text.
  for (const FillDataField& field : pattern.fields) names.push_back(field.target);
  if (pattern.rest) names.push_back(*pattern.rest);
}

// Must count just what `append_pattern_names` appends, as it sizes the reservation: `{ a, b as c,
// **rest }` counts 3.
size_t pattern_name_count(const FillDataPattern& pattern) {
  return pattern.whole ? 1 : pattern.fields.size() + (pattern.rest ? 1 : 0);
}

}  // namespace

bool check_fill_identifier(std::string_view name) {
  // A plain ASCII name is settled without running the Python reader.
  if (is_plain_ascii_name(name)) return true;
  const BackendResult<ParsedExpression> parsed = parse_python_expression(name);
  const ParsedExpression* names = std::get_if<ParsedExpression>(&parsed);
  // One used name is not enough, since `a.b` and `(a)` also use just `a`. The name must also span
  // the whole text: in `a.b` it ends at 1 and not 3, and in `(a)` it starts at 1 and not 0.
  return names != nullptr && names->used.size() == 1 && names->assigned.empty() && names->comments.empty() &&
         names->used.front().content == name && names->used.front().start_index() == 0 &&
         names->used.front().end_index() == name.size();
}

BuildResult<std::vector<Token>> build_fill_bindings(std::vector<HtmlAttr>& attrs, const TemplateParseContext& context) {
  // The positions of the `data` and `fallback` attributes that count
  // (`kNone` for none).
  constexpr size_t kNone = SIZE_MAX;
  // Positions are kept rather than pointers or names, so a later attribute replaces an earlier one
  // by plain assignment, and the two positions can be compared afterwards for the order of the
  // result.
  size_t data = kNone;
  size_t fallback = kNone;
  for (size_t position = 0; position < attrs.size(); ++position) {
    HtmlAttr& attr = attrs[position];
    const std::string_view key = attr.key.content;
    if ((key == "data" || key == "fallback") && !attr.value) {
      // A bare binding binds nothing, and the body would read the name
      // from outside.
      return token_error(context, attr.token, fmt::format("Tag '<c-fill>' attribute '{}' must have a value.", quoted(key)));
    }
    // Only the positions are reset. A pattern already stored on an earlier `data` attribute stays
    // there, but its names are no longer introduced: `data`, `c-bind`, `fallback` in that order
    // introduces the fallback name alone.
    if (key == "c-bind") {
      data = kNone;
      fallback = kNone;
    } else if (key == "fallback" && attr.inner_value) {
      const Token& value = *attr.inner_value;
      if (!check_fill_identifier(value.content)) {
        return token_error(
            context, value,
            fmt::format("<c-fill> fallback requires a valid Python identifier, got \"{}\".", quoted(value.content)));
      }
      fallback = position;
    } else if (key == "data" && attr.inner_value) {
      TEMPLATE_ASSIGN_OR_RETURN(FillDataPattern pattern, build_fill_data_pattern(*attr.inner_value, context));
      // The pattern is stored on the attribute itself, and the recorded position leads back to it
      // after the loop. The loop never adds or removes attributes, so the position stays right.
      attr.fill_data_pattern = std::move(pattern);
      data = position;
    }
  }
  // Their names, ordered by the attributes' positions (`kNone` sorts last).
  const FillDataPattern* pattern = data != kNone ? &*attrs[data].fill_data_pattern : nullptr;
  std::vector<Token> introduced;
  introduced.reserve((pattern != nullptr ? pattern_name_count(*pattern) : 0) + (fallback != kNone ? 1 : 0));
  // With no `data`, `data` is the largest `size_t`, so a lone fallback is added here. With no
  // fallback this is false whatever `data` is.
  if (fallback < data) introduced.push_back(*attrs[fallback].inner_value);
  if (pattern != nullptr) append_pattern_names(*pattern, introduced);
  // Here the extra test is needed: a missing fallback is also greater than any `data` position,
  // and would index past the attributes. With `data` at 0 and `fallback` at 2, the pattern's names
  // come first and the fallback name last.
  if (data < fallback && fallback != kNone) introduced.push_back(*attrs[fallback].inner_value);
  return introduced;
}

}  // namespace zarvo::template_parser
