// Tests of the event reader's cuts (which bytes each event holds) and of
// the tag name table.
#include "html_transform/html_reader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "html_transform/tag_names.hpp"
#include "html_transform/void_elements.hpp"

namespace zarvo::html_transform {
namespace {

// Renders the events as "kind:content" items, e.g. "start:div class=x".
std::vector<std::string> events(std::string_view html, ReaderOptions options = {}) {
  // The reader gets a view of the caller's bytes, so the html must outlive the loop. The strings
  // pushed into out are copies and stay valid afterwards.
  EventReader reader(html, options);
  std::vector<std::string> out;
  Event event;
  EventReader::Status status;
  // The assignment inside the condition leaves the first status that is not kEvent in status. The
  // error branch and the last check below both read it there.
  while ((status = reader.next(event)) == EventReader::Status::kEvent) {
    // Indexed by the numeric value of EventKind, so these labels must stay in the enum's order. A
    // kind added in the middle would shift every label after it.
    static constexpr const char* kNames[] = {"text", "start", "empty", "end", "comment", "bogus", "cdata", "doctype"};
    out.push_back(std::string(kNames[static_cast<int>(event.kind)]) + ":" + std::string(event.content));
    // The name follows a "|" so that a wrong cut between name and attributes shows up: "<a
    // href='x>'>" gives "start:a href='x>'|a". For other kinds the content alone is rendered.
    if (event.kind == EventKind::kStartTag || event.kind == EventKind::kSelfClosingTag) {
      out.back() += "|" + std::string(event.name);
    }
  }
  // The failure becomes the last item, so one vector comparison covers both the events read before
  // it and the message.
  if (status == EventReader::Status::kError) {
    out.push_back("error:" + reader.error().message);
  }
  EXPECT_EQ(reader.next(event), status);  // the final status sticks
  return out;
}

TEST(HtmlTransformReader, CutsEvents) {
  // The byte order mark yields no text event, and the blanks before "html" are not part of the
  // doctype's content. Text keeps "&amp;" undecoded. In "x< y" the "<" has no letter after it, so
  // it stays inside one text event.
  EXPECT_EQ(events("\xEF\xBB\xBF<!DOCTYPE  html><a href='x>'>t &amp; <b/></a ><br>x< y<!--c--><?pi?>"),
            (std::vector<std::string>{"doctype:html", "start:a href='x>'|a", "text:t &amp; ", "empty:b|b", "end:a",
                                      "start:br|br", "text:x< y", "comment:<!--c-->", "bogus:<?pi?>"}));
  // Inside a script neither "</b>" nor "</scripts>" ends the text: the end tag's name must be
  // "script" in full, not just begin with it.
  EXPECT_EQ(events("<script>a</b></scripts></script>"),
            (std::vector<std::string>{"start:script|script", "text:a</b></scripts>", "end:script"}));
  // An end tag's attributes are scanned as a start tag's, then dropped.
  EXPECT_EQ(events("<a></a x='>' / y=\"<b>\">t"), (std::vector<std::string>{"start:a|a", "end:a", "text:t"}));
  // The one ">" after "</a" lies inside a quote that does close, but no ">" follows it. The error
  // points to the "</" at offset 3, just past "<a>"; columns count from 1, hence column 4.
  EXPECT_EQ(events("<a></a x='>"),
            (std::vector<std::string>{"start:a|a", "error:syntax error: tag not closed: `>` not found before end of "
                                                   "input (line 1, column 4, byte offset 3)"}));
  // An element with nothing in it gives no empty text event between its start and its end.
  EXPECT_EQ(events("<title></title><style/>s"),
            (std::vector<std::string>{"start:title|title", "end:title", "empty:style|style", "text:s"}));
}

TEST(HtmlTransformReader, MarkupEndsWhereTheTokenizerEndsIt) {
  struct Case {
    std::string_view text;
    bool foreign;
    MarkupKind kind;
    // For markup that is not a tag, this is the offset just past it: "<!-->x-->" ends at 5,
    // because "<!-->" is already a whole comment. An unclosed construct ends at the text's size,
    // as "</ x" does at 4. For kText it is 1, so just the "<" is taken as text.
    std::size_t end;  // for tags: the "<"
    bool closed;
  };
  const Case cases[] = {
      {"<p>", false, MarkupKind::kStartTag, 0, true},
      {"</p>", false, MarkupKind::kEndTag, 0, true},
      {"< p", false, MarkupKind::kText, 1, true},
      {"</", false, MarkupKind::kText, 1, true},
      {"</>x", false, MarkupKind::kBogusEndTag, 3, true},
      {"</ p>x", false, MarkupKind::kBogusEndTag, 5, true},
      {"</1 a='>'>", false, MarkupKind::kBogusEndTag, 8, true},
      {"</ x", false, MarkupKind::kBogusEndTag, 4, false},
      {"<?x>y?>", false, MarkupKind::kBogusQuestion, 4, true},
      {"<!x>", false, MarkupKind::kBogusBang, 4, true},
      {"<!>", false, MarkupKind::kBogusBang, 3, true},
      {"<!-->x-->", false, MarkupKind::kComment, 5, true},
      {"<!--->x-->", false, MarkupKind::kComment, 6, true},
      {"<!---->x", false, MarkupKind::kComment, 7, true},
      {"<!-- a --!>x-->", false, MarkupKind::kComment, 11, true},
      {"<!-- a -- b ->--->", false, MarkupKind::kComment, 18, true},
      {"<!-- --!->", false, MarkupKind::kComment, 10, false},
      {"<![CDATA[a>]]>", false, MarkupKind::kBogusCData, 11, true},
      {"<![CDATA[a>]]>", true, MarkupKind::kCData, 14, true},
      {"<![CDATA[a", true, MarkupKind::kCData, 10, false},
      {"<!doctype html>x", false, MarkupKind::kDocType, 15, true},
  };
  for (const Case& c : cases) {
    // The foreign flag matters for CDATA. "<![CDATA[a>]]>" ends at 11 in HTML, after the first
    // ">", but at 14 in foreign content, after "]]>".
    const MarkupExtent extent = markup_extent(c.text, 0, c.foreign);
    EXPECT_EQ(extent.kind, c.kind) << c.text;
    EXPECT_EQ(extent.end, c.end) << c.text;
    // A kText row counts as closed, since a lone "<" opens nothing that would need an end.
    EXPECT_EQ(extent.closed, c.closed) << c.text;
  }
}

TEST(HtmlTransformReader, ScriptDataStates) {
  // Where the end tag of a script whose content starts at 0 begins.
  struct Case {
    std::string_view text;
    std::size_t begin;
  };
  // After "<!--", a "<script" tag enters a state in which the next "</script>" merely leaves that
  // state again. So in "<!--<script>x</script>y</script>" the end tag at 13 is passed over and the
  // one at 23 ends the element. "<!--<scripts>" does not enter that state, and "<!-->" closes its
  // comment at once, so both rows stop at the first "</script>", at 13.
  const Case cases[] = {
      {"a</script>", 1},
      {"a</scripts></script >", 11},
      {"<!--</script>", 4},
      {"<!--<script></script>--></script>", 24},
      {"<!--<script>--></script>", 15},
      {"<!--<script>x</script>y</script>", 23},
      // "-->" in the double-escaped state returns to plain script data.
      {"<!--<script/><!----></script>-->x</SCRIPT>", 20},
      {"<!--<scripts></script>", 13},
      {"<!--><script></script>", 13},
      {"<!--<script>", 12},
      // At the end of the text "</script" is text.
      {"x</script", 9},
      {"x</script/", 1},
  };
  for (const Case& c : cases) {
    // With no end tag to find, begin is the text's size: 12 for "<!--<script>" and 9 for
    // "x</script". The caller can then take everything up to begin as text in either case.
    EXPECT_EQ(find_raw_text_end(c.text, 0, "script").begin, c.begin) << c.text;
  }
  // The end tag is read to its ">" as any end tag is.
  EXPECT_EQ(find_raw_text_end("a</style x='>'>b", 0, "style").end, 15u);
  // Nothing ends a plaintext element, not even an end tag of its own name.
  EXPECT_FALSE(find_raw_text_end("a</plaintext>", 0, "plaintext").found);
}

TEST(HtmlTransformReader, ForeignContentReadsRawTextNamesAsElements) {
  // The same style element is read in two ways. Inside the svg its "<g/>" is a tag and CDATA is a
  // section; after "</svg>" the "<b/>" in it is raw text. The reader therefore has to track
  // whether it is in foreign content.
  EXPECT_EQ(events("<svg><script/><style><g/></style><![CDATA[<i>]]></svg><style><b/></style>"),
            (std::vector<std::string>{"start:svg|svg", "empty:script|script", "start:style|style", "empty:g|g",
                                      "end:style", "cdata:<![CDATA[<i>]]>", "end:svg", "start:style|style",
                                      "text:<b/>", "end:style"}));
  // HTML points hold HTML; an HTML tag such as <p> ends the foreign content.
  EXPECT_EQ(events("<svg><title><script><i></script></title></svg>"),
            (std::vector<std::string>{"start:svg|svg", "start:title|title", "start:script|script", "text:<i>",
                                      "end:script", "end:title", "end:svg"}));
  // Once "<p>" has ended the math content, the style holds raw text again. The later "</math>" is
  // still reported, because events follow the tags as written.
  EXPECT_EQ(events("<math><p><style><i></style></p></math>"),
            (std::vector<std::string>{"start:math|math", "start:p|p", "start:style|style", "text:<i>", "end:style",
                                      "end:p", "end:math"}));
  // An <svg> ends at its end tag, whatever was left open in it.
  EXPECT_EQ(events("<div><svg><g></svg><style><i></style></div>"),
            (std::vector<std::string>{"start:div|div", "start:svg|svg", "start:g|g", "end:svg", "start:style|style",
                                      "text:<i>", "end:style", "end:div"}));
}

TEST(HtmlTransformReader, VoidElementList) {
  EXPECT_EQ(kVoidElements.front(), "area");
  EXPECT_EQ(kVoidElements.back(), "wbr");
  for (std::string_view name : {"area", "BR", "Img", "wbr", "source", "track"}) {
    EXPECT_TRUE(is_void_element(name)) << name;
  }
  // Near misses: a prefix, one letter too many, an empty name. "keygen" is not in this list,
  // although transform_html does treat it as void.
  for (std::string_view name : {"", "b", "div", "brr", "template", "sources", "keygen"}) {
    EXPECT_FALSE(is_void_element(name)) << name;
  }
}

TEST(HtmlTransformReader, ScansAttributes) {
  const std::string_view tag = "<a x y = 'v w' z=u/v q=\"open>";
  std::vector<std::string> seen;
  // The callback runs once for each attribute, in source order. The accessors take the scanned
  // text as an argument, so the same view must be passed back to them.
  const ScannedStartTag scanned = scan_start_tag(tag, 0, [&](const ScannedAttribute& a) {
    seen.push_back(std::string(a.name(tag)) + (a.has_value ? "=" + std::string(a.value(tag)) : ""));
  });
  // The "/" stays in the unquoted value u/v. The quote opened after "q=" is never closed, so its
  // value runs to the end and takes the ">" with it, which is why the tag is not closed.
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y=v w", "z=u/v", "q=open>"}));
  EXPECT_FALSE(scanned.closed);
  // An "=" at the start of an attribute is part of its name.
  const std::string_view odd = "<a =b>";
  seen.clear();
  EXPECT_TRUE(scan_start_tag(odd, 0, [&](const ScannedAttribute& a) { seen.emplace_back(a.name(odd)); }).closed);
  EXPECT_EQ(seen, std::vector<std::string>{"=b"});
}


// The tag name table against the lists it is built from, compared ASCII
// case-insensitively: every name of one or two bytes, and every listed name
// with any one byte changed to any other, or any letter's case changed.
namespace tag_name_table {

// The slow, plain answer that the table is compared with: each list is walked and every match sets
// its bit, so a name found in several lists collects several bits.
std::uint8_t listed_bits(std::string_view name) {
  std::uint8_t bits = 0;
  const auto add = [&](const auto& names, TagNameBit bit) {
    for (std::string_view listed : names) {
      if (ascii_iequals(name, listed)) {
        // The "|" promotes to int, so the result is narrowed back to one byte explicitly.
        bits = static_cast<std::uint8_t>(bits | bit);
      }
    }
  };
  add(kVoidElements, kVoidName);
  add(kObsoleteVoidElements, kObsoleteVoidName);
  add(kRawTextElements, kRawTextName);
  add(std::array<std::string_view, 1>{"p"}, kParagraphName);
  add(std::array<std::string_view, 1>{"template"}, kOpensSelfClosedName);
  add(std::array<std::string_view, 3>{"hr", "xmp", "plaintext"}, kClosesParagraphName);
  add(kFormattingElements, kFormattingName);
  return bits;
}

// Ids are positions in kTreeElementNames plus one, which leaves 0 free for names not in it.
// Reordering that list changes the ids, and more than 255 entries would no longer fit the byte.
std::uint8_t listed_id(std::string_view name) {
  for (std::size_t i = 0; i < kTreeElementNames.size(); ++i) {
    if (ascii_iequals(name, kTreeElementNames[i])) {
      return static_cast<std::uint8_t>(i + 1);
    }
  }
  return 0;
}

TEST(HtmlTransformTagNames, ClassifiesAsTheListsSay) {
  std::vector<std::string> names;
  // The counters are int because a one-byte counter could never reach 256 and the loops would not
  // end. Together they give 256 + 65,536 names, NUL bytes included.
  for (int a = 0; a < 256; ++a) {
    names.emplace_back(1, static_cast<char>(a));
    for (int b = 0; b < 256; ++b) {
      // The braces make a string of these two characters; parentheses would mean a repeat count
      // and a character.
      names.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
  }
  const auto add_variants = [&](const auto& listed) {
    for (std::string_view name : listed) {
      for (std::size_t i = 0; i < name.size(); ++i) {
        // The byte's own value is among the 256, so the unchanged name is tested too. A
        // four-letter name such as "area" gives 4 * 256 = 1024 entries.
        for (int c = 0; c < 256; ++c) {
          std::string changed(name);
          changed[i] = static_cast<char>(c);
          names.push_back(changed);
        }
      }
      std::string upper(name);
      for (char& c : upper) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      }
      names.push_back(upper);
      names.push_back(std::string(name) + "s");
      // The name without its first byte, as the line above has it with one too many: both catch a
      // lookup that ignores length. substr(1) throws on an empty string, so no listed name may be
      // empty.
      names.push_back(std::string(name.substr(1)));
    }
  };
  add_variants(kVoidElements);
  add_variants(kObsoleteVoidElements);
  add_variants(kRawTextElements);
  add_variants(kTreeElementNames);
  add_variants(kFormattingElements);
  names.emplace_back("");
  names.emplace_back("BlockQuote");
  names.emplace_back("blockquotes");
  for (const std::string& name : names) {
    // ASSERT stops at the first mismatch instead of reporting thousands, and PrintToString makes
    // unprintable bytes in the name readable.
    ASSERT_EQ(classify_tag_name(name).bits(), listed_bits(name)) << testing::PrintToString(name);
    ASSERT_EQ(classify_tag_name(name).id(), listed_id(name)) << testing::PrintToString(name);
  }
  // The argument decides for "image", which is void with false and not with true. "Br" stays void
  // with true.
  EXPECT_TRUE(classify_tag_name("IMAGE").is_void(false));
  EXPECT_FALSE(classify_tag_name("image").is_void(true));
  EXPECT_TRUE(classify_tag_name("Br").is_void(true));
}

}  // namespace tag_name_table

}  // namespace
}  // namespace zarvo::html_transform
