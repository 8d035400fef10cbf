// libFuzzer target holding the verified formatting to its step-by-step
// reference: for every input that is valid UTF-8 and parses,
// `format_and_verify` (which answers the reproduction, the output's parse
// and plan and the run over the output from its own run) and
// `format_and_verify_reference` (three runs of the pass loop, a fresh parse
// and plan of the output) must give the same text, or errors of the same
// code and message.
//
// Besides libFuzzer's byte mutations, a mutator of its own makes the untidy
// templates users write: blanks, line breaks, tags, comments and
// expressions inserted beside a tag or anywhere, the line breaks between
// block siblings removed, and long inline lines of texts and expressions
// or of inline tags.
//
// The layout never depends on where the input put things: a copy of the
// input with blanks inserted between the tokens of its Python (expressions
// and Python-valued attributes that are laid out, in the document and in
// templates nested in attribute values; in a nested template, the blanks
// between tokens beside an operator or bracket may be taken out instead,
// so that a nested template is written tighter than it prints), line
// breaks between the attributes of its laid-out start tags and blanks and
// line breaks in the gaps that the layout replaces with a line break must
// format to the same text.
//
// A piece is laid out for where it stands in the output: a copy with text
// inserted into one of its texts (which moves what follows on that line)
// must give every laid-out Python value and nested template, whose line
// has the same indentation and which begins with the same first line in
// both outputs, the same further lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python_parser/lexer.hpp"
#include "python_parser/token_kind.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/format_and_verify.hpp"
#include "template_formatter/format_and_verify_reference.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_pieces.hpp"
#include "template_parser/builder/parse_template.hpp"
#include "vesk/python_literal/printable.hpp"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

namespace tf = zarvo::template_formatter;

void check(bool condition) {
  if (!condition) std::abort();
}

// The text, or the error's code and message.
std::string outcome(const tf::FormatResult<std::string>& result) {
  if (result.ok()) return "ok\n" + result.value();
  return std::string(tf::format_error_code(result.error().kind)) + "\n" + result.error().message;
}

constexpr std::string_view kPieces[] = {
    " ", "  ", "\t", "\n", "\r\n", "\r", "\n    ", "\n\n",
    "<b>x</b>", "<p>y</p>", "<br>", "<span class=\"k\">s</span>", "<div></div>", "<div id=\"r\">\n</div>", "<p f=\"\n\"></p>",
    "<i  c-if=\"a\" >i</i>", "<pre>{{ a }}</pre>", "<textarea>{{b\n}}</textarea>", "<style>{{ f(x,y) }}</style>",
    "<c-if cond=\"f(a,b)\">t</c-if>", "<c-for each=\"x in xs\"><li>{{ x }}</li></c-for>", "<span c-t=\"''+x\n\"></span>",
    "{# c #}", "<!-- h -->", "{# fmt: skip #}", "{# fmt: off #}<b   >x</b>{# fmt: on #}",
    "{{ a }}", "{{ f(x, y) }}", "{{a+b}}", "{{ rows[0].total }}", "{{b\n}}", "{{ {'k': [1, 2]}['k'] }}",
    "{{ a.b.c(d, e=1) }}", "{{ x # note\n}}",
    "<c-if cond=\"a\"><b c-title=\"f(argument_one, argument_two, argument_three)\">x</b></c-if>",
    "<c-for each=\"x in xs\"><a id = \"i0\">{{ g(x, y) }}</a><i c-for=\"y in f(x, z)\">{{ y }}</i></c-for>",
    "<c-card c-label=\"<div><p class='k' c-title='f(a, b)'>{{ x }}</p></div>\"></c-card>",
    "<c-card c-label=\"<c-card c-label='<ul><li>{{ g(a) }}</li></ul>'></c-card>\"></c-card>",
    "<b c-title=\"[alpha_value, compute(beta_value, gamma_value), {'k': delta_value}]\">x</b>",
};

// Mostly beside a tag, where an insertion keeps the template whole.
size_t place(std::minstd_rand& random, std::string_view text) {
  const size_t at = random() % (text.size() + 1);
  if (random() % 4 == 0) return at;
  const size_t near = text.find(random() % 2 ? '<' : '>', at);
  if (near == std::string_view::npos) return at;
  return near + (text[near] == '>');
}

std::string long_line(std::minstd_rand& random) {
  const unsigned n = 3 + random() % 11;
  std::string out;
  const bool paragraph = random() % 2;
  if (paragraph) out += "<p>";
  for (unsigned i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    out += paragraph ? "text {{ f(a" + k + ", b) }} " : "<span class=\"c" + k + "\">{{ x.y" + k + " }}</span> ";
  }
  if (paragraph) out += "</p>";
  return out;
}

