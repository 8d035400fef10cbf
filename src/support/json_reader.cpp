/*
 * Reads one JSON text straight into caller-owned records, with a RapidJSON SAX parse driving a
 * handler that keeps a stack of open containers. For each value the handler first asks `next` what
 * is expected and where it goes, then checks the type, stores through the description's functions
 * and counts the value in the enclosing frame. An object member's name arrives before its value
 * and waits in the frame until then. The first refusal stores a message and stops the parse;
 * `read_json` then turns it, or the parser's own error, into a line and column. Values are written
 * as they are read, so a failed read can leave the target partly filled.
 */
#include "support/json_reader.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "support/control_escapes.hpp"
#include "support/text_excerpt.hpp"

namespace zarvo::support {

// Needs at least one name to read well: an empty list gives just "one of ", which is why `Key`
// words a record without fields separately.
std::string expected_list(std::span<const std::string_view> names) {
  auto quote = [](std::string_view name) { return "`" + std::string(name) + "`"; };
  if (names.size() == 1) return quote(names[0]);
  if (names.size() == 2) return quote(names[0]) + " or " + quote(names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quote(names[i]);
  }
  return out;
}

namespace {

// The reader validates the document's own bytes, but a lone low surrogate
// escape ("\udc00") comes out of it as the three bytes ED B0 80, which are
// not UTF-8 (a lone high one is refused by the reader itself). Valid input
// never holds ED A0..ED BF, so finding one means such an escape.
bool holds_escaped_surrogate(std::string_view text) {
  for (size_t at = text.find('\xED'); at != std::string_view::npos; at = text.find('\xED', at + 1)) {
    // Valid UTF-8 follows ED only with 80..9F (U+D000 to U+D7FF), so ED 9F BF passes and ED B0 80
    // is caught. The cast matters where `char` is signed, as such a byte would compare as
    // negative.
    if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0xA0) return true;
  }
  return false;
}

// The wording RapidJSON uses for a broken surrogate pair, so a lone low surrogate reads the same
// as a lone high one.
constexpr const char* kLoneSurrogate = "The surrogate pair in string is invalid.";

// How a found value is described in "invalid type" and "invalid value".
// A found key or value is quoted by its excerpt: a message stays short
// whatever the document holds (and a key in backticks has its controls
// escaped; a string is written in JSON form).
std::string describe_number(std::string_view raw) {
  // Decided by spelling and not by value: `1e3` and `5.0` count as floating point.
  const bool integral = raw.find_first_of(".eE") == std::string_view::npos;
  return (integral ? "integer `" : "floating point `") + excerpt(raw) + "`";
}

std::string describe_string(std::string_view text) {
  std::string out = "string ";
  // The excerpt is taken before quoting, so shortening cannot cut an escape sequence or drop the
  // closing quote.
  append_json_string(out, excerpt(text));
  return out;
}

std::string ticked(std::string_view text) {
  return "`" + controls_escaped(excerpt(text), ControlsShown::InMessage) + "`";
}

// Completes "expected ..." in both type and range errors. The return after the switch covers a
// kind outside the listed ones.
std::string expected_of(const JsonValueDescription& d) {
  switch (d.kind) {
    case JsonKind::kRecord: return "struct " + std::string(d.name);
    case JsonKind::kMap: return "a map";
    case JsonKind::kSequence: return "a sequence";
    case JsonKind::kBool: return "a boolean";
    case JsonKind::kEnum: return "a string";
    case JsonKind::kString: return "a string";
    // The unsigned widths by their range, as a reader of the message knows
    // them; a signed field keeps its short name.
    case JsonKind::kI32: return "i32";
    case JsonKind::kU32: return "an integer from 0 to 4294967295";
    case JsonKind::kU64: return "an integer from 0 to 18446744073709551615";
    case JsonKind::kNode: return "a value";
  }
  return "a value";
}

// Receives the reader's events. Each callback returns true to go on or false, through `fail`, to
// stop the parse. It holds pointers to the description, the target and the stream, so these must
// outlive the parse.
class Handler {
 public:
  Handler(const JsonValueDescription& root, void* target, const rapidjson::MemoryStream* stream) : stream_(stream) {
    root_ = {&root, target, false};
    frames_.reserve(8);  // most documents nest a few levels; one allocation
  }

  const std::string& error() const { return error_; }

