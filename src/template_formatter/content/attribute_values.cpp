// The Python-valued attributes of a start tag: `c-for` loop clauses (laid
// out as the body of a generator expression and cut back out), `<c-fill>`
// data bindings (rebuilt from their fields), and expression attributes and
// `#c-key` (through `format_python_expression`). A new value that the
// attribute's quoting cannot hold is dropped; the attribute keeps its text.
#include <algorithm>

#include "python_ast/comparable.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_parser/cursor.hpp"
#include "python_parser/lexer.hpp"
#include "python_parser/token_kind.hpp"
#include "template_formatter/content/attribute_value_layout.hpp"
#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/content/python_expression.hpp"
#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/tag_layout_edits.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace pp = vesk::python_parser;
namespace pf = vesk::python_formatter;
namespace {

// A loop clause's lines counted from the line its `for` stands on at
// `depth` in its generator: up to `depth` leading blanks taken off each
// line after the first, and a line at that depth other than a closing
// bracket (a further `for` or `if` clause, a comment) put two deeper, as
// it goes on the clause's first line. The lines that start inside a string
// literal (offsets in `text`, whose lines end in "\n") are left alone;
// their new offsets come with the text.
TextWithStringLines clause_lines(std::string_view text, std::span<const uint64_t> string_lines, size_t depth) {
  TextWithStringLines out;
  out.text.reserve(text.size());
  size_t start = 0;
  while (true) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (start != 0) {
      const bool in_string = std::binary_search(string_lines.begin(), string_lines.end(), start);
      if (in_string) {
        out.string_lines.push_back(out.text.size());
      } else {
        size_t blanks = 0;
        while (blanks < depth && start + blanks < end && text[start + blanks] == ' ') ++blanks;
        start += blanks;
        if (blanks == depth && start < end && text[start] != ' ' && text[start] != ')' && text[start] != ']' &&
            text[start] != '}') {
          out.text += "  ";
        }
      }
    }
    out.text.append(text.substr(start, end - start));
    if (end == text.size()) break;
    out.text += '\n';
    start = end + 1;
  }
  return out;
}

// "(None for " clause newline ")": a canonical clause without blanks
// around it is printed as written when "x((None for " clause "))" fits.
bool is_canonical_clause(std::string_view clause, const std::string& wrapper, const pp::PythonTokens& written_tokens,
                         uint64_t budget) {
  const size_t n = written_tokens.size();
  using K = pp::PythonTokenKind;
  return clause.size() + 15 <= budget + 2 && n >= 7 && written_tokens[2].kind == K::For &&
         written_tokens[n - 3].kind == K::NonLogicalNewline && written_tokens[n - 2].kind == K::Rpar &&
         written_tokens[3].range.start().to_size() == 10 &&
         written_tokens[n - 4].range.end().to_size() == 10 + clause.size() &&
         is_canonical_line(wrapper, std::span<const pp::PythonToken>(written_tokens).subspan(3, n - 6), true);
}