// Some line breaks, with the blanks after them, removed.
std::string join_lines(std::minstd_rand& random, std::string_view text) {
  std::string out;
  const unsigned keep = random() % 80;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\n' && text[i] != '\r') {
      out += text[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r')) {
      ++end;
    }
    if (random() % 100 < keep) out.append(text.substr(i, end - i));
    i = end;
  }
  return out;
}

namespace tp = zarvo::template_parser;
namespace pp = vesk::python_parser;
namespace tv = template_verify;

// What the formatter keeps as written: protected ranges and verbatim bodies.
std::vector<tv::Span> kept_spans(const tf::FormatPlan& plan) {
  std::vector<tv::Span> kept;
  for (const auto& range : plan.protected_ranges) kept.push_back({range.start, range.end});
  for (const auto& body : plan.verbatim_bodies) kept.push_back({body.start, body.end});
  return kept;
}

// Whether the blanks between two tokens may go without changing what the
// tokens read as: one of them is an operator or a bracket (not a brace, as
// "}}" ends an expression, nor a dot after a number).
bool tight_between(const pp::PythonToken& left, const pp::PythonToken& right) {
  using K = pp::PythonTokenKind;
  const auto word = [](K kind) {
    return kind == K::Name || kind == K::Int || kind == K::Float || kind == K::Complex || kind == K::String ||
           kind == K::FStringStart || kind == K::FStringMiddle || kind == K::FStringEnd ||
           kind == K::TStringStart || kind == K::TStringMiddle || kind == K::TStringEnd || pp::is_keyword(kind);
  };
  const auto brace = [](K kind) { return kind == K::Lbrace || kind == K::Rbrace; };
  const auto line = [](K kind) {
    return kind == K::Comment || kind == K::NonLogicalNewline || kind == K::Newline || kind == K::EndOfFile;
  };
  if (line(left.kind) || line(right.kind) || brace(left.kind) || brace(right.kind)) return false;
  if (right.kind == K::Dot && (left.kind == K::Int || left.kind == K::Float)) return false;
  return !(word(left.kind) && word(right.kind));
}

// The span of the nested template that holds `span`, if any.
bool in_nested_template(const tv::TemplatePieces& pieces, tv::Span span) {
  for (const tv::Piece& piece : pieces.pieces()) {
    if (piece.kind == tv::PieceKind::NestedTemplate && piece.span.start <= span.start && span.end <= piece.span.end) {
      return true;
    }
  }
  return false;
}

