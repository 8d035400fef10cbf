// Tests of the event reader's cuts: which bytes each event holds.
#include "html_transform/html_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html_transform/void_elements.hpp"

namespace zarvo::html_transform {
namespace {

// Renders the events as "kind:content" items, e.g. "start:div class=x".
std::vector<std::string> events(std::string_view html, ReaderOptions options = {}) {
  EventReader reader(html, options);
  std::vector<std::string> out;
  Event event;
  EventReader::Status status;
  while ((status = reader.next(event)) == EventReader::Status::kEvent) {
    static constexpr const char* kNames[] = {"text", "start", "empty", "end", "comment", "bogus", "cdata", "doctype"};
    out.push_back(std::string(kNames[static_cast<int>(event.kind)]) + ":" + std::string(event.content));
    if (event.kind == EventKind::kStartTag || event.kind == EventKind::kSelfClosingTag) {
      out.back() += "|" + std::string(event.name);
    }
  }
  if (status == EventReader::Status::kError) {
    out.push_back("error:" + reader.error().message);
  }
  EXPECT_EQ(reader.next(event), status);  // the final status sticks
  return out;
}

TEST(HtmlTransformReader, CutsEvents) {
  EXPECT_EQ(events("\xEF\xBB\xBF<!DOCTYPE  html><a href='x>'>t &amp; <b/></a ><br>x< y<!--c--><?pi?>"),
            (std::vector<std::string>{"doctype:html", "start:a href='x>'|a", "text:t &amp; ", "empty:b|b", "end:a",
                                      "start:br|br", "text:x< y", "comment:<!--c-->", "bogus:<?pi?>"}));
  EXPECT_EQ(events("<script>a</b></scripts></script>"),
            (std::vector<std::string>{"start:script|script", "text:a</b></scripts>", "end:script"}));
  // An end tag's attributes are scanned as a start tag's, then dropped.
  EXPECT_EQ(events("<a></a x='>' / y=\"<b>\">t"), (std::vector<std::string>{"start:a|a", "end:a", "text:t"}));
  EXPECT_EQ(events("<a></a x='>"),
            (std::vector<std::string>{"start:a|a", "error:syntax error: tag not closed: `>` not found before end of input"}));
  EXPECT_EQ(events("<title></title><style/>s"),
            (std::vector<std::string>{"start:title|title", "end:title", "empty:style|style", "text:s"}));
}

TEST(HtmlTransformReader, VoidElementList) {
  EXPECT_EQ(kVoidElements.front(), "area");
  EXPECT_EQ(kVoidElements.back(), "wbr");
  for (std::string_view name : {"area", "BR", "Img", "wbr", "source", "track"}) {
    EXPECT_TRUE(is_void_element(name)) << name;
  }
  for (std::string_view name : {"", "b", "div", "brr", "template", "sources", "keygen"}) {
    EXPECT_FALSE(is_void_element(name)) << name;
  }
}

TEST(HtmlTransformReader, ScansAttributes) {
  const std::string_view tag = "<a x y = 'v w' z=u/v q=\"open>";
  std::vector<std::string> seen;
  const ScannedStartTag scanned = scan_start_tag(tag, 0, [&](const ScannedAttribute& a) {
    seen.push_back(std::string(a.name(tag)) + (a.has_value ? "=" + std::string(a.value(tag)) : ""));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y=v w", "z=u/v", "q=open>"}));
  EXPECT_FALSE(scanned.closed);
  // An "=" at the start of an attribute is part of its name.
  const std::string_view odd = "<a =b>";
  seen.clear();
  EXPECT_TRUE(scan_start_tag(odd, 0, [&](const ScannedAttribute& a) { seen.emplace_back(a.name(odd)); }).closed);
  EXPECT_EQ(seen, std::vector<std::string>{"=b"});
}

}  // namespace
}  // namespace zarvo::html_transform
