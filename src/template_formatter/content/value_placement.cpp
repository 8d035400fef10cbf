// Where a Python-valued attribute's value goes: one line where it fits
// where it stands; broken, laid out for the lines it then has (its inner
// lines at the line's indentation + 2, its closing bracket at it), or on a
// line of its own inside parentheses where it fits there; a loop clause's
// iterable as any other value after its target (where a piece stands:
// layout/line_layout.hpp).
#include <optional>
#include <string>
#include <vector>

#include "python_ast/comparable.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_parser/lexer.hpp"
#include "python_parser/token_kind.hpp"
#include "template_formatter/content/attribute_value_layout.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/newline/newline.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace pp = vesk::python_parser;
namespace pf = vesk::python_formatter;
namespace {

// A width in which a value of a template's attribute is laid out on one
// line.
constexpr uint64_t kOneLineWidth = 4096;

// A one-line text on a line of its own inside parentheses: "(", the text
// at `line` + 2, ")" at `line`.
std::string in_parentheses(std::string_view prefix, std::string_view text, uint64_t line, std::string_view newline,
                           std::string_view lead) {
  std::string out(prefix);
  out += '(';
  out += newline;
  append_indentation(out, line + 2, lead);
  out += text;
  out += newline;
  append_indentation(out, line, lead);
  out += ')';
  return out;
}

// A one-line loop clause `target in iterable` whose iterable parentheses
// around it leave as it is: a clause without a further `for` or `if`
// clause, an `async` or a comment, whose iterable holds no comma of its own
// level. The end of its `in` and the span of its iterable, less
// parentheses written around the whole of it; none otherwise.
struct ClauseIterable {
  size_t in_end = 0;
  Span iterable;
};

std::optional<ClauseIterable> parenthesizable_iterable(std::string_view clause) {
  const pp::LexedSource lexed = pp::lex_source(clause, pp::Mode::Expression);
  if (!lexed.errors.empty()) return std::nullopt;
  using K = pp::PythonTokenKind;
  std::vector<const pp::PythonToken*> tokens;
  for (const pp::PythonToken& token : lexed.tokens) {
    if (token.kind == K::Comment || token.kind == K::Async) return std::nullopt;
    if (token.kind != K::NonLogicalNewline && token.kind != K::Newline && token.kind != K::EndOfFile) {
      tokens.push_back(&token);
    }
  }
  const auto opens = [](K kind) { return kind == K::Lpar || kind == K::Lsqb || kind == K::Lbrace; };
  const auto closes = [](K kind) { return kind == K::Rpar || kind == K::Rsqb || kind == K::Rbrace; };
  int depth = 0;
  std::optional<size_t> in;
  // Where the pair opened by the iterable's first token closes.
  std::optional<size_t> first_pair_end;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const K kind = tokens[i]->kind;
    if (opens(kind)) ++depth;
    if (closes(kind) && --depth == 0 && in && !first_pair_end && tokens[*in + 1]->kind == K::Lpar) first_pair_end = i;
    if (depth != 0) continue;
    if (kind == K::In && !in) {
      in = i;
    } else if (in && (kind == K::For || kind == K::If || kind == K::Comma)) {
      return std::nullopt;
    }
  }
  if (!in || *in + 1 >= tokens.size()) return std::nullopt;
  const size_t first = *in + 1;
  const size_t last = tokens.size() - 1;
  ClauseIterable out;
  out.in_end = tokens[*in]->range.end().to_size();
  if (first_pair_end == last && last > first) {
    out.iterable = {tokens[first]->range.end().to_size(), tokens[last]->range.start().to_size()};
  } else {
    out.iterable = {tokens[first]->range.start().to_size(), tokens[last]->range.end().to_size()};
  }
  return out;
}

// The text of a value broken at `line` whose layout within `width` (two
// more than the line leaves) is `laid_out`: its lines after the first at the
// line's indentation; one that fits on a line inside it goes there inside
// parentheses, one too long for that is laid out for that line (`narrower`
// gives that layout). None where a layout keeps the value as written.
template <class Narrower>
FormatResult<std::optional<std::string>> broken_value_text(const TextWithStringLines* laid_out, uint64_t line,
                                                           uint64_t width, std::string_view newline,
                                                           std::string_view lead, Narrower narrower) {
  if (laid_out == nullptr) return std::optional<std::string>();
  if (has_line_break(laid_out->text)) {
    return std::optional<std::string>(reindent_lines(*laid_out, line, newline, lead));
  }
  if (count_characters(laid_out->text) + 4 > width) {
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* deeper, narrower());
    if (deeper == nullptr) return std::optional<std::string>();
    if (has_line_break(deeper->text)) return std::optional<std::string>(reindent_lines(*deeper, line, newline, lead));
    laid_out = deeper;
  }
  if (laid_out->text.empty()) return std::optional<std::string>(laid_out->text);
  return std::optional<std::string>(in_parentheses("", laid_out->text, line, newline, lead));
}

// Whether `candidate` reads as the loop clause `clause` does.
bool same_clause(std::string_view clause, std::string_view candidate) {
  pp::ParseResult original = pp::parse_python_expression("(None for " + std::string(clause) + "\n)");
  pp::ParseResult rewritten = pp::parse_python_expression("(None for " + std::string(candidate) + "\n)");
  if (!original.ok() || !rewritten.ok()) return false;
  using vesk::python_ast::ComparableExpr;
  return ComparableExpr::eq(ComparableExpr::from_expr_by_value(*original.value().expression()->body),
                            ComparableExpr::from_expr_by_value(*rewritten.value().expression()->body));
}

}  // namespace