// The copy: blanks before the tokens of each laid-out Python value (not
// inside f- or t-strings) and at its end, or, for a value in a nested
// template, the blanks beside its operators and brackets and at its ends
// taken out; line breaks between the items of each laid-out start tag, in
// the document and in its nested templates, and blanks and line breaks in
// the gaps that become a line break (not before an end tag, where blanks
// may be a body, nor at the document's end), away from protected ranges
// and verbatim bodies.
std::string spread_out(std::string_view text, const tv::TemplatePieces& pieces, const tf::FormatPlan& plan,
                       std::minstd_rand& random) {
  const std::vector<tv::Span> kept = kept_spans(plan);
  // Each edit replaces [first, first + removed) by its text.
  struct Edit {
    uint64_t first = 0;
    uint64_t removed = 0;
    std::string text;
  };
  std::vector<Edit> inserts;
  constexpr std::string_view kBlanks[] = {" ", "  ", "                                        "};
  // Line breaks in the document's own line ending, which its first one
  // decides.
  const std::string newline(tf::document_newline(text));
  const std::string breaks[] = {newline, newline + "  ", newline + newline + "    "};
  for (const tv::Piece& value : pieces.pieces()) {
    if (value.kind != tv::PieceKind::Python || !value.laid_out) continue;
    const std::string_view source = text.substr(value.span.start, value.span.end - value.span.start);
    if (tv::overlaps_any(kept, value.span.start, value.span.end)) continue;
    const pp::LexedSource lexed = pp::lex_source(source, pp::Mode::Expression);
    if (!lexed.errors.empty()) continue;
    if (in_nested_template(pieces, value.span) && random() % 2 == 0) {
      // Tighter than it prints: blanks out where nothing needs them.
      const auto& tokens = lexed.tokens;
      const auto first_kind = tokens.empty() ? pp::PythonTokenKind::EndOfFile : tokens.front().kind;
      if (!tokens.empty() && first_kind != pp::PythonTokenKind::Lbrace &&
          source.substr(0, tokens.front().range.start().to_size()).find_first_not_of(' ') == std::string_view::npos) {
        inserts.push_back({value.span.start, tokens.front().range.start().to_size(), ""});
      }
      int in_string = 0;
      for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const auto kind = tokens[i].kind;
        if (kind == pp::PythonTokenKind::FStringStart || kind == pp::PythonTokenKind::TStringStart) ++in_string;
        if ((kind == pp::PythonTokenKind::FStringEnd || kind == pp::PythonTokenKind::TStringEnd) && in_string > 0) {
          --in_string;
        }
        const size_t end = tokens[i].range.end().to_size();
        const size_t next = tokens[i + 1].range.start().to_size();
        if (in_string == 0 && next > end && tight_between(tokens[i], tokens[i + 1]) &&
            source.substr(end, next - end).find_first_not_of(' ') == std::string_view::npos) {
          inserts.push_back({value.span.start + end, next - end, ""});
        }
      }
      size_t last = tokens.size();
      while (last > 0 && (tokens[last - 1].kind == pp::PythonTokenKind::EndOfFile ||
                          tokens[last - 1].kind == pp::PythonTokenKind::Newline ||
                          tokens[last - 1].kind == pp::PythonTokenKind::NonLogicalNewline)) {
        --last;
      }
      if (last > 0 && tokens[last - 1].kind != pp::PythonTokenKind::Rbrace &&
          tokens[last - 1].kind != pp::PythonTokenKind::Comment) {
        const size_t end = tokens[last - 1].range.end().to_size();
        if (source.substr(end).find_first_not_of(' ') == std::string_view::npos && end < source.size()) {
          inserts.push_back({value.span.start + end, source.size() - end, ""});
        }
      }
      continue;
    }
    int in_string = 0;
    for (const pp::PythonToken& token : lexed.tokens) {
      const auto kind = token.kind;
      if (in_string == 0 && random() % 3 == 0 && kind != pp::PythonTokenKind::EndOfFile) {
        inserts.push_back({value.span.start + token.range.start().to_size(), 0,
                           std::string(kBlanks[random() % std::size(kBlanks)])});
      }
      if (kind == pp::PythonTokenKind::FStringStart || kind == pp::PythonTokenKind::TStringStart) ++in_string;
      if ((kind == pp::PythonTokenKind::FStringEnd || kind == pp::PythonTokenKind::TStringEnd) && in_string > 0) {
        --in_string;
      }
    }
    if (random() % 3 == 0) inserts.push_back({value.span.end, 0, std::string(kBlanks[random() % std::size(kBlanks)])});
  }
  for (const tf::TagLayout& layout : plan.tag_layouts) {
    if (tv::overlaps_any(kept, layout.tag_span.start, layout.tag_span.end)) continue;
    std::vector<uint64_t> gaps{layout.name_span.end};
    for (const tf::StartTagItem& item : layout.items) gaps.push_back(item.span.end);
    for (uint64_t at : gaps) {
      if (random() % 2 == 0) inserts.push_back({at, 0, breaks[random() % std::size(breaks)]});
    }
  }
  for (const tf::LineBreak& gap : plan.line_breaks) {
    const std::string_view blanks = text.substr(gap.start, gap.end - gap.start);
    if (gap.end >= text.size() || text.substr(gap.end).starts_with("</") ||
        blanks.find_first_of("\r\n") == std::string_view::npos || tv::overlaps_any(kept, gap.start, gap.end) ||
        random() % 2 != 0) {
      continue;
    }
    inserts.push_back({gap.start, 0, breaks[random() % std::size(breaks)] + std::string(random() % 40, ' ')});
  }
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const Edit& left, const Edit& right) { return left.first < right.first; });
  std::string out;
  size_t copied = 0;
  for (const Edit& edit : inserts) {
    if (edit.first < copied) continue;  // inside blanks taken out already
    out.append(text.substr(copied, edit.first - copied));
    out += edit.text;
    copied = edit.first + edit.removed;
  }
  out.append(text.substr(copied));
  return out;
}

