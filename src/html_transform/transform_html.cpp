// transform_html: the event-driven rewrite.
//
// The event reader cuts the input into events; each is written straight into
// one output buffer (reserved up front) as the event writer's rules say.
// Start tags at depth 0 get the root attributes, every start tag gets the
// all-attributes: both splices are built once per call and appended whole.
// The depth counts open non-void elements, never going below zero, and is
// kept apart from the reader's own record of open elements.
//
// Tracking walks a tag's attributes by XML rules (a name, "=", a quoted
// value), the original ones and then the added ones: malformed attributes
// and repeats of an earlier name are skipped, and the first remaining one
// with the tracked name gives the value. A repeat can only matter for an
// attribute that carries the tracked name itself, so instead of a set of all
// earlier names the walk remembers whether the tracked name was seen: the
// first attribute with that name decides, captured when well formed and
// otherwise shadowing every later one. This gives the same answer as
// checking each name against a set of the earlier ones, in constant space
// and one pass, however many attributes a tag has.
#include "html_transform/transform_html.hpp"

#include <unordered_map>

#include "html_transform/ascii.hpp"
#include "html_transform/void_elements.hpp"

namespace zarvo::html_transform {
namespace {

class Transformer {
 public:
  Transformer(std::string_view html, std::span<const std::string_view> root_attributes,
              std::span<const std::string_view> all_attributes, const TransformOptions& options)
      : html_(html),
        root_attributes_(root_attributes),
        all_attributes_(all_attributes),
        options_(options) {
    // The splice of an element at depth 0 (root then all names) and of any
    // other element (all names): each is appended whole.
    all_splice_.reserve(added_attributes_size(all_attributes));
    append_added_attributes(all_splice_, all_attributes);
    root_splice_.reserve(added_attributes_size(root_attributes) + all_splice_.size());
    append_added_attributes(root_splice_, root_attributes);
    root_splice_ += all_splice_;
    output_.html.reserve(html.size() + html.size() / 8 + root_splice_.size() + 64);
  }

  Result<TransformOutput, TransformError> run() && {
    EventReader reader(html_, ReaderOptions{options_.check_end_names});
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
        const bool is_void = is_void_element(event.name);
        const bool self_closed = event.kind == EventKind::kSelfClosingTag || is_void;
        out += '<';
        out += event.content;
        add_tag_attributes(event, at_root, self_closed);
        out += self_closed ? "/>" : ">";
        // A self-closed raw-text element still opens: its content is text
        // up to its end tag.
        const bool opens = event.kind == EventKind::kStartTag ? !is_void : is_raw_text_element(event.name);
        if (opens) {
          ++depth_;
        }
        break;
      }
      case EventKind::kEndTag:
        if (!is_void_element(event.name)) {
          out += "</";
          out += event.name;
          out += '>';
          if (depth_ > 0) {
            --depth_;
          }
        } else if (ascii_iequals(event.name, "br")) {
          // Browsers make a line break of `</br>` (without its attributes);
          // every other void end tag is nothing to them.
          out += '<';
          out += event.name;
          out += "/>";
        }
        break;
      case EventKind::kComment:
        out += "<!--";
        out += event.content;
        out += "-->";
        break;
      case EventKind::kCData:
        out += "<![CDATA[";
        out += event.content;
        out += "]]>";
        break;
      case EventKind::kProcessingInstruction:
        out += "<?";
        out += event.content;
        out += "?>";
        break;
      case EventKind::kDocType:
        out += "<!DOCTYPE ";
        out += event.content;
        out += '>';
        break;
    }
  }

  // Appends the added attributes to a tag whose content was just written,
  // and records them when the tag carries the tracked attribute. The tag's
  // last value keeps what a browser reads of it: an empty unquoted one is
  // written "" before anything follows it, and a blank keeps the "/" of "/>"
  // from joining a non-empty one.
  void add_tag_attributes(const Event& tag, bool at_root, bool self_closed) {
    std::string& out = output_.html;
    const std::string& splice = at_root ? root_splice_ : all_splice_;
    if (tag.content_ends_in == LastValue::kEmpty && (self_closed || !splice.empty())) {
      out += "\"\"";
    } else if (tag.content_ends_in == LastValue::kUnquoted && self_closed && splice.empty()) {
      out += ' ';
    }
    out += splice;
    if (options_.tracked_attribute) {
      track(tag, at_root);
    }
  }

  // Finds the tracked attribute's value on `tag` (its original attributes,
  // then the added ones) and records it with the added names.
  void track(const Event& tag, bool at_root) {
    const std::string_view tracked = *options_.tracked_attribute;
    const std::string_view content = tag.content;
    bool decided = false;  // an attribute named `tracked` was met
    std::optional<std::string_view> value;
    scan_attributes(content, tag.name.size(), [&](const ScannedAttribute& attribute) {
      if (decided || attribute.name(content) != tracked) {
        return;
      }
      decided = true;
      if (attribute.has_value && attribute.quote != 0 && attribute.value_closed) {
        value = attribute.value(content);
      }
    });
    const auto walk_added = [&](std::span<const std::string_view> names) {
      for (std::string_view name : names) {
        if (!decided && name == tracked) {
          decided = true;
          value = std::string_view();  // added attributes have the empty value
        }
      }
    };
    if (at_root) {
      walk_added(root_attributes_);
    }
    walk_added(all_attributes_);
    if (!value) {
      return;
    }
    std::vector<std::string> added;
    added.reserve((at_root ? root_attributes_.size() : 0) + all_attributes_.size());
    if (at_root) {
      added.insert(added.end(), root_attributes_.begin(), root_attributes_.end());
    }
    added.insert(added.end(), all_attributes_.begin(), all_attributes_.end());
    const auto [it, inserted] = tracked_index_.try_emplace(*value, output_.tracked.size());
    if (inserted) {
      output_.tracked.emplace_back(std::string(*value), std::move(added));
    } else {
      output_.tracked[it->second].second = std::move(added);
    }
  }

  std::string_view html_;
  std::span<const std::string_view> root_attributes_;
  std::span<const std::string_view> all_attributes_;
  const TransformOptions& options_;
  std::string root_splice_;  // root names, then all names
  std::string all_splice_;
  std::size_t depth_ = 0;  // open non-void elements; a stray end tag is ignored
  TransformOutput output_;
  // Tracked values (views into the input, or empty) to their entry's index.
  std::unordered_map<std::string_view, std::size_t> tracked_index_;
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
