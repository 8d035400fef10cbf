// python-trivia-parens: answers `parenthesized_range` queries for the
// standard-library oracle test (tests/python_oracle/parenthesized.py).
//
// Reads a JSON list on stdin; each item is {"text": source, "queries":
// [[start, end, parent, parent_start, parent_end], ...]} with byte offsets
// into the text and parent 0 (none), 1 (an argument list) or 2 (any other
// node). The text is lexed as a module (`lex_source`: the token list a parse
// records, without relying on the statement grammar); each query asks for
// the parentheses around the expression range, under a stand-in parent node
// of the given kind and range. Prints one JSON line per item:
// {"errors": n, "results": [...]}, each result [start, end], null for none,
// or the text of an internal failure (a range end inside a token).
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include "python_parser/lexer.hpp"
#include "python_trivia/token_queries.hpp"

namespace {

namespace ast = vesk::python_ast;
namespace pp = vesk::python_parser;
namespace trivia = vesk::python_trivia;

vesk::TextRange range_of(const rapidjson::Value& query, unsigned first) {
  return vesk::TextRange(vesk::TextSize(query[first].GetUint()), vesk::TextSize(query[first + 1].GetUint()));
}

// A JSON string of an internal failure's text (ASCII only, no escapes).
std::string failure_text(const std::exception& failure) {
  std::string out = "\"";
  for (const char c : std::string_view(failure.what())) {
    const auto byte = static_cast<unsigned char>(c);
    out += (c == '"' || c == '\\' || byte < 0x20 || byte >= 0x7F) ? '?' : c;
  }
  return out + "\"";
}

void answer(const rapidjson::Value& item, std::string& line) {
  const rapidjson::Value& text_value = item["text"];
  const pp::LexedSource lexed =
      pp::lex_source(std::string_view(text_value.GetString(), text_value.GetStringLength()), pp::Mode::Module);
  line += "{\"errors\": " + std::to_string(lexed.errors.size()) + ", \"results\": [";
  bool first = true;
  for (const rapidjson::Value& query : item["queries"].GetArray()) {
    ast::Arguments arguments{};
    ast::ExprName other{};
    ast::PythonNodeRef parent = ast::PythonNodeRef::none();
    const unsigned parent_kind = query[2].GetUint();
    if (parent_kind == 1) {
      arguments.range = range_of(query, 3);
      parent = ast::PythonNodeRef::of(arguments);
    } else if (parent_kind == 2) {
      other.range = range_of(query, 3);
      parent = ast::PythonNodeRef::of(other);
    }
    if (!first) line += ", ";
    first = false;
    std::optional<vesk::TextRange> result;
    try {
      result = trivia::parenthesized_range(range_of(query, 0), parent, lexed.tokens);
    } catch (const std::exception& failure) {
      line += failure_text(failure);
      continue;
    }
    if (result) {
      line += "[" + std::to_string(result->start().raw) + ", " + std::to_string(result->end().raw) + "]";
    } else {
      line += "null";
    }
  }
  line += "]}\n";
}

}  // namespace

int main() {
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  rapidjson::Document document;
  document.Parse(input.data(), input.size());
  if (document.HasParseError() || !document.IsArray()) {
    std::fprintf(stderr, "python-trivia-parens: input is not a JSON list: %s\n",
                 rapidjson::GetParseError_En(document.GetParseError()));
    return 2;
  }
  std::string line;
  for (const rapidjson::Value& item : document.GetArray()) {
    line.clear();
    try {
      answer(item, line);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "python-trivia-parens: %s\n", failure.what());
      return 3;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
