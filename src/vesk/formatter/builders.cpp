// The builders: each writes its fixed elements around its content.
#include "formatter/builders.hpp"

#include <utility>

#include "formatter/source_code.hpp"
#include "formatter/text_width.hpp"
#include "support/internal_failure.hpp"

namespace vesk::formatter {

// The check reads element_, not the parameter, which has already been moved from at this point.
PlainElement::PlainElement(FormatElement element) : element_(std::move(element)) {
  zarvo::support::check_invariant(!element_.is(ElementKind::DynamicText) && !element_.is(ElementKind::Interned) &&
                                      !element_.is(ElementKind::BestFitting),
                                  "a plain element owns nothing");
}

FormatResult PlainElement::fmt(BufferRef& f) const {
  f.write_element(element_);
  return {};
}

PlainElement space() { return PlainElement(FormatElement::space()); }
PlainElement soft_line_break() { return PlainElement(FormatElement::line(LineMode::Soft)); }
PlainElement soft_line_break_or_space() { return PlainElement(FormatElement::line(LineMode::SoftOrSpace)); }
PlainElement hard_line_break() { return PlainElement(FormatElement::line(LineMode::Hard)); }
PlainElement empty_line() { return PlainElement(FormatElement::line(LineMode::Empty)); }
PlainElement expand_parent() { return PlainElement(FormatElement::expand_parent()); }
PlainElement line_suffix_boundary() { return PlainElement(FormatElement::line_suffix_boundary()); }
PlainElement static_text(std::string_view text) { return PlainElement(FormatElement::static_text(text)); }

FormatResult SourceTextSlice::fmt(BufferRef& f) const {
  const std::string_view source = f.state().source_code();
  // The range goes through slice first, so the text measured on the next line is that of the range
  // slice returned, not of the raw range_.
  const TextRange range = SourceCode(source).slice(range_);
  const TextWidth width = text_width_of(SourceCodeSlice::text(range, source), f.state().indent_width());
  f.write_element(FormatElement::source_code_slice(range, width));
  return {};
}

SourceTextSlice source_text_slice(TextRange range) { return SourceTextSlice(range); }

FormatResult SourcePositionBuilder::fmt(BufferRef& f) const {
  const std::span<const FormatElement> written = f.elements();
  // Only the element written last is compared. Offset 12 written twice in a row leaves one
  // element, but 12, a token and 12 again leaves both positions.
  if (!written.empty() && written.back().is(ElementKind::SourcePosition) &&
      written.back().source_position() == offset_) {
    return {};
  }
  f.write_element(FormatElement::source_position(offset_));
  return {};
}

SourcePositionBuilder source_position(TextSize offset) { return SourcePositionBuilder(offset); }

Bracketed::Bracketed(FormatElement start, FormatArgument content) : start_(std::move(start)), content_(content) {}

FormatResult Bracketed::fmt(BufferRef& f) const {
  f.write_element(start_);
  // On an error the start tag and whatever the content wrote stay in the buffer without an end
  // tag, so the caller has to pass the error on rather than go on using the elements as a complete
  // document.
  if (FormatResult result = content_.format(f); !result) return result;
  // The end tag takes its kind from the start tag, so the two cannot disagree; FrameStack::pop
  // reports a mismatch when they do.
  f.write_element(FormatElement::end_tag(start_.tag_kind()));
  return {};
}

Bracketed group(FormatArgument content, std::optional<GroupId> id, bool expand) {
  // The mode also matters to element_will_break: a Forced group counts as a break by itself, while
  // a Measure group counts only if something inside it breaks.
  return Bracketed(FormatElement::start_group(id, expand ? GroupExpandMode::Forced : GroupExpandMode::Measure),
                   content);
}

Bracketed conditional_group(FormatArgument content, GroupCondition condition) {
  return Bracketed(FormatElement::start_conditional_group(condition, GroupExpandMode::Measure), content);
}

Bracketed if_group_breaks(FormatArgument content, std::optional<GroupId> id) {
  // The condition differs from that of if_group_fits_on_line only in its print mode, so the two
  // written with the same id act as alternatives for one group.
  return Bracketed(FormatElement::start_conditional_content(GroupCondition{GroupId::raw(id), PrintMode::Expanded}),
                   content);
}

Bracketed if_group_fits_on_line(FormatArgument content, std::optional<GroupId> id) {
  return Bracketed(FormatElement::start_conditional_content(GroupCondition{GroupId::raw(id), PrintMode::Flat}),
                   content);
}

Bracketed indent(FormatArgument content) { return Bracketed(FormatElement::start_tag(TagKind::Indent), content); }

Bracketed indent_if_group_breaks(FormatArgument content, GroupId id) {
  return Bracketed(FormatElement::start_indent_if_group_breaks(id), content);
}

Bracketed fits_expanded(FormatArgument content, std::optional<GroupCondition> condition, bool propagate_expand) {
  return Bracketed(FormatElement::start_fits_expanded(condition, propagate_expand), content);
}

Bracketed line_suffix(FormatArgument content, uint32_t reserved_width) {
  return Bracketed(FormatElement::start_line_suffix(reserved_width), content);
}

Bracketed best_fit_parenthesize(FormatArgument content, std::optional<GroupId> id) {
  return Bracketed(FormatElement::start_best_fit_parenthesize(id), content);
}

InternResult interned(Buffer& f, FormatArgument content) {
  // The buffer is separate but shares the state of `f`, so group ids still come from the same
  // source. Nothing reaches `f` itself, and if the content fails, its partial output goes away
  // with this buffer.
  VecBuffer buffer(f.state_mut());
  BufferRef ref(buffer);
  if (FormatResult result = content.format(ref); !result) return result.error();
  std::vector<FormatElement> elements = buffer.take_elements();
  if (elements.empty()) return std::optional<FormatElement>();
  // A single element is returned as it is, without a list around it, and may itself be Interned.
  // Only two or more elements are wrapped in a new list.
  if (elements.size() == 1) return std::optional<FormatElement>(std::move(elements.front()));
  return std::optional<FormatElement>(FormatElement::interned(std::move(elements)));
}

GroupId new_group_id(Buffer& f) { return f.state_mut().new_group_id(); }

void MemoizedCell::ensure(Buffer& f, FormatArgument content) {
  // Done also covers content that returned an error, so failing content is not formatted a second
  // time.
  if (state_ == State::Done) return;
  // Content that reaches its own cell while being formatted ends up here. The exception then
  // passes through the outer call, which resets the state.
  if (state_ == State::Computing) throw zarvo::support::InternalFailure("reentrant init");
  state_ = State::Computing;
  try {
    InternResult result = interned(f, content);
    if (result.ok()) {
      element_ = std::move(result).value();
    } else {
      error_ = result.error();
    }
  } catch (...) {
    // A thrown exception, unlike a returned error, is not remembered: the cell goes back to Empty
    // and a later call formats the content again. Left at Computing, every later call would be
    // taken for a reentrant one.
    state_ = State::Empty;
    throw;
  }
  state_ = State::Done;
}

// Relies on ensure having run: before that neither member is set, and this would succeed without
// writing anything, just as it does for empty content.
FormatResult MemoizedCell::write_copy(Buffer& f) const {
  if (error_) return *error_;
  if (element_) f.write_element(*element_);
  return {};
}

Result<std::span<const FormatElement>, DocumentFormatError> MemoizedCell::elements() const {
  if (error_) return *error_;
  if (!element_) return std::span<const FormatElement>();
  // Only the outermost list is opened. Lists nested in it stay single Interned elements, which
  // element_will_break enters by itself.
  if (element_->is(ElementKind::Interned)) return element_->interned_elements();
  // The span points at the cell's own element_, so it must not be used after the cell is gone.
  return std::span<const FormatElement>(&*element_, 1);
}

}  // namespace vesk::formatter
