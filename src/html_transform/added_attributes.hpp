// Checking and writing the attribute names that the transforms add to tags.
//
// Both engines add each caller-given name as ` name=""`. A name is written
// into markup verbatim, so a name holding a blank, a quote or a tag delimiter
// would inject markup (`x onload=alert(1) y`). The names are therefore
// checked once per call, before any markup is read, and the first bad one is
// reported as an ArgumentError whose message the binding raises as
// ValueError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::html_transform {

// A refused argument. `message()` is the complete text for Python's
// ValueError: "argument 'root_attributes': item 1 is not a valid attribute
// name: it contains a blank".
struct ArgumentError {
  std::string argument;  // the Python parameter name
  std::string reason;    // what is wrong with it

  std::string message() const { return "argument '" + argument + "': " + reason; }
  friend bool operator==(const ArgumentError&, const ArgumentError&) = default;
};

// Why `name` cannot be added as an attribute name, or nullopt when it can.
// Refused: the empty name, and names holding a blank (TAB, LF, FF, CR,
// SPACE), a quotation mark, an apostrophe, "<", ">", "/", "=", or a control
// character (U+0000-U+001F, U+007F-U+009F).
std::optional<std::string> attribute_name_problem(std::string_view name);

// Checks every name of `names`, in order; the first refused one gives the
// error, naming `argument` and the item's index.
std::optional<ArgumentError> check_added_attribute_names(std::string_view argument,
                                                         std::span<const std::string_view> names);

// Checks one attribute name given on its own (the name a placeholder or a
// tracked value is found by): refused as the names to add are, since it
// could never match an attribute.
// "argument 'placeholder_attr': not a valid attribute name: it is empty".
std::optional<ArgumentError> check_attribute_name(std::string_view argument, std::string_view name);

// The names one call adds to a tag, each once. A browser keeps the first of
// two attributes with the same name (ASCII case-insensitively), so a name
// that the lists repeat is added once, in its first spelling and place, and
// a name the tag already has is not added at all (see `TagSplice`).
class AddedNames {
 public:
  AddedNames() = default;
  // `first` then `second`, repeats dropped.
  explicit AddedNames(std::span<const std::string_view> first, std::span<const std::string_view> second = {});

  std::span<const std::string_view> names() const noexcept { return names_; }
  bool empty() const noexcept { return names_.empty(); }
  // ` name=""` for every name, in order.
  const std::string& splice() const noexcept { return splice_; }
  // The index in `names()` of `name`, compared ASCII case-insensitively, or
  // `kNotFound`. Logarithmic in the number of names.
  std::size_t find(std::string_view name) const noexcept;
  // False when no name is as long as `name`: a test that rules out most
  // attributes at once.
  // Bit min(length, 63) set for the length of every name.
  std::uint64_t lengths() const noexcept { return lengths_; }
  bool may_hold(std::string_view name) const noexcept {
    return (lengths_ >> (name.size() < 63 ? name.size() : 63) & 1) != 0;
  }

  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

 private:
  std::vector<std::string_view> names_;
  std::vector<std::pair<std::string, std::size_t>> folded_;  // lower-cased names, sorted, with their index
  std::uint64_t lengths_ = 0;  // bit min(length, 63) set for every name's length
  std::string splice_;
};

// What one tag receives of a set of `AddedNames`: the names it does not
// already carry. Reused from tag to tag; `begin` starts a tag, `saw` notes
// each of its attribute names.
class TagSplice {
 public:
  void begin(const AddedNames& names) {
    names_ = &names;
    if (!touched_.empty() || present_.size() < names.names().size()) {
      reset();
    }
  }
  void saw(std::string_view attribute_name) {
    if (names_ != nullptr && names_->may_hold(attribute_name)) {
      note(attribute_name);
    }
  }
  // True when nothing is left to add.
  bool empty() const noexcept { return names_ == nullptr || present_count_ == names_->names().size(); }
  // Appends ` name=""` for every name to add.
  void append_to(std::string& out) const {
    if (names_ != nullptr && present_count_ == 0) {
      out += names_->splice();
    } else {
      append_remaining(out);
    }
  }
  // Calls `f(name)` for every name to add, in order.
  template <class F>
  void for_each(F&& f) const {
    if (names_ == nullptr) {
      return;
    }
    const std::span<const std::string_view> names = names_->names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (present_count_ == 0 || present_[i] == 0) {
        f(names[i]);
      }
    }
  }

 private:
  void reset();
  void note(std::string_view attribute_name);
  void append_remaining(std::string& out) const;

  const AddedNames* names_ = nullptr;
  std::vector<unsigned char> present_;  // per name: the tag has it already
  std::vector<std::size_t> touched_;    // indices set in `present_`, to clear them
  std::size_t present_count_ = 0;
};

// Appends ` name=""` for each name, in order.
void append_added_attributes(std::string& out, std::span<const std::string_view> names);

// The length `append_added_attributes` would append.
std::size_t added_attributes_size(std::span<const std::string_view> names) noexcept;

}  // namespace zarvo::html_transform
