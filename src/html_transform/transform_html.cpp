// transform_html: the event-driven rewrite.
//
// The event reader cuts the input into events; each is written straight into
// one output buffer (reserved up front) as the event writer's rules say.
// Start tags at depth 0 get the root attributes, every start tag gets the
// all-attributes: both splices are built once per call and appended whole.
// The depth counts open non-void elements, never going below zero, and is
// lowered by what the reader says each end tag closes (in SVG and MathML
// that may be several elements, or none).
//
// Each name is added once per tag: the lists are merged once per call
// (`AddedNames`, repeats dropped ASCII case-insensitively), and a tag that
// already carries one of the names keeps its own and is not given it again
// (`TagSplice`, one lookup per attribute of the tag).
//
// Tracking reads a tag's attributes as a browser does: names compare ASCII
// case-insensitively, the first of two attributes with one name wins, and a
// value is what the browser decodes (quoted or not, "" without one,
// character references decoded). The first attribute with the tracked name
// gives the value; when the tag has none, an added attribute of that name
// gives "". The names recorded are those actually added to the tag.
#include "html_transform/transform_html.hpp"

#include <deque>

#include "html_transform/ascii.hpp"
#include "html_transform/attribute_value.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::html_transform {
namespace {

class Transformer {
 public:
  Transformer(std::string_view html, std::span<const std::string_view> root_attributes,
              std::span<const std::string_view> all_attributes, const TransformOptions& options)
      : html_(html),
        root_names_(root_attributes, all_attributes),
        all_names_(all_attributes),
        options_(options) {
    output_.html.reserve(html.size() + html.size() / 8 + root_names_.splice().size() + 64);
  }

  Result<TransformOutput, TransformError> run() && {
    // The reader lists only the attributes that may carry a name looked for.
    std::uint64_t lengths = root_names_.lengths();
    if (options_.tracked_attribute) {
      lengths |= attribute_name_length_bit(*options_.tracked_attribute);
    }
    EventReader reader(html_, ReaderOptions{options_.check_end_names, lengths});
    Event event;
    while (true) {
      switch (reader.next(event)) {
        case EventReader::Status::kEnd:
          return std::move(output_);
        case EventReader::Status::kError:
          return TransformError{reader.error()};
        case EventReader::Status::kEvent:
          write(event);
          break;
      }
    }
  }

 private:
  void write(const Event& event) {
    std::string& out = output_.html;
    switch (event.kind) {
      case EventKind::kText:
        out += event.content;
        break;
      case EventKind::kStartTag:
      case EventKind::kSelfClosingTag: {
        const bool at_root = depth_ == 0;
        const bool self_closed = event.kind == EventKind::kSelfClosingTag || event.void_element;
        // "<" and the content, as one piece of the input.
        out.append(html_.data() + event.offset, 1 + event.content.size());
        add_tag_attributes(event, at_root, self_closed);
        if (self_closed) {
          out.append("/>", 2);
        } else {
          out.push_back('>');
        }
        if (event.opens) {
          ++depth_;
        }
        text_run_begin_ = out.size();
        break;
      }
      case EventKind::kEndTag: {
        const std::size_t written = out.size();
        depth_ -= event.closes < depth_ ? event.closes : depth_;
        if (event.paragraph && !(depth_ == 0 ? root_names_ : all_names_).empty()) {
          // Browsers make an empty paragraph of a `</p>` with none in
          // scope, which takes what a `<p>` there would.
          out += '<';
          out += event.name;
          add_tag_attributes(event, depth_ == 0, false);
          out += "></";
          out += event.name;
          out += '>';
        } else if (!event.void_element) {
          if (event.end - event.offset == event.name.size() + 3) {
            out.append(html_.data() + event.offset, event.end - event.offset);  // written "</" name ">"
          } else {
            out += "</";
            out += event.name;
            out += '>';
          }
        } else if (ascii_iequals(event.name, "br")) {
          // Browsers make a line break of `</br>` (without its attributes),
          // which takes what a `<br>` there would; every other void end tag
          // is nothing to them. In SVG and MathML, where readers differ on
          // what it ends, it stays an end tag.
          if (event.in_foreign_content) {
            out += "</";
            out += event.name;
            out += '>';
          } else {
            out += '<';
            out += event.name;
            add_tag_attributes(event, depth_ == 0, true);
            out += "/>";
          }
        } else if (dropping_would_join(event)) {
          // Text on both sides would meet as markup or a character
          // reference; the end tag stays, which a browser ignores.
          out += "</";
          out += event.name;
          out += '>';
        }
        if (out.size() != written) {
          text_run_begin_ = out.size();
        }
        break;
      }
      case EventKind::kComment:
      case EventKind::kBogusComment:
      case EventKind::kCData:
        out += event.content;
        text_run_begin_ = out.size();
        break;
      case EventKind::kDocType:
        out += "<!DOCTYPE ";
        out += event.content;
        out += '>';
        text_run_begin_ = out.size();
        break;
    }
  }