// The copy with a run of text inserted inside one of its texts (past its
// first character that is no blank), which moves what follows it on its
// line; none when the template has no such text. Which text, where and how
// long follow from the input's length.
std::optional<std::string> moved(std::string_view text, const tv::TemplatePieces& pieces, std::minstd_rand& random) {
  std::vector<tv::Span> texts;
  for (const tv::Piece& piece : pieces.pieces()) {
    if (piece.kind == tv::PieceKind::Text) texts.push_back(piece.span);
  }
  if (texts.empty()) return std::nullopt;
  const tv::Span span = texts[random() % texts.size()];
  size_t at = span.start;
  while (at < span.end && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  at += 1 + random() % (span.end - at);
  while (at < span.end && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  std::string out(text.substr(0, at));
  // Often a few columns, where a piece crosses the width; else up to a
  // line's width.
  out.append(1 + random() % (random() % 2 ? 12 : 100), 'x');
  out.append(text.substr(at));
  return out;
}

// The laid-out pieces of a source and its formatted text: the formatted
// pieces whose source pieces the formatter lays out, by index, or none
// where a piece is kept in the source.
std::vector<std::optional<tv::Span>> laid_out_pieces(std::string_view source, const tp::Template& source_tree,
                                                     std::string_view formatted) {
  std::vector<std::optional<tv::Span>> out;
  auto plan = tf::build_format_plan(source, source_tree);
  auto formatted_tree = tp::parse_template(formatted);
  if (!plan.ok() || !formatted_tree.ok()) return out;
  const tv::TemplatePieces before(source_tree);
  const tv::TemplatePieces after(formatted_tree.value());
  const std::vector<tv::Span> kept = kept_spans(plan.value());
  for (size_t i = 0; i < before.pieces().size() && i < after.pieces().size(); ++i) {
    const tv::Piece& piece = before.pieces()[i];
    if (piece.kind == tv::PieceKind::Text) break;
    if (!piece.laid_out || tv::overlaps_any(kept, piece.span.start, piece.span.end)) {
      out.emplace_back();
    } else {
      out.emplace_back(after.pieces()[i].span);
    }
  }
  return out;
}

// Two placements of the same template: a laid-out piece that begins with
// the same first line, on lines of the same indentation, has the same
// further lines in both.
void check_placements(std::string_view source, const tp::Template& source_tree, std::string_view formatted,
                      std::string_view moved_source, std::string_view moved_formatted) {
  auto moved_tree = tp::parse_template(moved_source);
  if (!moved_tree.ok()) return;
  const auto left = laid_out_pieces(source, source_tree, formatted);
  const auto right = laid_out_pieces(moved_source, moved_tree.value(), moved_formatted);
  for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
    if (!left[i] || !right[i]) continue;
    const tv::PieceLines one = tv::piece_lines(formatted, *left[i]);
    const tv::PieceLines two = tv::piece_lines(moved_formatted, *right[i]);
    if (one.name != two.name || one.indentation != two.indentation || one.first != two.first) continue;
    if (one.rest != two.rest && std::getenv("TEMPLATE_VERIFY_SHOW_COPY") != nullptr) {
      std::fprintf(stderr, "placed:\n%.*s\n-- formats to:\n%.*s\n-- the input to:\n%.*s\n",
                   static_cast<int>(moved_source.size()), moved_source.data(), static_cast<int>(moved_formatted.size()),
                   moved_formatted.data(), static_cast<int>(formatted.size()), formatted.data());
    }
    check(one.rest == two.rest);
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 3 == 0) return LLVMFuzzerMutate(data, size, max_size);
  std::string text(reinterpret_cast<const char*>(data), size);
  switch (random() % 4) {
    case 0: text = join_lines(random, text); break;
    case 1: text.insert(place(random, text), long_line(random)); break;
    default: {
      const std::string_view piece = kPieces[random() % std::size(kPieces)];
      text.insert(place(random, text), piece);
    }
  }
  if (text.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, text.data(), text.size());
  return text.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vesk::python_literal::is_valid_utf8(text)) return 0;
  auto parsed = tp::parse_template(text);
  if (!parsed.ok()) return 0;
  const tf::FormatResult<std::string> formatted = tf::format_and_verify(text);
  check(outcome(formatted) == outcome(tf::format_and_verify_reference(text)));
  if (!formatted.ok()) return 0;
  auto plan = tf::build_format_plan(text, parsed.value());
  const tv::TemplatePieces pieces(parsed.value());
  if (!plan.ok() || !pieces.ok()) return 0;
  std::minstd_rand random(static_cast<unsigned>(size));
  // The same template with blanks inside its Python, line breaks between
  // the attributes of its laid-out tags and blanks in its gaps.
  const std::string spread = spread_out(text, pieces, plan.value(), random);
  if (spread != text) {
    const std::string spread_outcome = outcome(tf::format_and_verify(spread));
    if (spread_outcome != outcome(formatted) && std::getenv("TEMPLATE_VERIFY_SHOW_COPY") != nullptr) {
      std::fprintf(stderr, "copy:\n%s\n-- formats to:\n%s\n-- the input to:\n%s\n", spread.c_str(),
                   spread_outcome.c_str(), outcome(formatted).c_str());
    }
    check(spread_outcome == outcome(formatted));
  }
  // The same template with its pieces moved along their lines.
  const std::optional<std::string> placed = moved(text, pieces, random);
  if (!placed) return 0;
  const tf::FormatResult<std::string> placed_formatted = tf::format_and_verify(*placed);
  if (!placed_formatted.ok()) return 0;
  check_placements(text, parsed.value(), formatted.value(), *placed, placed_formatted.value());
  return 0;
}