// The loop-clause path over a parsed wrapper without a suppression comment.
FormatResult<std::optional<TextWithStringLines>> lay_out_loop_clause(std::string_view clause, const std::string& wrapper,
                                                                     const pp::ParseResult& parsed, uint64_t budget,
                                                                     std::string_view newline, bool shortcut) {
  const pp::PythonTokens& written_tokens = parsed.value().tokens;
  if (shortcut && is_canonical_clause(clause, wrapper, written_tokens, budget)) {
    return std::optional<TextWithStringLines>(TextWithStringLines{std::string(clause), {}});
  }
  std::optional<pp::PythonTokens> formatted_tokens;
  TF_ASSIGN_OR_RETURN(TextWithStringLines formatted_wrapper,
                      format_parsed_expression(wrapper, parsed.value(), budget, newline, &formatted_tokens,
                                               kLoopWrapperReadUnits));
  if (formatted_wrapper.stays) return std::optional<TextWithStringLines>();
  const std::string& formatted = formatted_wrapper.text;
  // The formatted wrapper's tokens: from the proof, or, for a wrapper that
  // came back as written, from its own parse.
  if (!formatted_tokens && formatted != wrapper) {
    pp::ParseResult reparsed = pp::parse_python_expression(formatted);
    if (!reparsed.ok()) {
      return wrapped_invariant_error("Python expression provider returned an invalid c-for wrapper: ",
                                     reparsed.error().display());
    }
    formatted_tokens = std::move(reparsed.value().tokens);
  }
  const pp::PythonTokens& tokens = formatted_tokens ? *formatted_tokens : parsed.value().tokens;
  auto for_token = std::find_if(tokens.begin(), tokens.end(),
                                [](const pp::PythonToken& token) { return token.kind == pp::PythonTokenKind::For; });
  if (for_token == tokens.end()) return invariant_error("Python provider removed the c-for keyword");
  auto close = std::find_if(tokens.rbegin(), tokens.rend(),
                            [](const pp::PythonToken& token) { return token.kind == pp::PythonTokenKind::Rpar; });
  if (close == tokens.rend()) return invariant_error("Python provider removed the c-for close");
  const size_t start = for_token->range.end().to_size();
  const size_t end = close->range.start().to_size();
  if (!well_formed_span(formatted, start, end)) {
    return invariant_error("Python provider returned invalid c-for token ranges");
  }
  const std::string_view inner_view = trim_white_space(std::string_view(formatted).substr(start, end - start));
  // The clause's string lines, from the tokens of the formatted wrapper.
  const uint64_t inner_start = static_cast<uint64_t>(inner_view.data() - formatted.data());
  std::vector<uint64_t> string_lines;
  for (uint64_t line : string_line_starts(formatted, tokens)) {
    if (line > inner_start && line - inner_start < inner_view.size()) string_lines.push_back(line - inner_start);
  }
  // Its lines as an expression's: its inner lines two deeper than its
  // first, its closing brackets at it.
  const size_t for_line = std::string_view(formatted).rfind('\n', for_token->range.start().to_size());
  const size_t line_start = for_line == std::string_view::npos ? 0 : for_line + 1;
  const size_t depth = std::min(formatted.find_first_not_of(' ', line_start), formatted.size()) - line_start;
  TextWithStringLines lines = clause_lines(inner_view, string_lines, depth);
  const std::string inner = std::move(lines.text);
  string_lines = std::move(lines.string_lines);
  // The clause in its wrapper means the same, with the same comments; a
  // rewrapped clause that is the wrapper as written is its own proof.
  const std::string rewrap = "(None for " + inner + "\n)";
  if (rewrap == wrapper) return std::optional<TextWithStringLines>(TextWithStringLines{inner, std::move(string_lines)});
  // A rewrapped clause with the wrapper's tokens has its tree.
  std::optional<pp::PythonTokens> rewrap_tokens = tokens_if_same(wrapper, parsed.value().tokens, rewrap);
  if (!rewrap_tokens) {
    pp::ParseResult rewrapped = pp::parse_python_expression(rewrap);
    if (!rewrapped.ok()) {
      return wrapped_invariant_error("Python expression provider returned an invalid c-for clause: ",
                                     rewrapped.error().display());
    }
    if (!vesk::python_ast::ComparableExpr::eq(
            vesk::python_ast::ComparableExpr::from_expr_by_value(*parsed.value().expression()->body),
            vesk::python_ast::ComparableExpr::from_expr_by_value(*rewrapped.value().expression()->body))) {
      return invariant_error("Python expression provider changed the c-for syntax tree");
    }
    rewrap_tokens = std::move(rewrapped.value().tokens);
  }
  // A layout that moves a comment is not taken: the clause keeps its text.
  if (collect_expression_comments(wrapper, parsed.value().tokens) != collect_expression_comments(rewrap, *rewrap_tokens)) {
    return std::optional<TextWithStringLines>();
  }
  return std::optional<TextWithStringLines>(TextWithStringLines{inner, std::move(string_lines)});
}

}  // namespace