  // True when the output ends in what may begin a character reference: "&"
  // and then only ASCII letters, digits and "#", all written as text since
  // the last markup written (text after a dropped end tag continues the
  // text before it). Asked only when a void end tag is dropped; the scan
  // back stops where the previous one ended, so no byte is looked at twice.
  bool reference_tail() noexcept {
    const std::string& out = output_.html;
    const bool resumes = tail_checked_at_ >= text_run_begin_;
    const std::size_t floor = resumes ? tail_checked_at_ : text_run_begin_;
    std::size_t i = out.size();
    while (i > floor && (is_ascii_alnum(out[i - 1]) || out[i - 1] == '#')) {
      --i;
    }
    const bool tail = i > floor ? out[i - 1] == '&' : resumes && tail_at_check_;
    tail_checked_at_ = out.size();
    tail_at_check_ = tail;
    return tail;
  }

  // True when dropping the void end tag `event` would let the text before
  // it and the input after it meet as something else: a "<" before a
  // letter, "/", "!" or "?" (a tag, comment or declaration), or the start
  // of a character reference before a letter, digit, "#" or ";".
  bool dropping_would_join(const Event& event) noexcept {
    if (event.end >= html_.size() || output_.html.empty()) {
      return false;
    }
    const char next = html_[event.end];
    if (output_.html.back() == '<') {
      return is_ascii_alpha(next) || next == '/' || next == '!' || next == '?';
    }
    return (is_ascii_alnum(next) || next == '#' || next == ';') && reference_tail();
  }

  // Appends the added attributes to a tag whose content was just written,
  // less the names the tag already has, and records them when the tag
  // carries the tracked attribute. The tag's last value keeps what a browser
  // reads of it: an empty unquoted one is written "" before anything follows
  // it, and a blank keeps the "/" of "/>" from joining a non-empty one.
  void add_tag_attributes(const Event& tag, bool at_root, bool self_closed) {
    std::string& out = output_.html;
    splice_.begin(at_root ? root_names_ : all_names_);
    for (const ScannedAttribute& attribute : tag.attributes) {
      splice_.saw(attribute.name(html_));
    }
    const bool adds = !splice_.empty();
    if (tag.content_ends_in == LastValue::kEmpty && (self_closed || adds)) {
      out += "\"\"";
    } else if (tag.content_ends_in == LastValue::kUnquoted && self_closed && !adds) {
      out += ' ';
    }
    splice_.append_to(out);
    if (options_.tracked_attribute) {
      track(tag);
    }
  }

  // Finds the tracked attribute's value on `tag` (its own attributes, then
  // the added ones) and records it with the added names.
  void track(const Event& tag) {
    const std::string_view tracked = *options_.tracked_attribute;
    std::optional<std::string_view> value;
    for (const ScannedAttribute& attribute : tag.attributes) {
      if (ascii_iequals(attribute.name(html_), tracked)) {
        value = attribute.has_value ? attribute.value(html_) : std::string_view();
        break;
      }
    }
    if (!value) {
      splice_.for_each([&](std::string_view name) {
        if (!value && ascii_iequals(name, tracked)) {
          value = std::string_view();  // added attributes have the empty value
        }
      });
      if (!value) {
        return;
      }
    }
    std::vector<std::string> added;
    splice_.for_each([&](std::string_view name) { added.emplace_back(name); });
    if (!attribute_value_is_literal(*value)) {
      value = decoded_values_.emplace_back(decode_attribute_value(*value));
    }
    const auto [it, inserted] = tracked_index_.try_emplace(*value, output_.tracked.size());
    if (inserted) {
      output_.tracked.emplace_back(std::string(*value), std::move(added));
    } else {
      output_.tracked[it->second].second = std::move(added);
    }
  }

  std::string_view html_;
  AddedNames root_names_;  // root names, then all names
  AddedNames all_names_;
  const TransformOptions& options_;
  TagSplice splice_;       // what the current tag receives
  std::size_t depth_ = 0;  // open elements; a stray end tag is ignored
  // Where the text written since the last markup written begins, and the
  // output's length and `reference_tail()` when it was last asked.
  std::size_t text_run_begin_ = 0;
  std::size_t tail_checked_at_ = 0;
  bool tail_at_check_ = false;
  // Tracked values that differ from their text; `tracked_index_` keys view
  // them too.
  std::deque<std::string> decoded_values_;
  TransformOutput output_;
  // Tracked values (views into the input, or empty) to their entry's index.
  support::TextViewMap<std::size_t> tracked_index_;
};

}  // namespace

Result<TransformOutput, TransformError> transform_html(std::string_view html,
                                                       std::span<const std::string_view> root_attributes,
                                                       std::span<const std::string_view> all_attributes,
                                                       const TransformOptions& options) {
  if (auto error = check_added_attribute_names("root_attributes", root_attributes)) {
    return TransformError{std::move(*error)};
  }
  if (auto error = check_added_attribute_names("all_attributes", all_attributes)) {
    return TransformError{std::move(*error)};
  }
  if (options.tracked_attribute) {
    if (auto error = check_attribute_name("track_added_attributes_for_tags_with_this_attribute",
                                          *options.tracked_attribute)) {
      return TransformError{std::move(*error)};
    }
  }
  return Transformer(html, root_attributes, all_attributes, options).run();
}

}  // namespace zarvo::html_transform
