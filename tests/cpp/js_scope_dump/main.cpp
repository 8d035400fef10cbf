// js-scope-dump: prints our analysis of JavaScript texts as JSON lines, for
// the differential tests against acorn and eslint-scope and for looking at
// a file by hand.
//
//   js-scope-dump FILE...    one line per file, the file analysed as module
//                            code with no wrapper
//   js-scope-dump --batch    reads records from stdin, each a header line
//                            "MODE LENGTH" (MODE: module, expression or
//                            statement) and LENGTH bytes of text, and prints
//                            one line per record
//
// A line is {"ok": true, "references": [[name, start, end], ...]} with the
// unresolved references (UTF-8 byte offsets; for the two browser modes,
// offsets into the input as analyze_browser_source reports them), or
// {"ok": false, "why": "..."} naming the grammar error or the early error.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "template_parser/browser/browser_source.hpp"
#include "template_parser/browser/javascript_analysis.hpp"

namespace browser = zarvo::template_parser::browser;

namespace {

void write_json_string(std::ostream& out, std::string_view text) {
  out << '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out << "\\u00" << kHex[byte >> 4] << kHex[byte & 0xF];
    } else {
      out << c;
    }
  }
  out << '"';
}

void write_result(std::ostream& out, const std::vector<browser::BrowserReference>& references) {
  out << "{\"ok\": true, \"references\": [";
  for (size_t i = 0; i < references.size(); ++i) {
    out << (i == 0 ? "[" : ", [");
    write_json_string(out, references[i].name);
    out << ", " << references[i].start << ", " << references[i].end << "]";
  }
  out << "]}\n";
}

void dump(std::ostream& out, std::string_view mode, std::string_view text) {
  if (mode != "module") {
    const auto browser_mode = browser::browser_mode_from_text(mode);
    if (!browser_mode) {
      out << "{\"ok\": false, \"why\": \"unknown mode\"}\n";
      return;
    }
    const browser::BrowserAnalysis analysis = browser::analyze_browser_source(text, *browser_mode);
    if (!analysis.ok) {
      // Name the reason from the module-level analysis of the wrapped text.
      std::string wrapped(browser::browser_prefix(*browser_mode));
      wrapped.append(text).append(browser::browser_suffix(*browser_mode));
      const auto outcome = browser::analyze_javascript_outcome(wrapped);
      std::string why = "wrapper";
      if (std::holds_alternative<browser::SyntaxFailure>(outcome)) {
        why = "syntax";
      } else if (const auto* error = std::get_if<browser::EarlyError>(&outcome)) {
        why = std::string(browser::early_error_name(*error));
      }
      out << "{\"ok\": false, \"why\": ";
      write_json_string(out, why);
      out << "}\n";
      return;
    }
    write_result(out, analysis.references);
    return;
  }
  const auto outcome = browser::analyze_javascript_outcome(text);
  if (const auto* analysis = std::get_if<browser::JavascriptAnalysis>(&outcome)) {
    std::vector<browser::BrowserReference> references;
    for (const auto& reference : analysis->scopes.references()) {
      if (reference.symbol == browser::kNoSymbol) {
        const auto& node = analysis->tree[reference.node];
        references.push_back({std::string(reference.name), node.start, node.end});
      }
    }
    browser::sort_browser_references(references);
    write_result(out, references);
    return;
  }
  const auto* error = std::get_if<browser::EarlyError>(&outcome);
  out << "{\"ok\": false, \"why\": ";
  write_json_string(out, error ? browser::early_error_name(*error) : "syntax");
  out << "}\n";
}

}  // namespace

// Reads "MODE LENGTH\n" + text records from stdin until its end.
bool read_record(std::string& mode, std::string& text) {
  std::string header;
  if (!std::getline(std::cin, header)) {
    return false;
  }
  std::istringstream fields(header);
  size_t length = 0;
  if (!(fields >> mode >> length)) {
    throw std::runtime_error("bad record header");
  }
  text.assign(length, '\0');
  if (!std::cin.read(text.data(), static_cast<std::streamsize>(length))) {
    throw std::runtime_error("short record");
  }
  return true;
}

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << "usage: js-scope-dump FILE... | js-scope-dump --batch\n\n"
                 "Analyses each FILE as JavaScript module code and prints one JSON line per file:\n"
                 "the ok flag and the unresolved references (UTF-8 byte offsets), or why the text\n"
                 "is not analysable (\"syntax\" for the grammar, else the early error's name).\n\n"
                 "options:\n"
                 "  --batch     read \"MODE LENGTH\" records (module, expression or statement),\n"
                 "              each followed by LENGTH bytes of text, from standard input\n"
                 "  -h, --help  this text\n\n"
                 "exit status: 0 done, 2 a usage error, an unreadable file or a bad record\n";
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--batch") {
    std::string mode;
    std::string text;
    try {
      while (read_record(mode, text)) {
        dump(std::cout, mode, text);
        std::cout.flush();
      }
    } catch (const std::runtime_error& error) {
      std::cerr << "js-scope-dump: " << error.what() << "\n";
      return 2;
    }
    return 0;
  }
  if (argc < 2) {
    std::cerr << "usage: js-scope-dump FILE... | js-scope-dump --batch\n";
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::cerr << "js-scope-dump: cannot read " << argv[i] << "\n";
      return 2;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    dump(std::cout, "module", contents.str());
  }
  return 0;
}
