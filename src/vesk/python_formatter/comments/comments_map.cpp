// The comments map's pushes, lookups and its counted handle.
//
// Each push either extends the key's in-order entry in place (its ranges
// end where `parts` ends, and the new comment comes in the order leading,
// dangling, trailing), creates a new in-order entry, or converts the entry
// to its own three lists and appends there. Positions are one-based u32;
// a position that would reach 0xFFFFFFFF is an internal failure.
#include "python_formatter/comments/comments_map.hpp"

#include <bit>

#include "support/internal_failure.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_formatter {

using python_ast::PythonNodeRef;
using zarvo::support::InternalFailure;

namespace {

// Wrapping round to 0 would turn a position into the "none" value of an entry, hence the throw.
uint32_t incremented(uint32_t position) {
  if (position == UINT32_MAX) throw InternalFailure("attempt to add with overflow");
  return position + 1;
}

}  // namespace

std::string_view comment_line_position_name(CommentLinePosition position) {
  return position == CommentLinePosition::OwnLine ? "OwnLine" : "EndOfLine";
}

// Binary search for the split between end-of-line and own-line comments. It relies on the list
// holding every end-of-line comment before the first own-line one. Without an own-line comment it
// returns the list's size, which is 0 for an empty list.
size_t first_own_line_comment(CommentList comments) {
  size_t low = 0;
  size_t high = comments.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (comments[middle].is_own_line()) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// Walks back from the comment over blanks, tabs and form feeds to the first other character. A
// line break there, or the start of the source, means the comment has its line to itself; in `x  #
// a` the walk stops at `x` and the answer is EndOfLine.
CommentLinePosition comment_line_position(TextSize start, std::string_view source) {
  size_t i = start.to_size();
  while (i > 0) {
    const char c = source[i - 1];
    if (c == ' ' || c == '\t' || c == '\f') {
      --i;
      continue;
    }
    return (c == '\n' || c == '\r') ? CommentLinePosition::OwnLine : CommentLinePosition::EndOfLine;
  }
  return CommentLinePosition::OwnLine;
}

// The multiplication carries the address's entropy into the high bits and the rotation brings
// those down to the low ones. Keys of different kind at one address collide, which is allowed
// because equality still tells them apart.
size_t CommentsMapKeyHash::operator()(const PythonNodeRef& key) const {
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.node));
  return static_cast<size_t>(std::rotl(address * 0xf1357aea2e62a9c5ull, 26));
}

// The size is checked before the push, so this failure leaves the list as it was. Positions are
// one-based: the first comment has index 0 and position 1, and the call returns 2.
uint32_t CommentsMap::append_part(SourceComment comment) {
  if (parts_.size() >= UINT32_MAX - 1) throw InternalFailure("assertion failed: value < u32::MAX as usize");
  parts_.push_back(comment);
  return static_cast<uint32_t>(parts_.size()) + 1;
}

// Takes the last boundary that is set, so it is meant for in-order entries alone. `{1, 2, 0, 0}`
// ends at 1 and `{1, 2, 3, 0}` at 2; an end equal to the size of `parts_` means that the key's
// comments are the newest ones.
uint32_t CommentsMap::entry_end(const Entry& entry) {
  if (entry.trailing_end != 0) return entry.trailing_end - 1;
  if (entry.trailing_start != 0) return entry.trailing_start - 1;
  return entry.dangling_start - 1;
}

CommentsMap::Entry CommentsMap::entry_to_out_of_order(const Entry& entry) {
  if (entry.trailing_end != 0 && entry.trailing_start == 0) {
    throw InternalFailure("Trailing end shouldn't be set if trailing start is none");
  }
  const uint32_t leading_begin = entry.leading_start - 1;
  const uint32_t dangling_begin = entry.dangling_start - 1;
  // An unset boundary collapses to the one before it, which gives an empty range. `{1, 3, 4, 0}`
  // yields leading 0 to 2, dangling 2 to 3 and an empty trailing range at 3.
  const uint32_t dangling_end = entry.trailing_start != 0 ? entry.trailing_start - 1 : dangling_begin;
  const uint32_t trailing_end = entry.trailing_end != 0 ? entry.trailing_end - 1 : dangling_end;
  const auto k = static_cast<uint32_t>(out_of_order_parts_.size());
  // Reserve first so that a failed allocation leaves the lists whole.
  out_of_order_parts_.reserve(out_of_order_parts_.size() + 3);
  // All three copies are made before the first list is pushed. A failed copy therefore cannot
  // leave one or two lists behind, which would shift the groups of three that later entries index.
  std::vector<SourceComment> leading(parts_.begin() + leading_begin, parts_.begin() + dangling_begin);
  std::vector<SourceComment> dangling(parts_.begin() + dangling_begin, parts_.begin() + dangling_end);
  std::vector<SourceComment> trailing(parts_.begin() + dangling_end, parts_.begin() + trailing_end);
  out_of_order_parts_.push_back(std::move(leading));
  out_of_order_parts_.push_back(std::move(dangling));
  out_of_order_parts_.push_back(std::move(trailing));
  // The zero `leading_start` marks the entry as out of order, and from here on `dangling_start` is
  // a zero-based list index, not a position.
  return Entry{0, k, 0, 0};
}

