// The page's mode as its DOCTYPE sets it.
#include "html_transform/doctype_mode.hpp"

#include <array>

#include "html_transform/ascii.hpp"

namespace zarvo::html_transform {
namespace {

// Strips blanks from both ends without copying; empty or all-blank text gives an empty view. The
// front matters most to `read_doctype`, which takes its name from offset 0: with a leading blank
// left in place the name would come out empty and the page would count as quirks.
std::string_view trim_blanks(std::string_view text) noexcept {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Public identifiers whose prefix sets quirks mode.
constexpr std::array<std::string_view, 55> kQuirksPublicPrefixes = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

// Folds both sides, so prefixes may be spelled in either case. Text shorter than the prefix never
// matches.
bool starts_folded(std::string_view text, std::string_view prefix) noexcept {
  return ascii_istarts_with_at(text, 0, prefix);
}

// A DOCTYPE's name and identifiers as the tokenizer reads them, and
// whether it sets the force-quirks flag.
struct DocType {
  // The three views point into the content passed to `read_doctype`, so they are valid only as
  // long as that text.
  std::string_view name;
  // Records that a quoted identifier was found, even an empty one, which an empty `public_id`
  // alone could not tell from a missing one.
  bool has_public = false;
  std::string_view public_id;
  bool has_system = false;
  std::string_view system_id;
  bool force_quirks = false;
};

// Makes one forward pass with `i`, which both lambdas below share and advance. The content must
// have no leading blanks. Empty content gives an empty name without the flag; the caller's name
// test then decides.
DocType read_doctype(std::string_view content) noexcept {
  DocType doctype;
  std::size_t i = 0;
  const std::size_t n = content.size();
  while (i < n && !is_blank(content[i])) {
    ++i;
  }
  doctype.name = content.substr(0, i);
  const auto skip = [&] {
    while (i < n && is_blank(content[i])) {
      ++i;
    }
  };
  // A quoted identifier at `i`; false when none stands there.
  const auto quoted = [&](std::string_view& into) {
    skip();
    if (i >= n || (content[i] != '"' && content[i] != '\'')) {
      return false;
    }
    // Only the same quote character closes the identifier, so an apostrophe may stand inside
    // double quotes.
    const char quote = content[i];
    const std::size_t close = content.find(quote, i + 1);
    // An unclosed identifier takes the rest of the content and still counts as found, so callers
    // must look at `force_quirks` as well as the result.
    if (close == std::string_view::npos) {
      into = content.substr(i + 1);
      doctype.force_quirks = true;  // the `>` ended it
      i = n;
      return true;
    }
    // For `html PUBLIC ""` the quotes are at 12 and 13: the length is 13 - 12 - 1 = 0 and `i`
    // becomes 14, the end of the content.
    into = content.substr(i + 1, close - i - 1);
    i = close + 1;
    return true;
  };
  skip();
  // A name alone, as in `html`, is complete and leaves the flag unset.
  if (i >= n) {
    return doctype;
  }
  if (ascii_istarts_with_at(content, i, "public")) {
    // Both keywords are six letters long. No blank is required after them, as `quoted` skips
    // blanks only if there are some.
    i += 6;
    doctype.has_public = quoted(doctype.public_id);
    if (!doctype.has_public) {
      doctype.force_quirks = true;
      return doctype;
    }
    if (doctype.force_quirks) {
      return doctype;
    }
    skip();
    // A public identifier without a system one is no error here, but `has_system` stays false,
    // which the HTML 4.01 test in `doctype_sets_quirks` relies on.
    if (i >= n) {
      return doctype;
    }
    doctype.has_system = quoted(doctype.system_id);
    doctype.force_quirks = doctype.force_quirks || !doctype.has_system;
  } else if (ascii_istarts_with_at(content, i, "system")) {
    i += 6;
    doctype.has_system = quoted(doctype.system_id);
    // The old flag must be kept: for an unclosed quote `quoted` sets it and returns true, so
    // `!has_system` alone would clear it.
    doctype.force_quirks = doctype.force_quirks || !doctype.has_system;
  } else {
    doctype.force_quirks = true;
  }
  return doctype;
}

}  // namespace

bool doctype_sets_quirks(std::string_view content) noexcept {
  const DocType doctype = read_doctype(trim_blanks(content));
  // Tested first, so identifiers from a malformed DOCTYPE are never compared.
  if (doctype.force_quirks || !ascii_iequals(doctype.name, "html")) {
    return true;
  }
  const std::string_view public_id = doctype.public_id;
  if (doctype.has_public) {
    // These three must match the whole identifier; as a prefix, `HTML` would also catch longer
    // ones.
    if (ascii_iequals(public_id, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
        ascii_iequals(public_id, "-/W3C/DTD HTML 4.0 Transitional/EN") || ascii_iequals(public_id, "HTML")) {
      return true;
    }
    for (std::string_view prefix : kQuirksPublicPrefixes) {
      // What follows the prefix is free: `-//W3C//DTD HTML 3.2 Final//EN` matches whatever its
      // language part.
      if (starts_folded(public_id, prefix)) {
        return true;
      }
    }
    // These two prefixes count only when no system identifier was given; even an empty one, `""`,
    // keeps them from setting quirks mode.
    if (!doctype.has_system && (starts_folded(public_id, "-//W3C//DTD HTML 4.01 Frameset//") ||
                                starts_folded(public_id, "-//W3C//DTD HTML 4.01 Transitional//"))) {
      return true;
    }
  }
  // Reached with or without a public identifier, so a listed system identifier is enough by
  // itself.
  return doctype.has_system &&
         ascii_iequals(doctype.system_id, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd");
}

}  // namespace zarvo::html_transform
