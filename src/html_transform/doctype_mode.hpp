// The page's mode as its DOCTYPE sets it.
//
// A DOCTYPE's content (after the keyword and its blanks, up to its ">") is
// read as the tokenizer reads it: a name, then PUBLIC or SYSTEM and quoted
// identifiers (a missing identifier or keyword, or a ">" inside a quoted
// one, sets the force-quirks flag). Quirks mode follows from the name, the
// flag, and the standard lists of public and system identifiers; limited
// quirks and no quirks are the same to the paragraph model (only quirks
// mode leaves a paragraph open around a `<table>`). Empty identifiers
// (`PUBLIC ""`, `SYSTEM ""`) are no quirks.
#pragma once

#include <string_view>

namespace zarvo::html_transform {

// True when the DOCTYPE whose content is `content` puts the page in quirks
// mode.
bool doctype_sets_quirks(std::string_view content) noexcept;

}  // namespace zarvo::html_transform