  // --- scalars ---------------------------------------------------------
  bool Null() {
    Slot slot;
    if (!next(slot)) return false;
    // Capture comes before the test for an optional null, so a null for a kNode field is kept as a
    // null node even when the field is optional.
    if (JsonNode* node = captured(slot, JsonNode::Type::kNull)) return done_node(*node);
    // Under a variant key null is the one accepted value; the variant itself is stored later, by
    // `end`.
    if (slot.skip || in_enum_object()) return done_scalar();
    // `target_of` is not called here, so the field's child is never made and the record keeps what
    // it had.
    if (slot.optional_null) return done_scalar();
    return invalid_type("null", *slot.description);
  }
  bool Bool(bool value) {
    Slot slot;
    if (!next(slot)) return false;
    if (JsonNode* node = captured(slot, JsonNode::Type::kBool)) {
      node->boolean = value;
      return done_node(*node);
    }
    if (slot.skip) return done_scalar();
    // Has to come before the description is used: under a variant key `next` leaves it null.
    if (in_enum_object()) return fail(std::string("invalid type: boolean `") + (value ? "true" : "false") + "`, expected unit");
    if (slot.description->kind == JsonKind::kBool) {
      slot.description->set_bool(target_of(slot), value);
      return done_scalar();
    }
    return invalid_type(value ? "boolean `true`" : "boolean `false`", *slot.description);
  }
  // With numbers parsed as strings the reader reports each number through `RawNumber`. These five
  // overloads only complete the handler interface.
  bool Int(int) { return fail("unexpected number form"); }
  bool Uint(unsigned) { return fail("unexpected number form"); }
  bool Int64(int64_t) { return fail("unexpected number form"); }
  bool Uint64(uint64_t) { return fail("unexpected number form"); }
  bool Double(double) { return fail("unexpected number form"); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    Slot slot;
    if (!next(slot)) return false;
    const std::string_view raw(text, length);
    if (JsonNode* node = captured(slot, JsonNode::Type::kNumber)) {
      node->text.assign(raw);
      return done_node(*node);
    }
    if (slot.skip) return done_scalar();
    if (in_enum_object()) return fail("invalid type: " + describe_number(raw) + ", expected unit");
    const JsonValueDescription& d = *slot.description;
    if (d.kind != JsonKind::kI32 && d.kind != JsonKind::kU32 && d.kind != JsonKind::kU64) {
      return invalid_type(describe_number(raw), d);
    }
    // A fraction or exponent is a type error even when the value is whole: `5.0` for a u32 gives
    // "invalid type: floating point `5.0`". An integer that does not fit gives "invalid value"
    // instead.
    if (raw.find_first_of(".eE") != std::string_view::npos) return invalid_type(describe_number(raw), d);
    if (d.kind == JsonKind::kU64) {
      uint64_t value = 0;
      auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
      // For an unsigned target `from_chars` takes no minus sign, so `-1` fails here, as does
      // 18446744073709551616, which is one past the maximum. The test on `end` demands that the
      // whole text was used.
      if (ec != std::errc() || end != raw.data() + raw.size()) return invalid_value(describe_number(raw), d);
      d.set_unsigned(target_of(slot), value);
      return done_scalar();
    }
    int64_t value = 0;
    auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    // Both 32-bit kinds are parsed as 64-bit first and then checked against their range:
    // 4294967296 parses but is refused for u32, and -1 is refused for u32 but accepted for i32.
    // Numbers too large for 64 bits already fail through `ec`.
    const bool fits = ec == std::errc() && end == raw.data() + raw.size() &&
                      (d.kind == JsonKind::kI32 ? (value >= INT32_MIN && value <= INT32_MAX)
                                                : (value >= 0 && value <= UINT32_MAX));
    if (!fits) return invalid_value(describe_number(raw), d);
    d.set_integer(target_of(slot), value);
    return done_scalar();
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
    // Tested before `next`, which may add a map entry or a list element, and also for strings that
    // are skipped or kept as nodes.
    if (holds_escaped_surrogate(value)) return fail(kLoneSurrogate);
    Slot slot;
    if (!next(slot)) return false;
    if (JsonNode* node = captured(slot, JsonNode::Type::kString)) {
      node->text.assign(value);
      return done_node(*node);
    }
    if (slot.skip) return done_scalar();
    if (in_enum_object()) return fail("invalid type: " + describe_string(value) + ", expected unit");
    const JsonValueDescription& d = *slot.description;
    if (d.kind == JsonKind::kString) {
      d.set_string(target_of(slot), std::string(value));
      return done_scalar();
    }
    if (d.kind == JsonKind::kEnum) {
      // The setter gets the position in `variants`, so the order of that list is part of its
      // contract with `set_enum`.
      for (size_t i = 0; i < d.variants.size(); ++i) {
        if (d.variants[i] == value) {
          d.set_enum(target_of(slot), i);
          return done_scalar();
        }
      }
      return fail("unknown variant " + ticked(value) + ", expected " + expected_list(d.variants));
    }
    return invalid_type(describe_string(value), d);
  }

