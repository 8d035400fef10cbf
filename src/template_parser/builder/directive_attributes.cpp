// The directive rework of a start tag: spread check, loop clauses and
// conditions; `<c-fill>` bindings are in fill_bindings.cpp.
#include "template_parser/builder/quoted_input.hpp"
#include "template_parser/builder/directive_attributes.hpp"

#include <string>

#include <fmt/format.h>

#include "template_parser/builder/expression_builder.hpp"
#include "template_parser/builder/gathered_lists.hpp"
#include "template_parser/builder/fill_bindings.hpp"
#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

namespace {

// The tags on which a `c-bind` spread is refused.
bool refuses_spread(std::string_view tag) {
  // Tag names match exactly here, and a tag outside this list, `<c-fill>` and `<c-slot>` among
  // them, keeps its spread.
  return tag == "c-if" || tag == "c-elif" || tag == "c-else" || tag == "c-for" || tag == "c-empty" ||
         tag == "c-raw";
}

// Reads the attribute's value as a loop clause: it becomes an expression
// attribute reading the clause's outside names and holding the clause's
// comments (the attribute builder left a `c-for` value unread and an `each`
// static, so neither holds any yet); gives the loop variables.
BuildResult<std::vector<Token>> read_loop_clause(HtmlAttr& attr, const TemplateParseContext& context) {
  // The value is dereferenced untested, so the caller must have made sure there is one. A refused
  // clause returns here, before the attribute is changed.
  TEMPLATE_ASSIGN_OR_RETURN(LoopVariables loop, parse_each_attribute(*attr.inner_value, context));
  attr.kind = HtmlAttrKind::Expression;
  attr.used_variables = waiting_attribute_names(context, loop.used);
  attr.comments = std::move(loop.comments);
  // A member of a local is not moved implicitly; without the move the list would be copied.
  return std::move(loop.variables);
}

// The first `each` decides the result: with each="x in xs" each="y in ys" only the first clause is
// read, and the repeated key is left to the duplicate check in `validate_element`.
BuildResult<std::vector<Token>> build_for_tag(uint64_t tag_start, uint64_t tag_end, std::vector<HtmlAttr>& attrs,
                                              const TemplateParseContext& context) {
  for (HtmlAttr& attr : attrs) {
    if (attr.key.content != "each") continue;
    // Only a missing value stops here. A blank one goes on to the clause parser, whereas a blank
    // `c-for` attribute is passed over.
    if (!attr.value) return token_error(context, attr.token, "Tag '<c-for>' attribute 'each' must have a value.");
    return read_loop_clause(attr, context);
  }
  // No attribute exists to point at, so the error covers the whole start tag.
  return span_error(context.source(), tag_start, tag_end, "Tag '<c-for>' must have an 'each' attribute.");
}

}  // namespace

bool has_non_blank_value(const HtmlAttr& attr) {
  // The presence test must come first, as it guards the dereference. A bare `cond` and cond="  "
  // both give false.
  return attr.inner_value.has_value() && !is_blank_text(attr.inner_value->content);
}

BuildResult<LoopVariables> parse_each_attribute(const Token& clause, const TemplateParseContext& context) {
  BackendResult<LoopVariables> extracted = context.backend->extract_loop_variables(clause.content);
  if (const std::string* message = std::get_if<std::string>(&extracted)) {
    return expression_refusal(clause, *message, "Failed to parse 'each' attribute: " + *message, std::nullopt, context);
  }
  LoopVariables& loop = std::get<LoopVariables>(extracted);
  // Positions are moved before the duplicate check because its error points at one of these
  // tokens.
  for (Token& name : loop.variables) move_by_origin(name, clause);
  for (Token& name : loop.used) move_by_origin(name, clause);
  for (Comment& comment : loop.comments) {
    move_by_origin(comment.token, clause);
    move_by_origin(comment.value, clause);
  }
  NameSet seen;
  for (const Token& name : loop.variables) {
    // The insert fails on a form already seen, so "x, x in pairs" is reported at the second x, in
    // its own spelling. Outside names are not entered, so "x in x" passes.
    if (!seen.insert(nfkc_form(name.content))) {
      return token_error(context, name,
                         fmt::format("Cannot define variable '{}' more than once in a '<c-for>' clause. Use a distinct "
                                     "name for each loop target.",
                                     quoted(name.content)));
    }
  }
  // `loop` is a reference into `extracted`, so a plain return would copy the lists.
  return std::move(loop);
}

BuildResult<std::vector<Token>> build_directive_attributes(std::string_view tag_name, uint64_t tag_start,
                                                           uint64_t tag_end, std::vector<HtmlAttr>& attrs,
                                                           const TemplateParseContext& context) {
  // This runs before a clause is read: a `<c-for>` with a spread and no `each` gets the spread
  // error.
  if (refuses_spread(tag_name)) {
    for (const HtmlAttr& attr : attrs) {
      if (attr.key.content != "c-bind") continue;
      return token_error(
          context, attr.token,
          fmt::format("'c-bind' is not supported directly on '<{}>'. Put the spread on an element or component "
                      "inside it, or write control flow on the spread host (for example, '<div c-if=\"...\" "
                      "c-bind=\"...\">').",
                      quoted(tag_name)));
    }
  }
  // These two tags return early, so a `c-for` attribute on `<c-for>` binds nothing.
  if (tag_name == "c-for") return build_for_tag(tag_start, tag_end, attrs, context);
  if (tag_name == "c-fill") return build_fill_bindings(attrs, context);

  const bool reads_cond = tag_name == "c-if" || tag_name == "c-elif";
  // Stays empty unless a `c-for` attribute is read, so a tag without one binds no variables.
  std::vector<Token> introduced;
  for (HtmlAttr& attr : attrs) {
    const std::string_view key = attr.key.content;
    if (key == "c-for" && has_non_blank_value(attr)) {
      TEMPLATE_ASSIGN_OR_RETURN(introduced, read_loop_clause(attr, context));
    } else if (key == "cond" && reads_cond) {
      // A condition always holds a value: a missing or blank one would be
      // a static attribute, and the branch would always render.
      if (!attr.value) {
        return token_error(context, attr.token, fmt::format("Tag '<{}>' attribute 'cond' must have a value.", quoted(tag_name)));
      }
      if (!has_non_blank_value(attr)) {
        return token_error(context, attr.token, "'cond' attribute must have a non-empty value.");
      }
      TEMPLATE_ASSIGN_OR_RETURN(ExpressionNames names,
                                parse_template_expression(*attr.inner_value, std::nullopt, context));
      // Set only once the expression has parsed; on other tags `cond` keeps the kind it came with.
      attr.kind = HtmlAttrKind::Expression;
      attr.used_variables = waiting_attribute_names(context, names.used_variables);
      // Appended, not assigned as for a loop clause, so comments already on the attribute are
      // kept.
      attr.comments.insert(attr.comments.end(), std::make_move_iterator(names.comments.begin()),
                           std::make_move_iterator(names.comments.end()));
    }
  }
  return introduced;
}

}  // namespace zarvo::template_parser
