// Elements a browser closes around a start tag inside them, inside which
// white space stays as written.
//
// A start tag closes the elements open above it up to one it closes: a
// block's start tag (div, h3, ul, ...) closes an open p, li closes an li, dd
// and dt a dd or dt, button a button, a and nobr an open a or nobr, a
// heading a heading (when it is the current node), and a form's end tag
// inside a form takes the outer form off the open elements. Every
// element between is closed with it, and what the template writes after it
// inside them lands elsewhere: in a copy of a formatting element (a, b, big,
// code, em, font, i, nobr, s, small, strike, strong, tt, u), which the next
// text reopens (`<p><a>Read<div><h3>` read with a line break after `<div>`
// puts a link around the h3 instead of inside it), or beside what follows
// the closed element (`<button><div><div><button>x</button>b</div></div>
// </button>c`: a line break between the two `</div>` would stand between
// "b" and "c"). So the formatter breaks no gap of any body inside an element
// whose subtree holds a start tag that closes it or an element open above
// it, of whatever kind the element is, and its proof holds those gaps exact.
//
// Reach follows the tree builder's scopes: a start tag (and the end tag that
// then meets an element closed already) closes nothing beyond a table, a
// cell, a caption, a template, an applet, an object or a marquee; a p
// nothing beyond a button either; an li nothing beyond an ol or a ul (a
// nested list's items close no item of the outer list).
//
// `FormattingRun` is what a walk carries down from a body to the bodies of
// its elements. Whether a start tag inside an element closes it or one of
// the elements open above it is a search of the element's subtree, which
// stops where a scope ends; a search that finds nothing records the kinds it
// looked for as absent below, until a scope ends, so each stretch of the
// tree between scope ends is searched at most once per kind (eight), and the
// work stays linear at any depth.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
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

// The working list of a search: bodies, each with the kinds still sought in
// it.
using FormattingSearch = std::vector<std::pair<const template_parser::Template*, uint8_t>>;

// The run of the body of `node`, whose own body's run is `outer`. `scratch`
// is the search's working list, kept from call to call.
FormattingRun body_run(const FormattingRun& outer, const template_parser::Node& node, FormattingSearch& scratch,
                       WorkCounter* work);

}  // namespace zarvo::template_formatter
