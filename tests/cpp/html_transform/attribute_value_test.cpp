// Tests of decode_attribute_value: an attribute value as a browser reads it.
#include "html_transform/attribute_value.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace zarvo::html_transform {
namespace {

TEST(HtmlTransformAttributeValue, DecodesAsABrowserDoes) {
  struct Case {
    std::string_view raw;
    std::string_view decoded;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a&amp;b", "a&b"},
      {"&lt&gt;", "<>"},
      {"&AMP;&amp", "&&"},
      // A legacy name run into a letter, digit or "=" stays as written.
      {"&ampx &amp1 &amp= &amp;x", "&ampx &amp1 &amp= &x"},
      {"&notit; &notin; &not;it", "&notit; \xE2\x88\x89 \xC2\xACit"},
      {"&nosuch; & &; &#; &#x; &#xZ", "&nosuch; & &; &#; &#x; &#xZ"},
      {"&#65;&#x42;&#X43&#0068;", "ABCD"},
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#128;&#x9F;&#x81;", "\xE2\x82\xAC\xC5\xB8\xC2\x81"},
      {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
      {"&NotNestedGreaterGreater;", "\xE2\xAA\xA2\xCC\xB8"},
      {"a\r\nb\rc\nd", "a\nb\nc\nd"},
      {std::string_view("a\0b", 3), "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_attribute_value(c.raw), c.decoded) << c.raw;
    EXPECT_EQ(attribute_value_is_literal(c.raw), c.raw == c.decoded && c.raw.find('&') == std::string_view::npos)
        << c.raw;
  }
}

}  // namespace
}  // namespace zarvo::html_transform
