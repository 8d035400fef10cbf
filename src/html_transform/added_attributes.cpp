// Checking and writing the attribute names that the transforms add to tags.
//
// The check is one pass over each name's bytes. Control characters (C0,
// DEL and C1) are recognised in UTF-8 form by support/control_escapes.hpp.
#include "html_transform/added_attributes.hpp"

#include <algorithm>

#include "html_transform/ascii.hpp"
#include "support/control_escapes.hpp"

namespace zarvo::html_transform {

// Names are scanned left to right and the first refused byte decides the message. Within one byte
// the blank test runs before the control test, so a TAB is reported as a blank although it is a
// control character too.
std::optional<std::string> attribute_name_problem(std::string_view name) {
  if (name.empty()) {
    return std::string("it is empty");
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (is_blank(c)) {
      return std::string("it contains a blank");
    }
    switch (c) {
      case '"':
        return std::string("it contains a quotation mark");
      case '\'':
        return std::string("it contains an apostrophe");
      case '<':
        return std::string("it contains '<'");
      case '>':
        return std::string("it contains '>'");
      case '/':
        return std::string("it contains '/'");
      case '=':
        return std::string("it contains '='");
      default:
        break;
    }
    // The test takes the whole name and an index, not just a byte, because U+0080 to U+009F take
    // two bytes in UTF-8.
    if (support::control_length_at(name, i) != 0) {
      return std::string("it contains a control character");
    }
  }
  return std::nullopt;
}

std::optional<ArgumentError> check_added_attribute_names(std::string_view argument,
                                                         std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (auto problem = attribute_name_problem(names[i])) {
      return ArgumentError{std::string(argument),
                           "item " + std::to_string(i) + " is not a valid attribute name: " + *problem};
    }
  }
  return std::nullopt;
}

std::optional<ArgumentError> check_attribute_name(std::string_view argument, std::string_view name) {
  if (auto problem = attribute_name_problem(name)) {
    return ArgumentError{std::string(argument), "not a valid attribute name: " + *problem};
  }
  return std::nullopt;
}

namespace {

// Orders a lower-cased name against `name` folded on the fly.
int compare_folded(std::string_view folded, std::string_view name) noexcept {
  // This must give the same order as the std::string comparison that sorted the folded names:
  // bytes as unsigned values, and a prefix before the longer name. With plain signed char, bytes
  // from 0x80 up would sort first and the binary search could miss names.
  const std::size_t common = std::min(folded.size(), name.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto a = static_cast<unsigned char>(folded[i]);
    const auto b = static_cast<unsigned char>(ascii_lower(name[i]));
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
  return folded.size() == name.size() ? 0 : (folded.size() < name.size() ? -1 : 1);
}

// Lengths of 63 and more share the top bit, since shifting a 64-bit value by 64 or more is
// undefined. The cap must match the one in `may_hold`.
std::uint64_t length_bit(std::size_t length) noexcept { return std::uint64_t{1} << std::min<std::size_t>(length, 63); }

}  // namespace

AddedNames::AddedNames(std::span<const std::string_view> first, std::span<const std::string_view> second) {
  // Every name folded with its place in the two lists, sorted by folded
  // name and place, so the first spelling of each name leads its run.
  std::vector<std::pair<std::string, std::size_t>> all;
  all.reserve(first.size() + second.size());
  std::vector<std::string_view> given;
  given.reserve(first.size() + second.size());
  for (const std::span<const std::string_view> list : {first, second}) {
    for (std::string_view name : list) {
      std::string folded(name);
      for (char& c : folded) {
        c = ascii_lower(c);
      }
      // The place is read before `given` grows, so it is the index this name is about to take.
      all.emplace_back(std::move(folded), given.size());
      given.push_back(name);
    }
  }
  // For the names b, B, a this gives (a,2), (b,0), (b,1), and dropping repeats leaves (a,2),
  // (b,0).
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            all.end());
  // Keep the first spellings in list order, and index them.
  std::vector<std::size_t> kept;
  kept.reserve(all.size());
  for (const auto& entry : all) {
    kept.push_back(entry.second);
  }
  std::sort(kept.begin(), kept.end());
  names_.reserve(kept.size());
  for (std::size_t place : kept) {
    // These are views of the caller's bytes, which must outlive this object; `folded_` and
    // `splice_` hold their own copies.
    names_.push_back(given[place]);
    lengths_ |= length_bit(given[place].size());
  }
  for (auto& entry : all) {
    // Turns places in the joined lists into indices in `names_`. With b, B, a, `kept` is {0, 2},
    // so the place 2 of a becomes 1. The folded names are distinct by now, so changing the second
    // members leaves the sort order intact.
    entry.second = static_cast<std::size_t>(std::lower_bound(kept.begin(), kept.end(), entry.second) - kept.begin());
  }
  folded_ = std::move(all);
  splice_.reserve(added_attributes_size(names_));
  append_added_attributes(splice_, names_);
}

std::size_t AddedNames::find(std::string_view name) const noexcept {
  // A clear bit proves the name absent; a set bit proves nothing, so the search still follows.
  if ((lengths_ & length_bit(name.size())) == 0) {
    return kNotFound;
  }
  const auto at = std::lower_bound(folded_.begin(), folded_.end(), name, [](const auto& entry, std::string_view key) {
    return compare_folded(entry.first, key) < 0;
  });
  // The lower bound is only the first entry not less than the name, so equality has to be checked.
  return at != folded_.end() && compare_folded(at->first, name) == 0 ? at->second : kNotFound;
}

void TagSplice::reset() {
  // Clearing just the noted marks keeps the cost tied to the previous tag's matches. `present_`
  // never shrinks, so old indices stay in range even after a switch to another set of names.
  for (std::size_t i : touched_) {
    present_[i] = 0;
  }
  touched_.clear();
  present_count_ = 0;
  if (present_.size() < names_->names().size()) {
    present_.resize(names_->names().size(), 0);
  }
}

void TagSplice::note(std::string_view attribute_name) {
  const std::size_t i = names_->find(attribute_name);
  // A name the tag repeats counts once. Otherwise, with names a and b, a tag carrying a twice
  // would reach a count of 2 and `empty()` would be true with b still to add.
  if (i != AddedNames::kNotFound && present_[i] == 0) {
    present_[i] = 1;
    touched_.push_back(i);
    ++present_count_;
  }
}

void TagSplice::append_remaining(std::string& out) const {
  for_each([&](std::string_view name) {
    out += ' ';
    out += name;
    out += "=\"\"";
  });
}

void append_added_attributes(std::string& out, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    out += ' ';
    out += name;
    out += "=\"\"";
  }
}

std::size_t added_attributes_size(std::span<const std::string_view> names) noexcept {
  std::size_t size = 0;
  for (std::string_view name : names) {
    // The 4 covers the space, the equals sign and two quotes: id takes 6 bytes.
    size += name.size() + 4;
  }
  return size;
}

}  // namespace zarvo::html_transform
