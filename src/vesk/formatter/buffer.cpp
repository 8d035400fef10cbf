// List buffers, snapshots, the group id counter and the best-fitting writer.
#include "formatter/buffer.hpp"

#include <fmt/format.h>

#include "formatter/best_fitting_variants.hpp"
#include "support/internal_failure.hpp"

namespace vesk::formatter {

using zarvo::support::InternalFailure;

GroupId FormatState::new_group_id() {
  // Relaxed order is enough: the atomic addition alone makes the returned values distinct, and no
  // other data is published through it.
  const uint32_t id = next_group_id_.fetch_add(1, std::memory_order_relaxed);
  // The 32-bit value following 4,294,967,295 is 0, which is how the overflow shows.
  if (id == 0) throw InternalFailure("Group ID counter overflowed");
  return GroupId(id);
}

size_t BufferSnapshot::unwrap_position() const {
  if (any_ != nullptr) throw InternalFailure("Tried to unwrap Any snapshot as a position.");
  return count_;
}

void BufferSnapshot::check_any(std::string_view expected) const {
  if (any_ == nullptr) throw InternalFailure("Tried to unwrap Position snapshot as Any snapshot.");
  // `unwrap_any` does a `static_cast` after this check, so each snapshot type needs a `kTypeName`
  // of its own that equals its `type_name()`.
  if (any_->type_name() != expected) {
    throw InternalFailure(fmt::format("Tried to unwrap snapshot of type {} as {}", any_->type_name(), expected));
  }
}

FormatResult format_arguments(std::span<const FormatArgument> arguments, BufferRef& f) {
  for (const FormatArgument& argument : arguments) {
    // What earlier arguments wrote stays in the buffer; a caller that wants it gone must restore a
    // snapshot.
    if (FormatResult result = argument.format(f); !result) return result;
  }
  return {};
}

FormatResult BufferRef::write_fmt(std::span<const FormatArgument> arguments) {
  return format_arguments(arguments, *this);
}

FormatResult VecBuffer::write_fmt(std::span<const FormatArgument> arguments) {
  BufferRef f(*this);
  return format_arguments(arguments, f);
}

void VecBuffer::restore_snapshot(BufferSnapshot snapshot) {
  const size_t position = snapshot.unwrap_position();
  // Only a shrunken buffer is detected. A position equal to the size removes nothing.
  if (position > elements_.size()) {
    throw InternalFailure(
        "Outdated snapshot. This buffer contains fewer elements than at the time the snapshot was taken.\n"
        "Make sure that you take and restore the snapshot in order and that this snapshot belongs to the current "
        "buffer.");
  }
  // Released in order, first removed element first.
  for (size_t i = position; i < elements_.size(); ++i) {
    FormatElement released(std::move(elements_[i]));
  }
  elements_.resize(position);
}

FormatResult write_best_fitting(std::span<const FormatArgument> variants, BestFittingMode mode, Buffer& target) {
  if (variants.size() < 2) throw InternalFailure(kTooFewVariants);
  // Variants are gathered apart from `target`, which receives one finished element or, on an
  // error, nothing. The capacity is a starting guess of eight elements per variant, 24 for three;
  // the list can still grow.
  VecBuffer buffer(target.state_mut(), 8 * variants.size());
  BufferRef f(buffer);
  for (const FormatArgument& variant : variants) {
    buffer.write_element(FormatElement::start_tag(TagKind::BestFittingEntry));
    if (FormatResult result = variant.format(f); !result) {
      // Taken out of the buffer first, so that `drop_format_elements` gets the partial list,
      // including a start tag still lacking its end tag.
      std::vector<FormatElement> written = buffer.take_elements();
      drop_format_elements(written);
      return result;
    }
    buffer.write_element(FormatElement::end_tag(TagKind::BestFittingEntry));
  }
  // The element copies the list into a block of its exact length.
  target.write_element(FormatElement::best_fitting(mode, buffer.take_elements()));
  return {};
}

}  // namespace vesk::formatter
