// `project_source`: one template text reduced to its contract projection,
// the tree of everything formatting must leave alone (elements, names,
// attribute keys, kinds, quotes and static values, the meaning and the
// comments of every Python value, non-blank texts, end tags, template
// comments in their places, whitespace where it is significant, and every
// comment of the document). Whitespace that the layout rules may change is
// kept as `Structural` only.
//
// The walk keeps its own stack and each body's template comments come from
// one sorted index per parsed text, so deep and comment-heavy templates
// project in linear time. The walk is depth-first in the order of the
// checks, so of several faults the first met is reported.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formatter/result.hpp"
#include "template_parser/template_tree.hpp"
#include "template_formatter/projection/projection_records.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_formatter {

using ProjectionResult = vesk::formatter::Result<DocumentProjection, ProjectionError>;

// The projections of Python texts by label and text. The driver's two
// projections share one, so a value written alike in the input and the
// output is parsed once and compared by identity; its comparison form is
// made only if a different value is compared with it (the result is the
// same either way). Without `deferred`, every value's comparison form is
// made at once, from the same parse.
class PythonProjections {
 public:
  explicit PythonProjections(bool deferred = true) : deferred_(deferred) {}

  // The value's shared record, or `PythonFailed` with the label. `clause`
  // is the loop clause that `text` wraps, when it is one. `text` (or, for
  // a clause, the clause) is a view of a projected text, which outlives
  // these projections: the records view it.
  vesk::formatter::Result<const DeferredPython*, ProjectionError> get(
      std::string_view text, std::string_view label, std::optional<std::string_view> clause = std::nullopt);

 private:
  // A value by its label and its text (a clause's own text): views of the
  // label and of the projected text, so a key costs no copy.
  struct Key {
    std::string_view label;
    std::string_view text;
    friend bool operator==(const Key&, const Key&) = default;
  };
  // The text alone picks the bucket: the labels are a handful of fixed
  // names, and a text under two of them (rare) only shares a bucket.
  struct KeyHash {
    size_t operator()(const Key& key) const { return support::seeded_hash(key.text); }
  };
  bool deferred_;
  std::unordered_map<Key, DeferredPython, KeyHash> values_;
};

// Writes every deferred Python value of `projection` into its records
// (`syntax`, an expression's `text`), so that it no longer refers to the
// `PythonProjections` that made it; for rendering, or to keep it longer.
void settle_python_values(DocumentProjection& projection);

// `parsed`, when given, is the parse of `source` (the same text, parsed by
// `parse_template` without language or rules); otherwise it is parsed here.
// `python`, when given, keeps the Python projections for another call.
// `tokens_checked`: `parsed` is a tree from which a plan of `source` was
// built, so the spans of its tokens that the plan checks hold their text
// already and are not checked again.
ProjectionResult project_source(std::string_view source, const template_parser::Template* parsed = nullptr,
                                PythonProjections* python = nullptr, bool tokens_checked = false);

struct FragmentParts {
  std::string_view prefix;
  std::string_view body;
  std::string_view suffix;
};

// "<>" and "</>" with the whitespace around them, and the text between
// (the whole value, with empty prefix and suffix, when it is not wrapped).
// The wrapper is found as the parser finds it (past Unicode White_Space).
FragmentParts split_fragment_value(std::string_view value);

// `Python` of the expression's comparison form and comments, or
// `PythonFailed` with the label.
vesk::formatter::Result<AttrValueProjection, ProjectionError> project_python(std::string_view text,
                                                                             std::string_view label);

}  // namespace zarvo::template_formatter
