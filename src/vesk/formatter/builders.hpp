// The builders that format rules write documents with.
//
// Each builder is a format value: it writes exactly its elements when it
// is formatted (written through `Buffer::write`, passed as content to
// another builder or as a best-fitting variant). Content is held as a
// `FormatArgument`, a borrowed reference, so a builder is meant to be
// spelled out and written within one expression:
//
//   f.write({group(indent(soft_line_break_or_space())), static_text(")")});
//
// `Memoized` is the exception: it owns its content and keeps the interned
// result, so it can be written many times and inspected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formatter/buffer.hpp"
#include "formatter/format_element.hpp"
#include "formatter/result.hpp"

namespace vesk::formatter {

// Writes a copy of one element that owns nothing.
class PlainElement {
 public:
  explicit PlainElement(FormatElement element);
  FormatResult fmt(BufferRef& f) const;

 private:
  FormatElement element_;
};

PlainElement space();
PlainElement soft_line_break();
PlainElement soft_line_break_or_space();
PlainElement hard_line_break();
PlainElement empty_line();
PlainElement expand_parent();
PlainElement line_suffix_boundary();
// A token; `text` must outlive the document and be ASCII.
PlainElement static_text(std::string_view text);

// A slice of the source (the FormatState's), checked with SourceCode::slice
// and stored with its width.
class SourceTextSlice {
 public:
  explicit SourceTextSlice(TextRange range) : range_(range) {}
  FormatResult fmt(BufferRef& f) const;

 private:
  TextRange range_;
};
SourceTextSlice source_text_slice(TextRange range);

// A SourcePosition, unless the buffer's last element is the same position.
class SourcePositionBuilder {
 public:
  explicit SourcePositionBuilder(TextSize offset) : offset_(offset) {}
  FormatResult fmt(BufferRef& f) const;

 private:
  TextSize offset_;
};
SourcePositionBuilder source_position(TextSize offset);

// A start tag, the content, the matching end tag.
class Bracketed {
 public:
  Bracketed(FormatElement start, FormatArgument content);
  FormatResult fmt(BufferRef& f) const;

 private:
  FormatElement start_;
  FormatArgument content_;
};

// `expand`: printed expanded whatever fits (expand mode Forced).
Bracketed group(FormatArgument content, std::optional<GroupId> id = std::nullopt, bool expand = false);
Bracketed conditional_group(FormatArgument content, GroupCondition condition);
// Printed only when the group (none: the enclosing one) is expanded.
Bracketed if_group_breaks(FormatArgument content, std::optional<GroupId> id = std::nullopt);
// Printed only when the group (none: the enclosing one) is flat.
Bracketed if_group_fits_on_line(FormatArgument content, std::optional<GroupId> id = std::nullopt);
Bracketed indent(FormatArgument content);
Bracketed indent_if_group_breaks(FormatArgument content, GroupId id);
Bracketed fits_expanded(FormatArgument content, std::optional<GroupCondition> condition = std::nullopt,
                        bool propagate_expand = false);
Bracketed line_suffix(FormatArgument content, uint32_t reserved_width);
Bracketed best_fit_parenthesize(FormatArgument content, std::optional<GroupId> id);

// Alternative layouts, most flat first; see write_best_fitting.
class BestFittingBuilder {
 public:
  BestFittingBuilder(std::span<const FormatArgument> variants, BestFittingMode mode)
      : variants_(variants), mode_(mode) {}
  FormatResult fmt(BufferRef& f) const { return write_best_fitting(variants_, mode_, f); }

 private:
  std::span<const FormatArgument> variants_;
  BestFittingMode mode_;
};
inline BestFittingBuilder best_fitting(std::span<const FormatArgument> variants,
                                       BestFittingMode mode = BestFittingMode::FirstLineOnly) {
  return BestFittingBuilder(variants, mode);
}

// The content formatted into a fresh buffer: nothing, its single element,
// or one Interned element holding the list; or the content's error.
using InternResult = Result<std::optional<FormatElement>, DocumentFormatError>;
InternResult interned(Buffer& f, FormatArgument content);

// A new group id from the buffer's FormatState.
GroupId new_group_id(Buffer& f);

// The compute-once cell behind Memoized.
class MemoizedCell {
 public:
  // Interns `content` on the first call; throws "reentrant init" when
  // called again while that is running.
  void ensure(Buffer& f, FormatArgument content);
  FormatResult write_copy(Buffer& f) const;
  Result<std::span<const FormatElement>, DocumentFormatError> elements() const;

 private:
  enum class State : uint8_t { Empty, Computing, Done };
  State state_ = State::Empty;
  std::optional<FormatElement> element_;
  std::optional<DocumentFormatError> error_;
};

// Content interned at most once, on its first write or inspection; every
// write re-emits a copy of the result (a shared list by one more owner),
// and an error is kept and returned by every later write.
template <class Content>
class Memoized {
 public:
  explicit Memoized(Content content) : content_(std::move(content)) {}

  FormatResult fmt(BufferRef& f) const {
    cell_.ensure(f, content_);
    return cell_.write_copy(f);
  }

  // The interned elements (one element, a shared list's elements, or none),
  // so that element_will_break can be asked; or the content's error.
  Result<std::span<const FormatElement>, DocumentFormatError> inspect(Buffer& f) const {
    cell_.ensure(f, content_);
    return cell_.elements();
  }

 private:
  Content content_;
  mutable MemoizedCell cell_;
};

template <class Content>
Memoized<Content> memoized(Content content) {
  return Memoized<Content>(std::move(content));
}

}  // namespace vesk::formatter
