// Where a Python-valued attribute's value goes: one line where it fits
// where it stands; broken, laid out for the lines it then has (its inner
// lines at the line's indentation + 2, its closing bracket at it), or on a
// line of its own inside parentheses where it fits there; a loop clause's
// iterable as any other value after its target (where a piece stands:
// layout/line_layout.hpp).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "python_ast/comparable.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_parser/lexer.hpp"
#include "python_parser/python_parse.hpp"
#include "python_parser/token_kind.hpp"
#include "template_formatter/content/attribute_value_layout.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/tag_layout_edits.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace pp = vesk::python_parser;
namespace pf = vesk::python_formatter;
namespace {

// A width in which a value of a template's attribute is laid out on one
// line.
constexpr uint64_t kOneLineWidth = 4096;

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

// How a value's lines stand once written: its first line at `column`,
// every further line `line` columns in (a line inside a string literal as
// it is), and `rest` characters after its last line.
struct LinesFit {
  bool first = true;
  bool last = true;
  // How far the widest line between the first and the last passes the
  // width.
  uint64_t inner_excess = 0;
  bool all() const { return first && last && inner_excess == 0; }
};

LinesFit measure_lines(const TextWithStringLines& value, uint64_t column, uint64_t line, uint64_t rest) {
  LinesFit fit;
  const std::string_view text = value.text;
  size_t start = 0;
  while (true) {
    const size_t found = text.find('\n', start);
    const bool last = found == std::string_view::npos;
    const size_t end = last ? text.size() : found;
    const bool first = start == 0;
    const bool in_string = !first && std::binary_search(value.string_lines.begin(), value.string_lines.end(), start);
    // A line inside a string literal is never moved, so no layout changes
    // its width.
    if (!in_string) {
      const uint64_t right = (first ? column : line) + count_characters(text.substr(start, end - start)) +
                             (last ? rest : 0);
      if (right > kLineWidth) {
        if (first) {
          fit.first = false;
        } else if (last) {
          fit.last = false;
        } else {
          fit.inner_excess = std::max(fit.inner_excess, right - kLineWidth);
        }
      }
    }
    if (last) break;
    start = end + 1;
  }
  return fit;
}

// The value on lines of its own inside parentheses: "(", its lines two
// deeper, ")" (the lines inside a string literal as they are).
TextWithStringLines parenthesized(const TextWithStringLines& value) {
  TextWithStringLines out;
  out.text.reserve(value.text.size() + 16);
  out.text += "(\n";
  const std::string_view text = value.text;
  size_t start = 0;
  while (true) {
    const size_t found = text.find('\n', start);
    const size_t end = found == std::string_view::npos ? text.size() : found;
    if (start != 0 && std::binary_search(value.string_lines.begin(), value.string_lines.end(), start)) {
      out.string_lines.push_back(out.text.size());
    } else {
      out.text += "  ";
    }
    out.text.append(text.substr(start, end - start));
    if (found == std::string_view::npos) break;
    out.text += '\n';
    start = end + 1;
  }
  out.text += "\n)";
  return out;
}

bool starts_parenthesized(std::string_view text) { return text.starts_with("(\n") && text.ends_with("\n)"); }

// Whether a one-line value is a generator in its own parentheses.
bool is_parenthesized_generator(std::string_view text) {
  if (!text.starts_with('(') || !text.ends_with(')')) return false;
  const pp::ParseResult parsed = pp::parse_python_expression(text);
  if (!parsed.ok()) return false;
  const auto* generator = parsed.value().expression()->body->as<vesk::python_ast::ExprGenerator>();
  return generator != nullptr && generator->parenthesized;
}

// A broken value (lines "\n", its further lines relative to the line it
// starts on) that stands at `place` with its first line at `column`: laid
// out by `layout_at(width)` (null where it stays as written) within the
// width of its inner lines, which stand two deeper than the line; one that
// fits on a line of its own there goes inside parentheses, and so does one
// whose first line, or whose last line with what follows it, does not fit
// where it stands while its lines inside parentheses do. None where a
// layout keeps the value as written.
template <class LayoutAt>
FormatResult<std::optional<TextWithStringLines>> broken_value_lines(LayoutAt layout_at, const ValuePlace& place,
                                                                    uint64_t column) {
  using Lines = std::optional<TextWithStringLines>;
  const uint64_t width = budget_after(place.line) + 2;
  // The layout within `within` for lines that start `line` in: narrowed
  // once more where an inner line still passes the width (the formatter
  // keeps the parentheses of a value that reads only inside them, and
  // lays its lines out two deeper than it was told).
  const auto inner_lines_within = [&](uint64_t within, uint64_t line,
                                      uint64_t first_column) -> FormatResult<const TextWithStringLines*> {
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* laid_out, layout_at(within));
    for (int narrowed = 0; narrowed < 3 && laid_out != nullptr && has_line_break(laid_out->text); ++narrowed) {
      const uint64_t excess = measure_lines(*laid_out, first_column, line, 0).inner_excess;
      if (excess == 0 || excess + 4 >= within) break;
      within -= excess;
      TF_ASSIGN_OR_RETURN(const TextWithStringLines* narrower, layout_at(within));
      if (narrower == nullptr || !has_line_break(narrower->text)) break;
      laid_out = narrower;
    }
    return laid_out;
  };
  TF_ASSIGN_OR_RETURN(const TextWithStringLines* laid_out, inner_lines_within(width, place.line, column));
  if (laid_out == nullptr) return Lines();
  if (has_line_break(laid_out->text)) {
    if (measure_lines(*laid_out, column, place.line, place.rest).all()) return Lines(*laid_out);
    // Its first line, or its last with what follows, does not fit where
    // it stands: on lines of its own inside parentheses, where they fit.
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* inside, inner_lines_within(width - 2, place.line + 2, 0));
    if (inside != nullptr) {
      TextWithStringLines candidate = starts_parenthesized(inside->text) ? *inside : parenthesized(*inside);
      if (measure_lines(candidate, column, place.line, place.rest).all()) return Lines(std::move(candidate));
    }
    return Lines(*laid_out);
  }
  if (count_characters(laid_out->text) + 4 > width) {
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* deeper, layout_at(width - 2));
    if (deeper == nullptr) return Lines();
    if (has_line_break(deeper->text)) return Lines(*deeper);
    laid_out = deeper;
  }
  if (laid_out->text.empty()) return Lines(*laid_out);
  if (is_parenthesized_generator(laid_out->text)) {
    // A generator's own parentheses are its pair: it breaks as a
    // comprehension breaks (laid out where its one line no longer fits)
    // rather than going inside a second pair.
    const uint64_t within = std::min<uint64_t>(width, count_characters(laid_out->text) + 1);
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* broken, layout_at(within));
    if (broken != nullptr && starts_parenthesized(broken->text) &&
        measure_lines(*broken, column, place.line, place.rest).all()) {
      return Lines(*broken);
    }
  }
  return Lines(parenthesized(*laid_out));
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
  // One line where it fits where it stands.
  const bool one_line = !has_line_break(where_it_stands->text);
  if (one_line && place.column + count_characters(where_it_stands->text) + place.rest <= kLineWidth) {
    return std::optional<std::string>(where_it_stands->text);
  }
  // Broken: laid out for the lines it then has, its inner lines at the
  // line's indentation + 2 and its closing bracket at that indentation.
  // The formatter's lines inside an expression stand two levels into its
  // wrapper, so a width two more than the line leaves takes them to the
  // end of the line: neither its first line's column nor what follows its
  // last line changes them. One that fits on such a line goes there inside
  // parentheses, as a `{{ }}` goes inside its braces. A value too long for
  // its line that nothing in it can break (one line where it stands) is
  // broken only where that brings every line within the width.
  const std::string one_line_text = one_line ? where_it_stands->text : std::string();
  const auto written = [&](const TextWithStringLines& lines) -> std::optional<std::string> {
    if (one_line && !measure_lines(lines, place.column, place.line, place.rest).all()) return one_line_text;
    return reindent_lines(lines, place.line, newline, place.lead);
  };
  const std::string binding_where_it_stands = binding.text;
  const uint64_t width = budget_after(place.line) + 2;
  const bool loop = is_loop_clause(tag, attr);
  if (loop) {
    // A clause `target in iterable` whose iterable parentheses leave as it
    // is: its iterable laid out as any other value, after its target.
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* one_line_clause,
                        value_layout_within(tag, attr, inner, kOneLineWidth, newline, content, binding));
    if (one_line_clause != nullptr && !has_line_break(one_line_clause->text)) {
      const std::string_view clause = one_line_clause->text;
      if (const std::optional<ClauseIterable> parts = parenthesizable_iterable(clause)) {
        const std::string items(trim_white_space(span_text(clause, parts->iterable)));
        const std::string target = std::string(trim_white_space(clause.substr(0, parts->in_end))) + " ";
        const auto iterable_within = [&](uint64_t within) -> FormatResult<const TextWithStringLines*> {
          TF_ASSIGN_OR_RETURN(const ContentCache::Layout* laid_out,
                              content.get(ContentCache::Path::Expression, items, within, newline,
                                          [&] { return relayout_python_expression(items, within, newline); }));
          return *laid_out ? &**laid_out : nullptr;
        };
        TF_ASSIGN_OR_RETURN(std::optional<TextWithStringLines> lines,
                            broken_value_lines(iterable_within, place, place.column + count_characters(target)));
        if (lines) {
          lines->text.insert(0, target);
          for (uint64_t& line : lines->string_lines) line += target.size();
          std::optional<std::string> split = written(*lines);
          if (split && quoting_holds(*split, attr.quote_char) && same_clause(inner, *split)) return split;
        }
      }
    }
    // Any other loop clause: laid out as a whole for its inner lines; one
    // that fits on one line there stays one line.
    const auto clause_within = [&](uint64_t within) {
      return value_layout_within(tag, attr, inner, within, newline, content, binding);
    };
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* broken, clause_within(width));
    if (broken == nullptr) return std::optional<std::string>();
    if (!has_line_break(broken->text)) return std::optional<std::string>(broken->text);
    uint64_t within = width;
    for (int narrowed = 0; narrowed < 3; ++narrowed) {
      const uint64_t excess = measure_lines(*broken, place.column, place.line, 0).inner_excess;
      if (excess == 0 || excess + 4 >= within) break;
      within -= excess;
      TF_ASSIGN_OR_RETURN(const TextWithStringLines* narrower, clause_within(within));
      if (narrower == nullptr || !has_line_break(narrower->text)) break;
      broken = narrower;
    }
    return written(*broken);
  }
  if (is_data_binding(tag, attr)) {
    // A data binding keeps its broken form, one field per line wherever it
    // stands.
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* broken,
                        value_layout_within(tag, attr, inner, width, newline, content, binding));
    if (broken == nullptr) return std::optional<std::string>();
    if (has_line_break(broken->text)) {
      return std::optional<std::string>(reindent_lines(*broken, place.line, newline, place.lead));
    }
    binding.text = binding_where_it_stands;
    return std::optional<std::string>(reindent_lines(binding, place.line, newline, place.lead));
  }
  const auto value_within = [&](uint64_t within) {
    return value_layout_within(tag, attr, inner, within, newline, content, binding);
  };
  TF_ASSIGN_OR_RETURN(std::optional<TextWithStringLines> lines, broken_value_lines(value_within, place, place.column));
  if (!lines) return std::optional<std::string>();
  std::optional<std::string> text = written(*lines);
  if (text && !quoting_holds(*text, attr.quote_char)) {
    if (one_line) return std::optional<std::string>(one_line_text);
    TF_ASSIGN_OR_RETURN(const TextWithStringLines* broken, value_within(width));
    if (broken == nullptr) return std::optional<std::string>();
    return std::optional<std::string>(broken->text);
  }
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
