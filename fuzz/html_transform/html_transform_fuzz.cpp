// Fuzzes mark_html and transform_html with arbitrary bytes.
//
// Input layout: one option byte, then an attribute name ended by a NUL byte
// (it may be invalid, which exercises the argument check), then the HTML.
// Option bits: 0 check end names, 1 track the attribute named by the input,
// 2 add the name as a root attribute, 3 add it as an all-attribute.
//
// Besides the sanitizers, the target checks the results' own invariants: the
// segments and placeholders of mark_html tile its output and there is one
// more segment than placeholders; without root attributes mark_html returns
// its input, with them it adds whole splices (each maybe after the `""` of an
// empty value) unless it rewrote a `</br>` as a `<br>` start tag; a transform error is an argument error or one of the
// reader's fixed texts; without added attributes the transform's output grows
// by at most three bytes per "<" of the input (a void tag's "/" and a blank,
// or its "/" and an empty value's `""`).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "html_transform/mark_html.hpp"
#include "html_transform/transform_html.hpp"

namespace {

using namespace zarvo::html_transform;

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// `message` without the place every refusal ends with, " (line L, column C,
// byte offset O)", or an empty view when it has none.
std::string_view without_place(std::string_view message) {
  const std::size_t open = message.rfind(" (line ");
  if (open == std::string_view::npos || !message.ends_with(")")) return {};
  const std::string_view place = message.substr(open + 7, message.size() - open - 8);
  const std::size_t column = place.find(", column ");
  const std::size_t offset = place.find(", byte offset ");
  if (column == std::string_view::npos || offset == std::string_view::npos || offset < column) return {};
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(place.substr(0, column)) || !digits(place.substr(column + 9, offset - column - 9)) ||
      !digits(place.substr(offset + 14))) {
    return {};
  }
  return message.substr(0, open);
}

bool is_reader_text(std::string_view placed) {
  const std::string_view message = without_place(placed);
  if (message.empty()) return false;
  constexpr std::string_view kFixed[] = {
      "syntax error: unknown or missed symbol in markup",
      "syntax error: processing instruction or xml declaration not closed: `?>` not found before end of input",
      "syntax error: comment not closed: `-->` not found before end of input",
      "syntax error: DOCTYPE not closed: `>` not found before end of input",
      "syntax error: CDATA not closed: `]]>` not found before end of input",
      "syntax error: tag not closed: `>` not found before end of input",
      "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type",
  };
  for (std::string_view fixed : kFixed) {
    if (message == fixed) {
      return true;
    }
  }
  if (message.starts_with("ill-formed document: close tag `</") &&
      message.ends_with(">` does not match any open tag")) {
    return true;
  }
  return message.starts_with("ill-formed document: expected `</") && message.ends_with(">` was found");
}

// True when `html` holds "</br" in any letter case: mark_html writes such an
// end tag at depth 0 as a `<br>` start tag, dropping what it held.
bool holds_br_end_tag(std::string_view html) {
  for (std::size_t i = 0; i + 4 <= html.size(); ++i) {
    if (html[i] == '<' && html[i + 1] == '/' && (html[i + 2] | 0x20) == 'b' && (html[i + 3] | 0x20) == 'r') {
      return true;
    }
  }
  return false;
}

void check_mark(std::string_view html, std::span<const std::string_view> roots) {
  auto result = mark_html(html, roots, "c-render-id");
  if (!result.ok()) {
    require(!roots.empty());
    return;
  }
  const MarkResult& marked = result.value();
  require(marked.segments.size() == marked.placeholders.size() + 1);
  std::size_t expected_offset = 0;
  for (std::size_t i = 0; i < marked.segments.size(); ++i) {
    require(marked.segments[i].offset == expected_offset);
    expected_offset += marked.segments[i].length;
    if (i < marked.placeholders.size()) {
      require(marked.placeholders[i].html.offset == expected_offset);
      expected_offset += marked.placeholders[i].html.length;
    }
  }
  require(expected_offset == marked.text.size());
  if (roots.empty()) {
    require(marked.text == html);
  } else if (!holds_br_end_tag(html)) {
    // k splices of ` name=""`, e <= k of them after a `""` for an empty value,
    // and p <= k of them in a paragraph a stray `</p>` becomes (`<p` and `>`
    // written before it).
    require(marked.text.size() >= html.size());
    const std::size_t grown = marked.text.size() - html.size();
    const std::size_t splice = roots[0].size() + 4;
    bool whole_splices = false;
    for (std::size_t k = 0; k * splice <= grown && !whole_splices; ++k) {
      for (std::size_t p = 0; p <= k && k * splice + 3 * p <= grown && !whole_splices; ++p) {
        const std::size_t rest = grown - k * splice - 3 * p;
        whole_splices = rest % 2 == 0 && rest / 2 <= k;
      }
    }
    require(whole_splices);
  }
}

void check_transform(std::string_view html, std::span<const std::string_view> roots,
                     std::span<const std::string_view> all, const TransformOptions& options) {
  auto result = transform_html(html, roots, all, options);
  if (!result.ok()) {
    if (!result.error().is_argument_error()) {
      require(is_reader_text(result.error().message()));
    }
    return;
  }
  if (roots.empty() && all.empty()) {
    std::size_t openings = 0;
    for (char c : html) {
      openings += c == '<' ? 1 : 0;
    }
    require(result.value().html.size() <= html.size() + 3 * openings);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view name;
  const std::size_t nul = rest.find('\0');
  if (nul != std::string_view::npos) {
    name = rest.substr(0, nul);
    rest = rest.substr(nul + 1);
  } else {
    name = "data-x";
  }
  const std::string_view html = rest;

  std::vector<std::string_view> roots;
  std::vector<std::string_view> all;
  if (flags & 4) roots.push_back(name);
  if (flags & 8) all.push_back(name);

  check_mark(html, roots);
  check_mark(html, {});

  TransformOptions options;
  options.check_end_names = (flags & 1) != 0;
  if (flags & 2) options.tracked_attribute = name;
  check_transform(html, roots, all, options);
  check_transform(html, {}, {}, options);
  return 0;
}