FormatResult<std::optional<TextWithStringLines>> format_loop_clause(std::string_view clause, uint64_t budget,
                                                                    std::string_view newline, bool shortcut,
                                                                    bool accepted) {
  // A clause that the template parser accepted (in the same wrapper, with
  // "\n") parses here too when it is one canonical line; its tokens alone
  // decide that it stays as written. A plain clause is read without the
  // lexer or the wrapper: in the wrapper its tokens are its own, moved by
  // the 10 bytes of "(None for ".
  const bool short_enough = accepted && shortcut && clause.size() + 15 <= budget + 2;
  PlainLine plain;
  const bool plain_clause = short_enough && lex_plain_line(clause, plain);
  if (plain_clause && plain.size > 0 && plain.tokens[0].range.start().to_size() == 0 &&
      plain.tokens[plain.size - 1].range.end().to_size() == clause.size() &&
      is_canonical_line(clause, plain.view(), true)) {
    return std::optional<TextWithStringLines>(TextWithStringLines{std::string(clause), {}});
  }
  const std::string wrapper = "(None for " + std::string(clause) + std::string(newline) + ")";
  if (short_enough && !plain_clause) {
    const pp::LexedSource lexed = pp::lex_source(wrapper, pp::Mode::Expression);
    if (lexed.errors.empty() && is_canonical_clause(clause, wrapper, lexed.tokens, budget)) {
      return std::optional<TextWithStringLines>(TextWithStringLines{std::string(clause), {}});
    }
  }
  pp::ParseResult parsed = pp::parse_python_expression(wrapper);
  if (parsed.ok() && has_format_pragma(wrapper, parsed.value().tokens)) return std::optional<TextWithStringLines>();
  if (!parsed.ok()) {
    return wrapped_invariant_error("Zarvo accepted a c-for clause that the formatter provider rejected: ",
                                   parsed.error().display());
  }
  return lay_out_loop_clause(clause, wrapper, parsed, budget, newline, shortcut);
}

namespace {

std::string format_data_binding(const tp::FillDataPattern& pattern, uint64_t budget) {
  if (pattern.whole) return pattern.whole->content;
  std::vector<std::string> fields;
  for (const tp::FillDataField& field : pattern.fields) {
    fields.push_back(field.source.content == field.target.content ? field.source.content.str()
                                                                  : field.source.content + " as " + field.target.content);
  }
  if (pattern.rest) fields.push_back("**" + pattern.rest->content);
  std::string one_line = "{";
  for (size_t i = 0; i < fields.size(); ++i) one_line += (i > 0 ? ", " : "") + fields[i];
  one_line += "}";
  if (count_characters(one_line) <= budget) return one_line;
  std::string broken = "{\n";
  for (const std::string& field : fields) broken += "  " + field + ",\n";
  return broken + "}";
}

bool named(std::string_view name, std::string_view lower) { return ascii_equals_ignoring_case(name, lower); }

}  // namespace