  // --- containers ------------------------------------------------------
  bool StartObject() { return start(true); }
  bool StartArray() { return start(false); }

  // Only notes which member comes next; `next` uses the note when the value arrives. Maps and
  // nodes take any name, repeated ones included.
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    Frame& frame = frames_.back();
    const std::string_view key(text, length);
    if (holds_escaped_surrogate(key)) return fail(kLoneSurrogate);
    frame.key.assign(key);
    if (frame.skip || frame.mode == Mode::kMap || frame.mode == Mode::kNode) return true;
    if (frame.mode == Mode::kEnumObject) {
      // `index` counts finished values, so above zero means that one variant has already been read
      // and this is a second key.
      if (frame.index > 0) return fail("invalid length 2, expected 1 element in map");
      const auto& variants = frame.description->variants;
      for (size_t i = 0; i < variants.size(); ++i) {
        if (variants[i] == key) {
          frame.variant = i;
          return true;
        }
      }
      return fail("unknown variant " + ticked(key) + ", expected " + expected_list(variants));
    }
    // A record in object form.
    const auto& fields = frame.description->fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key != key) continue;
      // Only declared fields are tracked in `seen`, so a repeated unknown key that is skipped
      // raises no duplicate error.
      if (frame.seen & (uint64_t{1} << i)) return fail("duplicate field " + ticked(key));
      frame.seen |= uint64_t{1} << i;
      frame.field = static_cast<int32_t>(i);
      return true;
    }
    if (frame.description->skip_unknown) {
      frame.field = -2;  // the value is read and dropped
      return true;
    }
    if (fields.empty()) return fail("unknown field " + ticked(key) + ", there are no fields");
    std::vector<std::string_view> names;
    for (const auto& field : fields) names.push_back(field.key);
    return fail("unknown field " + ticked(key) + ", expected " + expected_list(names));
  }

  bool EndObject(rapidjson::SizeType) { return end(); }
  bool EndArray(rapidjson::SizeType) { return end(); }

 private:
  // A description's kind together with the form found in the text. A record has two modes because
  // an object finds its fields by name and an array by position.
  enum class Mode : uint8_t { kRecordObject, kRecordArray, kMap, kSequence, kEnumObject, kSkip, kNode };

  // One open container. The pointers in it stay usable because its parent gets no further element
  // until this frame has been popped.
  struct Frame {
    const JsonValueDescription* description = nullptr;
    void* target = nullptr;
    Mode mode = Mode::kSkip;
    bool skip = false;
    int32_t field = -1;   // record object: the field of the pending value (-2 skipped)
    size_t index = 0;     // values read so far
    // One bit per field by its position, which limits a record read from an object to 64 fields.
    uint64_t seen = 0;    // record object: fields present
    size_t variant = 0;   // enum object
    // The latest member name. For maps and nodes `next` moves it out, so it is good for one value
    // only.
    std::string key;
    JsonNode* node = nullptr;  // a value kept as read
  };

  // The answer of `next` for one value. When `skip` or `node` is set, or under a variant key,
  // `description` is null and must not be followed.
  struct Slot {
    const JsonValueDescription* description = nullptr;
    void* target = nullptr;
    bool skip = false;
    bool optional_null = false;  // an optional field, where null means none
    const JsonFieldDescription* field = nullptr;
    JsonNode* node = nullptr;  // inside a value kept as read: the new member
  };

  struct Root {
    const JsonValueDescription* description;
    void* target;
    bool used;
  };

  // Keeps the first message. Returning false makes the reader stop with its termination error,
  // which `read_json` takes as the sign to use this text.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool invalid_type(const std::string& found, const JsonValueDescription& d) {
    return fail("invalid type: " + found + ", expected " + expected_of(d));
  }
  bool invalid_value(const std::string& found, const JsonValueDescription& d) {
    return fail("invalid value: " + found + ", expected " + expected_of(d));
  }

  // What the next value must be and where it goes. The target of a field is
  // made only when the value is not an optional field's null, so `next`
  // leaves that to `target_of`.
  bool next(Slot& slot) {
    // No open container means the outermost value. The reader itself refuses a second one, so this
    // happens once per parse.
    if (frames_.empty()) {
      slot.description = root_.description;
      slot.target = root_.target;
      return true;
    }
    Frame& frame = frames_.back();
    // Everything nested in a skipped container is skipped too: its syntax is still checked, its
    // types are not.
    if (frame.skip) {
      slot.skip = true;
      return true;
    }
    switch (frame.mode) {
      case Mode::kRecordObject:
        if (frame.field == -2) {
          slot.skip = true;
          return true;
        }
        // The reader reports a member's name before its value, so `Key` has set `field` to a valid
        // index by now.
        slot.field = &frame.description->fields[static_cast<size_t>(frame.field)];
        break;
      case Mode::kRecordArray: {
        const auto& fields = frame.description->fields;
        // Refuses the first surplus element without reading on: with two fields, the third element
        // has index 2 and gives "invalid length 3, expected struct X with 2 elements".
        if (frame.index >= fields.size()) {
          return fail("invalid length " + std::to_string(frame.index + 1) + ", expected struct " +
                      std::string(frame.description->name) + " with " + std::to_string(fields.size()) +
                      (fields.size() == 1 ? " element" : " elements"));
        }
        slot.field = &fields[frame.index];
        break;
      }
      case Mode::kMap:
        slot.description = frame.description->element;
        // The entry is made before its value is checked, so a value refused later leaves the entry
        // in the map.
        slot.target = frame.description->entry(frame.target, std::move(frame.key));
        return true;
      case Mode::kSequence:
        slot.description = frame.description->element;
        slot.target = frame.description->append(frame.target);
        return true;
      case Mode::kEnumObject:
        slot.description = nullptr;  // the value under the variant key
        return true;
      case Mode::kSkip:
        slot.skip = true;
        return true;
      case Mode::kNode:
        // Names and values are added together, so `keys[i]` belongs to `items[i]`; an array leaves
        // `keys` empty.
        if (frame.node->type == JsonNode::Type::kObject) frame.node->keys.push_back(std::move(frame.key));
        slot.node = &frame.node->items.emplace_back();
        return true;
    }
    slot.description = slot.field->value;
    slot.optional_null = slot.field->presence == JsonPresence::kOptional;
    return true;
  }

  // Makes a field's child inside the innermost open record. Call it only once the value's type is
  // accepted, and before pushing a new frame, since it takes the parent from the top of the stack.
  void* target_of(const Slot& slot) {
    if (slot.field == nullptr) return slot.target;
    return slot.field->child(frames_.back().target);
  }

  // The node a value is read into when it is kept as read (a kNode target
  // or a member of one), typed `type`; nullptr otherwise.
  JsonNode* captured(const Slot& slot, JsonNode::Type type) {
    JsonNode* node = slot.node;
    if (node == nullptr && !slot.skip && slot.description != nullptr && slot.description->kind == JsonKind::kNode &&
        !in_enum_object()) {
      node = static_cast<JsonNode*>(target_of(slot));
    }
    if (node != nullptr) node->type = type;
    return node;
  }

  bool done_node(JsonNode& node) {
    // The reader reports a scalar after consuming its text, so the position is just past it.
    node.end = stream_->Tell();
    return done_scalar();
  }

  bool in_enum_object() const { return !frames_.empty() && frames_.back().mode == Mode::kEnumObject; }

  bool done_scalar() {
    if (!frames_.empty()) ++frames_.back().index;
    return true;
  }

  bool start(bool object) {
    // Tested before the push: 127 containers may be open and the 128th is refused. Skipped
    // containers and those kept as nodes count as well.
    if (frames_.size() >= kJsonMaxDepth) return fail("recursion limit exceeded");
    Slot slot;
    if (!next(slot)) return false;
    Frame frame;
    if (JsonNode* node = captured(slot, object ? JsonNode::Type::kObject : JsonNode::Type::kArray)) {
      frame.mode = Mode::kNode;
      frame.node = node;
      frames_.push_back(std::move(frame));
      return true;
    }
    if (slot.skip) {
      frame.skip = true;
      frame.mode = Mode::kSkip;
      frames_.push_back(std::move(frame));
      return true;
    }
    // Must stay ahead of the dereference below, as the description is null under a variant key.
    if (!frames_.empty() && frames_.back().mode == Mode::kEnumObject) {
      return fail(std::string("invalid type: ") + (object ? "map" : "sequence") + ", expected unit");
    }
    const JsonValueDescription& d = *slot.description;
    frame.description = &d;
    if (d.kind == JsonKind::kRecord) {
      frame.mode = object ? Mode::kRecordObject : Mode::kRecordArray;
    } else if (d.kind == JsonKind::kMap && object) {
      frame.mode = Mode::kMap;
    } else if (d.kind == JsonKind::kSequence && !object) {
      frame.mode = Mode::kSequence;
    } else if (d.kind == JsonKind::kEnum && object) {
      frame.mode = Mode::kEnumObject;
    } else {
      return invalid_type(object ? "map" : "sequence", d);
    }
    // Resolved only after the form was accepted, so a mismatch creates no optional child, and
    // before the push, while the parent is still on top.
    frame.target = target_of(slot);
    frames_.push_back(std::move(frame));
    return true;
  }

  bool end() {
    // Moved out and popped first, so that the top of the stack is the parent when the finished
    // value is counted below.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.mode == Mode::kNode) {
      frame.node->end = stream_->Tell();
    } else if (!frame.skip) {
      const JsonValueDescription& d = *frame.description;
      if (frame.mode == Mode::kRecordObject) {
        // Walks the declared order, so with several required fields absent the first declared one
        // is named.
        for (size_t i = 0; i < d.fields.size(); ++i) {
          if (d.fields[i].presence == JsonPresence::kRequired && !(frame.seen & (uint64_t{1} << i))) {
            return fail("missing field `" + std::string(d.fields[i].key) + "`");
          }
        }
      } else if (frame.mode == Mode::kRecordArray) {
        // Elements before `index` were read; only the rest can be missing. For a required and two
        // optional fields, a one-element array passes, unless `array_needs_every_field` is set:
        // then it gives "invalid length 1, expected struct X with 3 elements".
        for (size_t i = frame.index; i < d.fields.size(); ++i) {
          if (d.fields[i].presence == JsonPresence::kRequired || d.array_needs_every_field) {
            return fail("invalid length " + std::to_string(frame.index) + ", expected struct " + std::string(d.name) +
                        " with " + std::to_string(d.fields.size()) +
                        (d.fields.size() == 1 ? " element" : " elements"));
          }
        }
      } else if (frame.mode == Mode::kEnumObject) {
        // `Key` has already refused a second member, so a count other than 1 can only be the empty
        // object.
        if (frame.index != 1) return fail("invalid length 0, expected 1 element in map");
        d.set_enum(frame.target, frame.variant);
      }
    }
    if (!frames_.empty()) {
      // A finished container counts as one value of its parent, as a scalar does in `done_scalar`.
      Frame& parent = frames_.back();
      ++parent.index;
      if (parent.mode == Mode::kRecordObject) parent.field = -1;
    }
    return true;
  }

  const rapidjson::MemoryStream* stream_;
  Root root_;
  std::vector<Frame> frames_;
  std::string error_;
};

}  // namespace

