// python-roundtrip: writes expressions back as source and checks that the
// source means the same.
//
//   python-roundtrip            reads a JSON list of expression texts on
//                               stdin and prints one JSON line per text:
//                               {"status": ..., "generated": ..., "detail": ...}
//   python-roundtrip --probe    prints which literal kinds the parser
//                               decodes: {"strings": bool, "fstrings": bool}
//
// For each text the tool parses "(\n" + text + "\n)" in expression mode,
// generates source from the tree, parses the generated source wrapped the
// same way (a top-level `yield` or `:=` is written bare, as the generator
// writes every top-level construct) and compares the two comparison forms.
// Status is "ok", "parse_error" (the text itself does not parse),
// "reparse_error" (the generated source does not parse), "differs" (the
// forms differ; detail holds both renderings), "rendering_disagrees" (the
// forms' texts are equal while the forms are not, or the other way round),
// "not_idempotent" (generating from the reparsed tree gives other source) or
// "internal_failure".
//
// The probe tells the driver which expressions it can round-trip today: a
// literal whose value the parser keeps undecoded cannot survive generation
// (`'a\n'` would come back as `'a\\n'`), so such expressions are left out
// until the parser decodes them.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "python_ast/comparable.hpp"
#include "python_ast/comparable_debug.hpp"
#include "python_codegen/generator.hpp"
#include "python_parser/python_parse.hpp"

namespace {

namespace pp = vesk::python_parser;
using vesk::python_ast::ComparableExpr;

// A JSON string: quotes, backslashes and control characters escaped, other
// bytes (UTF-8 text) passed through.
void write_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string wrapped(std::string_view text) {
  std::string out = "(\n";
  out += text;
  out += "\n)";
  return out;
}

std::string shorten(std::string text) {
  constexpr size_t kLimit = 600;
  if (text.size() > kLimit) {
    text.resize(kLimit);
    text += "...";
  }
  return text;
}

struct Outcome {
  std::string status;
  std::string generated;
  std::string detail;
};

Outcome round_trip(std::string_view text) {
  Outcome outcome;
  const std::string source = wrapped(text);
  pp::ParseResult first = pp::parse_python_expression(source);
  if (!first.ok()) {
    outcome.status = "parse_error";
    outcome.detail = first.error().display();
    return outcome;
  }
  const vesk::python_ast::PythonExpr& original = *first.value().expression()->body;
  outcome.generated = vesk::python_codegen::generate_expr(original);
  pp::ParseResult second = pp::parse_python_expression(wrapped(outcome.generated));
  if (!second.ok()) {
    outcome.status = "reparse_error";
    outcome.detail = second.error().display();
    return outcome;
  }
  const vesk::python_ast::PythonExpr& reparsed = *second.value().expression()->body;
  const ComparableExpr before = ComparableExpr::from_expr(original);
  const ComparableExpr after = ComparableExpr::from_expr(reparsed);
  const std::string before_text = vesk::python_ast::debug_comparable_expr(before);
  const std::string after_text = vesk::python_ast::debug_comparable_expr(after);
  const bool equal = before == after;
  if (equal != (before_text == after_text)) {
    outcome.status = "rendering_disagrees";
    outcome.detail = std::string(equal ? "equal forms, different texts" : "different forms, equal texts") +
                     "\nbefore: " + shorten(before_text) + "\nafter:  " + shorten(after_text);
    return outcome;
  }
  if (!equal) {
    outcome.status = "differs";
    outcome.detail = "before: " + shorten(before_text) + "\nafter:  " + shorten(after_text);
    return outcome;
  }
  // Generated source is a fixed point: writing its tree again changes nothing.
  const std::string again = vesk::python_codegen::generate_expr(reparsed);
  if (again != outcome.generated) {
    outcome.status = "not_idempotent";
    outcome.detail = "written again: " + shorten(again);
    return outcome;
  }
  outcome.status = "ok";
  return outcome;
}

// Whether `text` comes back from the generator exactly as written: true
// only when the parser decoded the literal it holds.
bool comes_back_verbatim(std::string_view text) {
  pp::ParseResult parsed = pp::parse_python_expression(text);
  return parsed.ok() && vesk::python_codegen::generate_expr(*parsed.value().expression()->body) == text;
}

int probe() {
  const bool strings = comes_back_verbatim("'a\\n'") && comes_back_verbatim("b'\\x00'");
  const bool fstrings = comes_back_verbatim("f'{x!r:>{w}}'");
  std::printf("{\"strings\": %s, \"fstrings\": %s}\n", strings ? "true" : "false", fstrings ? "true" : "false");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 2 && std::string_view(argv[1]) == "--probe") {
      return probe();
    }
    if (argc != 1) {
      std::fprintf(stderr, "usage: python-roundtrip [--probe] < texts.json\n");
      return 2;
    }
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    rapidjson::Document document;
    document.Parse(input.data(), input.size());
    if (document.HasParseError() || !document.IsArray()) {
      std::fprintf(stderr, "python-roundtrip: input is not a JSON list: %s\n",
                   rapidjson::GetParseError_En(document.GetParseError()));
      return 2;
    }
    std::string line;
    for (const rapidjson::Value& item : document.GetArray()) {
      if (!item.IsString()) {
        std::fprintf(stderr, "python-roundtrip: list items must be strings\n");
        return 2;
      }
      Outcome outcome;
      try {
        outcome = round_trip(std::string_view(item.GetString(), item.GetStringLength()));
      } catch (const std::exception& failure) {
        outcome = Outcome{"internal_failure", "", failure.what()};
      }
      line.clear();
      line += "{\"status\": ";
      write_json_string(line, outcome.status);
      line += ", \"generated\": ";
      write_json_string(line, outcome.generated);
      line += ", \"detail\": ";
      write_json_string(line, outcome.detail);
      line += "}\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "python-roundtrip: %s\n", failure.what());
    return 3;
  }
}