// Whether the attribute's quoting can hold `value`.
bool quoting_holds(std::string_view value, const std::optional<char32_t>& quote) {
  if (!quote) {
    if (value.find_first_of("/=>") != std::string_view::npos) return false;
    size_t i = 0;
    while (i < value.size()) {
      const vesk::python_parser::DecodedChar decoded = vesk::python_parser::decode_utf8(value, i);
      if (pf::is_unicode_white_space(decoded.code_point)) return false;
      i += std::max<size_t>(decoded.length, 1);
    }
    return true;
  }
  if (*quote > 0xFF) return true;  // no byte is that character
  // Each byte equal to the quote, found by a search.
  const char quote_byte = static_cast<char>(static_cast<unsigned char>(*quote));
  for (size_t i = value.find(quote_byte); i != std::string_view::npos; i = value.find(quote_byte, i + 1)) {
    size_t backslashes = 0;
    while (backslashes < i && value[i - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return false;
  }
  return true;
}

// Every line after the first at `lines_at` more columns, except the lines
// that start inside a string literal (offsets in `value`, whose lines end
// in "\n").
std::string reindent_lines(const TextWithStringLines& value, uint64_t lines_at, std::string_view newline,
                           std::string_view lead) {
  const std::string_view normalized = value.text;
  std::string out;
  // One line, the rule: written out as it is.
  if (normalized.find('\n') == std::string_view::npos) return std::string(normalized);
  size_t start = 0;
  bool first = true;
  while (start < normalized.size() || first) {
    size_t end = normalized.find('\n', start);
    if (end == std::string_view::npos) end = normalized.size();
    if (!first) {
      out += newline;
      if (!std::binary_search(value.string_lines.begin(), value.string_lines.end(), start)) append_indentation(out, lines_at, lead);
    }
    out += normalized.substr(start, end - start);
    first = false;
    start = end + 1;
    if (end == normalized.size()) break;
  }
  return out;
}

bool is_loop_clause(const tp::HtmlStartTag& tag, const tp::HtmlAttr& attr) {
  const std::string_view key = attr.key.content;
  return named(key, "c-for") || (named(tag.name.content, "c-for") && named(key, "each"));
}

bool is_data_binding(const tp::HtmlStartTag& tag, const tp::HtmlAttr& attr) {
  return named(tag.name.content, "c-fill") && named(attr.key.content, "data");
}

// The layout of a Python-valued attribute's value within `budget`
// characters; null where it stays as written.
FormatResult<const TextWithStringLines*> value_layout_within(const tp::HtmlStartTag& tag, const tp::HtmlAttr& attr,
                                                             std::string_view inner, uint64_t budget,
                                                             std::string_view newline, ContentCache& content,
                                                             TextWithStringLines& binding) {
  const std::string_view key = attr.key.content;
  // The layout, read in place from the run's cache (a data binding is
  // made here).
  const TextWithStringLines* value = nullptr;
  if (named(key, "c-for") || (named(tag.name.content, "c-for") && named(key, "each"))) {
    const auto clause_within = [&](uint64_t width) {
      return content.get(ContentCache::Path::LoopClause, inner, width, newline,
                         [&] { return format_loop_clause(inner, width, newline, true, true); });
    };
    // The formatter reads the clause in a generator, where it follows
    // "for " on a line of its own, four columns further than an
    // expression's first line; its inner lines stand where an expression's
    // do. With those columns given back, a clause is one line where an
    // expression of its width is, and broken within an expression's width.
    TF_ASSIGN_OR_RETURN(const ContentCache::Layout* one_line, clause_within(budget + 4));
    if (*one_line && !has_line_break((*one_line)->text)) {
      value = &**one_line;
    } else {
      TF_ASSIGN_OR_RETURN(const ContentCache::Layout* clause, clause_within(budget));
      if (!*clause) return nullptr;
      value = &**clause;
    }
  } else if (named(tag.name.content, "c-fill") && named(key, "data")) {
    if (!attr.fill_data_pattern) return nullptr;
    binding.text = format_data_binding(*attr.fill_data_pattern, budget);
    value = &binding;
  } else if (attr.kind == tp::HtmlAttrKind::Expression || named(key, "#c-key")) {
    TF_ASSIGN_OR_RETURN(const ContentCache::Layout* laid_out,
                        content.get(ContentCache::Path::Expression, inner, budget, newline,
                                    [&] { return relayout_accepted_expression(inner, budget, newline); }));
    if (!*laid_out) return nullptr;
    value = &**laid_out;
  } else {
    return nullptr;
  }
  if (!quoting_holds(value->text, attr.quote_char)) return nullptr;
  return value;
}

uint64_t budget_after(uint64_t used) { return used <= kLineWidth ? kLineWidth - used : 0; }

bool is_dotted_name(std::string_view value, uint64_t& blanks) {
  blanks = 0;
  size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) {
      ++at;
      ++blanks;
    }
  };
  const auto name = [&] {
    const auto is_start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (at == value.size() || !is_start(value[at])) return false;
    while (at < value.size() && (is_start(value[at]) || (value[at] >= '0' && value[at] <= '9'))) ++at;
    return true;
  };
  skip_blanks();
  if (!name()) return false;
  while (true) {
    skip_blanks();
    if (at == value.size()) return true;
    if (value[at] != '.') return false;
    ++at;
    skip_blanks();
    if (!name()) return false;
  }
}

bool is_python_valued(const tp::HtmlStartTag& tag, const tp::HtmlAttr& attr) {
  const std::string_view key = attr.key.content;
  if (named(key, "c-for") || (named(tag.name.content, "c-for") && named(key, "each"))) return true;
  if (named(tag.name.content, "c-fill") && named(key, "data")) return attr.fill_data_pattern.has_value();
  return attr.kind == tp::HtmlAttrKind::Expression || named(key, "#c-key");
}

}  // namespace zarvo::template_formatter
