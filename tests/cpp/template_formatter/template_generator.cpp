/*
 * Builds random template source by mutual recursion: document() stores a line ending, then body()
 * and element() call each other to place nodes, with chain() supplying conditional and loop
 * branches. Whitespace runs come from space(), whose line breaks follow the stored ending, so
 * document() has to choose it before anything else is generated. Suppression directives are placed
 * without pairing them, so a result may be text that the formatter answers with a suppression
 * error.
 */
#include "template_generator.hpp"

#include <algorithm>
#include <iterator>

namespace zarvo::template_formatter::testing {
namespace {

// The split literal ends the hex escape before the digit 5, which would otherwise be read as part
// of it. The array lengths here are repeated as literals in the pick() calls, so change both
// together.
constexpr const char* kWords[] = {"a", "text", "caf\xC3\xA9", "\xE2\x82\xAC" "5", "\xF0\x9F\x98\x80", "x y", "\xC3\xA4\xC3\xB6"};
constexpr const char* kBlocks[] = {"div", "p", "section", "ul", "li", "header", "form", "table", "h1"};
constexpr const char* kInlines[] = {"span", "b", "a", "em", "label", "option"};
constexpr const char* kVerbatim[] = {"pre", "textarea", "script", "style"};
// Mixes working directives with near misses: the last two are plain comments to the formatter, as
// the Suppression cases in run_test.cpp show.
constexpr const char* kDirectives[] = {"{# fmt: off #}", "{# fmt: on #}", "{# fmt: skip #}", "{#fmt: off#}",
                                       "{# FMT: OFF #}", "{# fmt:off #}"};

}  // namespace

std::string TemplateGenerator::newline() {
  // With no stored ending, each call draws afresh, so one document can mix all three.
  if (!line_ending_.empty()) return line_ending_;
  constexpr const char* kEndings[] = {"\n", "\r\n", "\r"};
  return kEndings[pick(3)];
}

std::string TemplateGenerator::space() {
  switch (pick(8)) {
    case 0:
    case 1:
      return "";
    case 2:
      return " ";
    case 3:
      return newline() + "  ";
    case 4:
      return "\t";
    case 5:
      return newline() + newline() + " ";
    case 6:
      return "\f ";
    default:
      return "  ";
  }
}

std::string TemplateGenerator::word() { return kWords[pick(7)]; }

std::string TemplateGenerator::tag_comment() {
  if (chance(70)) return "{# c" + std::to_string(pick(9)) + " #}";
  return kDirectives[pick(6)];
}

std::string TemplateGenerator::attributes() {
  std::string out;
  const int count = pick(4);
  int kinds[7] = {0, 1, 2, 3, 4, 5, 6};
  // Taking the first count entries of a shuffled list keeps an attribute name from occurring twice
  // in a tag.
  std::shuffle(std::begin(kinds), std::end(kinds), random_);
  for (int i = 0; i < count; ++i) {
    const std::string gap = chance(20) ? newline() + "    " : " ";
    switch (kinds[i]) {
      case 0:
        out += gap + "class" + (chance(30) ? " = " : "=") + "\"" + word() + " " + word() + "\"";
        break;
      case 1:
        out += gap + "id=\"i" + std::to_string(i) + "\"";
        break;
      case 2:
        out += gap + "disabled";
        break;
      case 3:
        // The item is 28 to 77 columns wide, on both sides of the 50/51 step where TagLayouts sees
        // a two-attribute tag break.
        out += gap + "title=\"" + std::string(static_cast<size_t>(20 + pick(50)), 'w') + "\"";
        break;
      case 4:
        out += gap + "data-v=\"{{ value }}\"";
        break;
      case 5:
        // Nested markup sits inside a double-quoted value, so the pieces used here contain no
        // double quote.
        out += gap + "c-note=\"<>" + space() + "<b>" + word() + "</b>" + (chance(40) ? "{# n #}" : "") + space() + "</>\"";
        break;
      default:
        out += gap + "data-x=\"" + word() + "\"";
        break;
    }
    if (chance(10)) out += " " + tag_comment();
  }
  if (chance(10)) out = " " + tag_comment() + out;
  return out;
}

std::string TemplateGenerator::chain(int depth) {
  const bool as_tags = chance(60);
  // Decides whether the chain gets its final c-else or c-empty; LineBreaks expects different
  // whitespace handling with and without one.
  const bool closed = chance(60);
  std::string out;
  if (chance(50)) {
    if (as_tags) {
      out += "<c-if cond=\"a\">" + body(depth + 1, 2) + "</c-if>";
      if (chance(40)) out += space() + "<c-elif cond=\"b\">" + body(depth + 1, 2) + "</c-elif>";
      if (closed) out += space() + "<c-else>" + body(depth + 1, 2) + "</c-else>";
    } else {
      out += "<div c-if=\"a\">" + body(depth + 1, 1) + "</div>";
      if (closed) out += space() + "<p c-else>" + body(depth + 1, 1) + "</p>";
    }
  } else {
    if (as_tags) {
      // The depth in the loop variable keeps nested loops distinct, such as i1 inside i0.
      out += "<c-for each=\"i" + std::to_string(depth) + " in items\">" + body(depth + 1, 2) + "</c-for>";
      if (closed) out += space() + "<c-empty>" + body(depth + 1, 1) + "</c-empty>";
    } else {
      out += "<li c-for=\"i" + std::to_string(depth) + " in items\">" + body(depth + 1, 1) + "</li>";
      if (closed) out += space() + "<li c-empty>" + body(depth + 1, 1) + "</li>";
    }
  }
  return out;
}

std::string TemplateGenerator::element(int depth) {
  // Past depth 5 only the four leaf kinds remain, which ends the recursion.
  const int kind = depth > 5 ? pick(4) : pick(16);
  switch (kind) {
    case 0:
      return word();
    case 1:
      return chance(50) ? "{{ value }}" : "{{ a + b }}";
    case 2:
      return "<!-- " + word() + " -->";
    case 3:
      return "{# " + word() + " #}";
    case 4:
    case 5:
    case 6: {
      const std::string name = kBlocks[pick(9)];
      const std::string end_comment = chance(10) ? " " + tag_comment() : "";
      return "<" + name + attributes() + ">" + body(depth + 1, pick(4)) + "</" + name + end_comment + ">";
    }
    case 7:
    case 8: {
      const std::string name = kInlines[pick(6)];
      return "<" + name + attributes() + ">" + body(depth + 1, pick(3)) + "</" + name + ">";
    }
    case 9:
      return chance(50) ? "<br" + attributes() + ">" : "<img src=\"x.png\"" + attributes() + " />";
    case 10: {
      const std::string name = kVerbatim[pick(4)];
      return "<" + name + ">" + space() + "x  <b>y</b>" + space() + "{{ z }}" + space() + "</" + name + ">";
    }
    case 11:
      return "<my-icon" + attributes() + " />";
    case 12:
      return "<select>" + space() + "<option>a</option>" + space() + "<optgroup label=\"g\"><option>b</option></optgroup>" +
             space() + "</select>";
    case 13:
      return chain(depth);
    case 14:
      return kDirectives[pick(6)];
    default: {
      // A deep run of one element kind.
      const int levels = 10 + pick(40);
      std::string out;
      for (int i = 0; i < levels; ++i) out += i % 2 == 0 ? "<div>" : "<span>";
      out += word();
      // Closes in reverse with the same parity test: for 11 levels, i starts at 10 and closes the
      // innermost div first.
      for (int i = levels; i-- > 0;) out += i % 2 == 0 ? "</div>" : "</span>";
      return out;
    }
  }
}

std::string TemplateGenerator::body(int depth, int count) {
  // Whitespace is drawn before, between and after the children, so a count of 0 still yields a
  // possibly blank body, and an empty draw leaves siblings touching.
  std::string out = space();
  for (int i = 0; i < count; ++i) out += element(depth) + space();
  return out;
}

std::string TemplateGenerator::document() {
  constexpr const char* kEndings[] = {"\n", "\r\n", "\r", ""};
  line_ending_ = kEndings[pick(4)];
  std::string out = chance(15) ? "<!DOCTYPE html>" + space() : space();
  out += body(0, 1 + pick(5));
  if (chance(20)) out = std::string(static_cast<size_t>(pick(6)), ' ') + out;
  return out;
}

}  // namespace zarvo::template_formatter::testing
