// Formatting elements a browser reopens, inside which white space stays as
// written.
//
// A browser keeps the formatting elements it has open (a, b, big, code, em,
// font, i, nobr, s, small, strike, strong, tt, u) in a list of their own. A
// start tag that closes an element holding one of them closes it too but
// leaves it in that list: a block's start tag (div, h3, ul, ...) closes an
// open p, li closes an li, dd and dt a dd or dt, button a button, a and nobr
// an open a or nobr. The next text there, white space included, then opens
// a copy of it, and the markup that follows goes into the copy, until the
// element's own end tag. So white space added inside such an element moves
// markup (`<p><a>Read<div><h3>` read with a line break after `<div>` puts a
// link around the h3 instead of inside it): the formatter breaks no gap of
// any body inside it, and its proof holds those gaps exact.
//
// `FormattingRun` is what a walk carries down from a body to the bodies of
// its elements. Whether a start tag inside a formatting element closes one
// of the elements open above it is a search of the element's subtree; a
// search that finds nothing records the kinds it looked for as absent below,
// so along any path a subtree is searched at most once per kind (six), and
// the work stays linear at any depth.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "template_formatter/work_counter.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

struct FormattingRun {
  // The kinds (bits below) of the elements open above the body that a
  // start tag may close.
  uint8_t open_closable = 0;
  // The closing kinds known to be absent from the body's subtree.
  uint8_t known_absent = 0;
  // The body lies inside a formatting element that a start tag inside it
  // closes: its gaps stay as written.
  bool kept = false;
};

// A formatting element of a browser's parser (ASCII case ignored).
bool is_formatting_element_name(std::string_view name);

// The run of the body of `node`, whose own body's run is `outer`. `scratch`
// is the search's working list, kept from call to call.
FormattingRun body_run(const FormattingRun& outer, const template_parser::Node& node,
                       std::vector<const template_parser::Template*>& scratch, WorkCounter* work);

}  // namespace zarvo::template_formatter