FormatResult<std::optional<std::string>> placed_attribute_value_text(const tp::HtmlStartTag& tag,
                                                                     const tp::HtmlAttr& attr, std::string_view inner,
                                                                     const ValuePlace& place, std::string_view newline,
                                                                     ContentCache& content) {
  TextWithStringLines binding;
  TF_ASSIGN_OR_RETURN(const TextWithStringLines* where_it_stands,
                      value_layout_within(tag, attr, inner, budget_after(place.column + place.rest), newline, content,
                                          binding));
  if (where_it_stands == nullptr) return std::optional<std::string>();
  // One line where it stands: it fits there, or nothing in it can break.
  if (!has_line_break(where_it_stands->text)) return std::optional<std::string>(where_it_stands->text);
  // Broken: laid out for the lines it then has, its inner lines at the
  // line's indentation + 2 and its closing bracket at that indentation.
  // The formatter's lines inside an expression stand two levels into its
  // wrapper, so a width two more than the line leaves takes them to the
  // end of the line: neither its first line's column nor what follows its
  // last line changes them. One that fits on such a line goes there inside
  // parentheses, as a `{{ }}` goes inside its braces.
  const std::string binding_where_it_stands = binding.text;
  const uint64_t width = budget_after(place.line) + 2;
  const bool loop = is_loop_clause(tag, attr);
  if (loop) {
    // A clause `target in iterable` whose iterable parentheses leave as it
    // is: its iterable laid out as any other value, after its target.
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* one_line,
                        value_layout_within(tag, attr, inner, kOneLineWidth, newline, content, binding));
    if (one_line != nullptr && !has_line_break(one_line->text)) {
      const std::string_view clause = one_line->text;
      if (const std::optional<ClauseIterable> parts = parenthesizable_iterable(clause)) {
        const std::string items(trim_white_space(span_text(clause, parts->iterable)));
        const auto iterable_within = [&](uint64_t within) {
          return content.get(ContentCache::Path::Expression, items, within, newline,
                             [&] { return relayout_python_expression(items, within, newline); });
        };
        TF_ASSIGN_OR_RETURN(const ContentCache::Layout* iterable, iterable_within(width));
        TF_ASSIGN_OR_RETURN(
            std::optional<std::string> text,
            broken_value_text(*iterable ? &**iterable : nullptr, place.line, width, newline, place.lead,
                              [&]() -> FormatResult<const TextWithStringLines*> {
                                TF_ASSIGN_OR_RETURN(const ContentCache::Layout* deeper, iterable_within(width - 2));
                                return *deeper ? &**deeper : nullptr;
                              }));
        if (text) {
          std::string split = std::string(trim_white_space(clause.substr(0, parts->in_end))) + " " + *text;
          if (quoting_holds(split, attr.quote_char) && same_clause(inner, split)) {
            return std::optional<std::string>(std::move(split));
          }
        }
      }
    }
  }
  TF_ASSIGN_OR_RETURN(const TextWithStringLines* broken,
                      value_layout_within(tag, attr, inner, width, newline, content, binding));
  if (broken == nullptr) return std::optional<std::string>();
  if (has_line_break(broken->text)) {
    return std::optional<std::string>(reindent_lines(*broken, place.line, newline, place.lead));
  }
  // Any other loop clause that fits on one line there stays one line.
  if (loop) return std::optional<std::string>(broken->text);
  if (is_data_binding(tag, attr)) {
    // A data binding keeps its broken form, one field per line wherever it
    // stands.
    binding.text = binding_where_it_stands;
    return std::optional<std::string>(reindent_lines(binding, place.line, newline, place.lead));
  }
  TF_ASSIGN_OR_RETURN(std::optional<std::string> text,
                      broken_value_text(broken, place.line, width, newline, place.lead, [&] {
                        return value_layout_within(tag, attr, inner, width - 2, newline, content, binding);
                      }));
  if (text && !quoting_holds(*text, attr.quote_char)) return std::optional<std::string>(broken->text);
  return text;
}

FormatStatus tag_content_edits(const tp::HtmlStartTag& tag, uint64_t base, uint64_t column, PlanState& state,
                              std::vector<SourceEdit>& out, std::string_view lead) {
  for (const tp::HtmlAttr& attr : tag.attrs) {
    if (!attr.inner_value) continue;
    const uint64_t start = attr.inner_value->start_index() + base;
    const uint64_t end = attr.inner_value->end_index() + base;
    if (state.ranges.overlaps(start, end)) continue;
    // On a line of its own at column + 2: its key, "=" and the opening
    // quote before it, the closing quote after it.
    const ValuePlace place{column + 4 + count_characters(attr.key.content), 1, column + 2, lead};
    TF_ASSIGN_OR_RETURN(std::optional<std::string> text,
                        placed_attribute_value_text(tag, attr, attr.inner_value->content, place, state.newline,
                                                    state.content));
    if (!text) continue;
    SourceEdit edit{std::move(*text), start, end};
    TF_RETURN_IF_ERROR(count_content_growth(state, edit));
    out.push_back(std::move(edit));
  }
  return format_ok();
}

}  // namespace zarvo::template_formatter