// The comment has to go in first because the entry is built from its position. Taking it back on
// failure keeps `parts_` free of a comment that no entry covers.
template <class MakeEntry>
void CommentsMap::insert_entry(PythonNodeRef key, SourceComment comment, MakeEntry make_entry) {
  const uint32_t past = append_part(comment);
  try {
    index_.emplace(key, make_entry(past));
  } catch (...) {
    parts_.pop_back();
    throw;
  }
}

void CommentsMap::push_leading(PythonNodeRef key, SourceComment comment) {
  const auto n = static_cast<uint32_t>(parts_.size());
  const auto found = index_.find(key);
  if (found == index_.end()) {
    insert_entry(key, comment, [](uint32_t past) { return Entry{past - 1, past, 0, 0}; });
    return;
  }
  Entry& entry = found->second;
  // An unset `trailing_start` shows that no dangling or trailing comment has come yet, and the end
  // test that no other key has pushed since. With one comment stored, `{1, 2, 0, 0}` then grows to
  // `{1, 3, 0, 0}`.
  if (entry.is_in_order() && entry.trailing_start == 0 && entry_end(entry) == n) {
    append_part(comment);
    entry.dangling_start = incremented(entry.dangling_start);
    return;
  }
  if (entry.is_in_order()) entry = entry_to_out_of_order(entry);
  out_of_order_parts_[entry.dangling_start].push_back(comment);
}

void CommentsMap::push_dangling(PythonNodeRef key, SourceComment comment) {
  const auto n = static_cast<uint32_t>(parts_.size());
  const auto found = index_.find(key);
  if (found == index_.end()) {
    // Equal leading and dangling starts make the leading range empty, while the nonzero
    // `leading_start` still marks the entry as in order.
    insert_entry(key, comment, [](uint32_t past) { return Entry{past - 1, past - 1, past, 0}; });
    return;
  }
  Entry& entry = found->second;
  if (entry.is_in_order() && entry.trailing_end == 0 && entry_end(entry) == n) {
    append_part(comment);
    // The first dangling comment opens its range at `dangling_start`, so `{1, 2, 0, 0}` becomes
    // `{1, 2, 3, 0}`. Later ones only move the end.
    entry.trailing_start =
        entry.trailing_start != 0 ? incremented(entry.trailing_start) : incremented(entry.dangling_start);
    return;
  }
  if (entry.is_in_order()) entry = entry_to_out_of_order(entry);
  out_of_order_parts_[entry.dangling_start + 1].push_back(comment);
}

void CommentsMap::push_trailing(PythonNodeRef key, SourceComment comment) {
  const auto n = static_cast<uint32_t>(parts_.size());
  const auto found = index_.find(key);
  if (found == index_.end()) {
    insert_entry(key, comment, [](uint32_t past) { return Entry{past - 1, past - 1, past - 1, past}; });
    return;
  }
  Entry& entry = found->second;
  // Trailing comments come last in the order, so unlike the other two pushes this one needs no
  // test for later parts; being at the end of `parts_` is enough.
  if (entry.is_in_order() && entry_end(entry) == n) {
    if (entry.trailing_start == 0 && entry.trailing_end != 0) {
      throw InternalFailure("internal error: entered unreachable code");
    }
    append_part(comment);
    if (entry.trailing_start != 0 && entry.trailing_end != 0) {
      entry.trailing_end = incremented(entry.trailing_end);
    } else if (entry.trailing_start != 0) {
      entry.trailing_end = incremented(entry.trailing_start);
    } else {
      // With no dangling comment so far, the trailing range starts where the leading one ends:
      // `{1, 2, 0, 0}` becomes `{1, 2, 2, 3}`, with an empty dangling range.
      entry.trailing_start = entry.dangling_start;
      entry.trailing_end = incremented(entry.dangling_start);
    }
    return;
  }
  if (entry.is_in_order()) entry = entry_to_out_of_order(entry);
  out_of_order_parts_[entry.dangling_start + 2].push_back(comment);
}