std::variant<std::monostate, JsonFailure> read_json(std::string_view text, const JsonValueDescription& description,
                                                    void* target) {
  rapidjson::Reader reader;
  rapidjson::MemoryStream memory(text.data(), text.size());
  Handler handler(description, target, &memory);
  // Wraps `memory` by reference, so the handler sees the same position through its own pointer. It
  // also steps over a leading UTF-8 byte order mark, whose bytes still count in offsets.
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
  // Iterative parsing keeps nesting off the call stack; the depth limit comes from the handler's
  // `start`.
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, handler);
  if (!result.IsError()) {
    // The stream reads a NUL as its end, so the reader stops at one: the
    // text after it is text after the value all the same.
    if (stream.Tell() == text.size()) return std::monostate{};
    return json_failure_at(text, stream.Tell(),
                           rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular));
  }
  // The handler refused a value: its message is used, placed where the stream stopped. Pure syntax
  // errors take the offset from the parse result instead.
  if (result.Code() == rapidjson::kParseErrorTermination && !handler.error().empty()) {
    return json_failure_at(text, stream.Tell(), handler.error());
  }
  return json_failure_at(text, result.Offset(), rapidjson::GetParseError_En(result.Code()));
}

JsonFailure json_failure_at(std::string_view text, size_t consumed, std::string description) {
  JsonFailure failure;
  failure.description = std::move(description);
  // Line and column of the last byte consumed (column 0 before the first).
  consumed = std::min(consumed, text.size());
  const std::string_view before = text.substr(0, consumed);
  const size_t last_lf = before.rfind('\n');
  failure.line = 1 + static_cast<uint64_t>(std::count(before.begin(), before.end(), '\n'));
  failure.column = last_lf == std::string_view::npos ? consumed : consumed - last_lf - 1;
  // Happens when nothing was consumed or the last byte was a line feed. Columns are 1-based, and 0
  // in a `JsonFailure` means unknown.
  if (failure.column == 0) failure.column = 1;
  return failure;
}

}  // namespace zarvo::support