// A key without an entry gets three empty lists, so callers need not ask `has_entry` first. The
// boundaries of an in-order entry are read as in `entry_to_out_of_order`.
LeadingDanglingTrailing CommentsMap::leading_dangling_trailing(PythonNodeRef key) const {
  if (index_.empty()) return {};  // the common case: a root without comments
  const auto found = index_.find(key);
  if (found == index_.end()) return {};
  const Entry& entry = found->second;
  if (!entry.is_in_order()) {
    const uint32_t k = entry.dangling_start;
    return {out_of_order_parts_[k], out_of_order_parts_[k + 1], out_of_order_parts_[k + 2]};
  }
  if (entry.trailing_end != 0 && entry.trailing_start == 0) {
    throw InternalFailure("Trailing end shouldn't be set if trailing start is none");
  }
  const SourceComment* base = parts_.data();
  const uint32_t leading_begin = entry.leading_start - 1;
  const uint32_t dangling_begin = entry.dangling_start - 1;
  const uint32_t dangling_end = entry.trailing_start != 0 ? entry.trailing_start - 1 : dangling_begin;
  const uint32_t trailing_end = entry.trailing_end != 0 ? entry.trailing_end - 1 : dangling_end;
  return {CommentList(base + leading_begin, dangling_begin - leading_begin),
          CommentList(base + dangling_begin, dangling_end - dangling_begin),
          CommentList(base + dangling_end, trailing_end - dangling_end)};
}

bool CommentsMap::has_trailing_own_line(PythonNodeRef key) const {
  for (const SourceComment& comment : trailing(key)) {
    if (comment.is_own_line()) return true;
  }
  return false;
}

bool CommentsMap::is_in_order(PythonNodeRef key) const {
  const auto found = index_.find(key);
  return found != index_.end() && found->second.is_in_order();
}

// Goes through the index, not through `parts_`, so copies left behind by a conversion are not
// counted. An ordinal that no list holds stays null in the result, which lets the caller notice a
// comment that was never attached. The pointers lead into the map's own lists.
std::vector<const SourceComment*> CommentsMap::comments_in_source_order(size_t count) const {
  std::vector<const SourceComment*> ordered(count, nullptr);
  auto place = [&](CommentList list) {
    for (const SourceComment& comment : list) {
      if (comment.ordinal >= count || ordered[comment.ordinal] != nullptr) {
        throw InternalFailure("comments map holds a comment twice or one of another root");
      }
      ordered[comment.ordinal] = &comment;
    }
  };
  for (const auto& [key, entry] : index_) {
    const LeadingDanglingTrailing lists = leading_dangling_trailing(key);
    place(lists.leading);
    place(lists.dangling);
    place(lists.trailing);
  }
  return ordered;
}

SharedCommentsMap SharedCommentsMap::make(CommentsMap map) {
  SharedCommentsMap handle;
  handle.block_ = new Block{1, 1, std::move(map)};
  return handle;
}

SharedCommentsMap::SharedCommentsMap(const SharedCommentsMap& other) : block_(other.block_) {
  if (block_ == nullptr) return;
  // Tested before the increment, since a count that wrapped to 0 would break the release of the
  // block.
  if (block_->strong == kMaxStrongCount) {
    block_ = nullptr;
    throw InternalFailure("comments map reference count overflowed");
  }
  ++block_->strong;
}

const CommentsMap& SharedCommentsMap::map() const {
  zarvo::support::check_invariant(block_ != nullptr, "comments map handle is empty");
  return block_->map;
}

void SharedCommentsMap::release() noexcept {
  if (block_ == nullptr) return;
  // The handle is emptied first, so a second release of it does nothing. All strong references
  // together hold one weak count, given up only when the last strong one goes.
  Block* block = std::exchange(block_, nullptr);
  if (--block->strong != 0) return;
  // The contents go first; the block follows when no weak reference is left.
  block->map = CommentsMap();
  if (--block->weak == 0) delete block;
}

}  // namespace vesk::python_formatter
