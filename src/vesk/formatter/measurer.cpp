// The measurer's rules, element by element. Each rule returns a verdict:
// decided (fits, does not fit), undecided (go on), or failed with a
// document error kept in the measurer.
#include "formatter/measurer.hpp"

#include "formatter/best_fitting_variants.hpp"
#include "formatter/source_code.hpp"
#include "formatter/text_width.hpp"

namespace vesk::formatter {

// Starts where the printer stands: its pending indentation and line width carry over, and line
// suffixes still waiting make a later boundary fail. The storage behind the queue and the stack is
// moved out of the printer state, so only one measurer at a time may hold it.
Measurer::Measurer(PrinterState& printer, bool must_be_flat)
    : printer_(printer),
      queue_(std::move(printer.measure_queue_storage), printer.queue.own_slices()),
      stack_(std::move(printer.measure_stack_storage), printer.stack.own_frames()),
      pending_indent_(printer.pending_indent),
      line_width_(printer.line_width),
      has_line_suffix_(!printer.pending_suffixes.empty()),
      must_be_flat_(must_be_flat) {}

// Hands the lent storage back for the next measurement and adds the elements popped here to the
// printer's count of work, on error returns too.
Measurer::~Measurer() {
  printer_.measured_elements += queue_.popped();
  printer_.measure_queue_storage = queue_.take_storage();
  printer_.measure_stack_storage = stack_.take_storage();
}

// Failed may be returned only after error_ is set, by fail() or recorded_mode(), since it is
// dereferenced here.
std::optional<FitsResult> Measurer::decide(FitVerdict verdict) const {
  switch (verdict) {
    case FitVerdict::Fits:
      return FitsResult(true);
    case FitVerdict::DoesNotFit:
      return FitsResult(false);
    case FitVerdict::Failed:
      return FitsResult(*error_);
    case FitVerdict::Undecided:
      break;
  }
  return std::nullopt;
}

// Pops the measurer's own slices and then the printer's remaining ones, so what follows the
// measured group on the same line counts too. Running out of elements means nothing overflowed.
FitsResult Measurer::fits() {
  for (;;) {
    const FormatElement* element = queue_.pop();
    if (element == nullptr) return true;
    if (std::optional<FitsResult> decided = decide(measure(*element))) return *decided;
  }
}

bool Measurer::entry_follows() const {
  const FormatElement* next = queue_.peek_inside_shared();
  return next != nullptr && next->is_start_of(TagKind::Entry);
}

FitsResult Measurer::fill_item_fits(PrintMode mode) {
  if (!entry_follows()) {
    return InvalidDocumentError::expected_start_tag(TagKind::Entry, classify_actual_start(queue_.peek()));
  }
  // The mode is set on a Fill frame because the Entry start tag, measured below, copies the args
  // of the frame under it. Once the closing tag has been measured both frames are gone while
  // line_width_ stays, so the next call carries on along the same line.
  stack_.push(TagKind::Fill, stack_.top().with_mode(mode));
  size_t depth = 0;
  for (;;) {
    const FormatElement* element = queue_.pop();
    if (element == nullptr) return true;
    bool closes = false;
    // Entries of a nested fill count too, so the item ends only at its own end tag: an item
    // holding one nested entry runs through depth 1, 2, 1, 0.
    if (element->is_start_of(TagKind::Entry)) {
      ++depth;
    } else if (element->is_end_of(TagKind::Entry)) {
      if (depth == 0) return InvalidDocumentError::start_tag_missing(TagKind::Entry);
      closes = --depth == 0;
    }
    // The end tag is measured before the Fill frame is popped, because its Entry frame lies on top
    // of that one. A verdict reached inside the item returns at once and leaves both frames on the
    // stack.
    if (std::optional<FitsResult> decided = decide(measure(*element))) return *decided;
    if (closes) {
      const PopResult popped = stack_.pop(TagKind::Fill);
      if (!popped) return popped.error();
      return true;
    }
  }
}

FitVerdict Measurer::measure(const FormatElement& element) {
  const FrameArgs args = stack_.top();
  switch (element.kind()) {
    case ElementKind::Space:
      return measure_text(" ", TextWidth::of_width(1), args);
    case ElementKind::Line:
      return measure_line(element.line_mode(), args);
    case ElementKind::ExpandParent:
      return must_be_flat_ ? FitVerdict::DoesNotFit : FitVerdict::Undecided;
    case ElementKind::SourcePosition:
      return FitVerdict::Undecided;
    case ElementKind::StaticText:
      return measure_text(element.text(), TextWidth::of_width(element.text().size()), args);
    case ElementKind::DynamicText:
      return measure_text(element.text(), element.text_width(), args);
    case ElementKind::SourceCodeSlice:
      return measure_text(SourceCodeSlice::text(element.slice_range(), printer_.source), element.text_width(), args);
    case ElementKind::LineSuffixBoundary:
      return has_line_suffix_ ? FitVerdict::DoesNotFit : FitVerdict::Undecided;
    case ElementKind::Interned:
      queue_.push(element.interned_elements());
      return FitVerdict::Undecided;
    case ElementKind::BestFitting:
      return measure_best_fitting(element, args);
    case ElementKind::Tag:
      return element.is_start_tag() ? measure_start_tag(element, args) : measure_end_tag(element, args);
  }
  return FitVerdict::Undecided;
}

// Charges the pending indentation with the first text of a line, so a line without text costs
// nothing. With an indent width of 4, level 2 and align 1, a text of width 10 brings an empty line
// to 9 + 10 = 19 columns.
FitVerdict Measurer::measure_text(std::string_view text, TextWidth width, const FrameArgs& args) {
  const PrinterOptions& options = printer_.options;
  line_width_ += pending_indent_.align + static_cast<uint64_t>(options.indent_width) * pending_indent_.level;
  pending_indent_ = FrameIndent{};
  if (!width.is_multiline()) {
    line_width_ += width.width();
  } else {
    for (size_t offset = 0; offset < text.size();) {
      const DecodedChar c = decode_char(text, offset);
      offset += c.length;
      if (c.code_point != '\n') {
        line_width_ += char_width(c.code_point, options.indent_width);
        continue;
      }
      if (must_be_flat_) return FitVerdict::DoesNotFit;
      if (args.measure_mode == MeasureMode::FirstLineOnly) {
        return line_width_ > options.line_width ? FitVerdict::DoesNotFit : FitVerdict::Fits;
      }
      line_width_ = 0;
    }
  }
  // The limit itself still fits: with a line width of 80, reaching 80 goes on and 81 fails. Under
  // EveryLineOverflowOk the width keeps counting, but passing the limit is no failure.
  if (line_width_ > options.line_width && args.measure_mode != MeasureMode::EveryLineOverflowOk) {
    return FitVerdict::DoesNotFit;
  }
  return FitVerdict::Undecided;
}

FitVerdict Measurer::measure_line(LineMode mode, const FrameArgs& args) {
  if (args.mode == PrintMode::Flat) {
    switch (mode) {
      case LineMode::Hard:
      case LineMode::Empty:
        // Everything up to a forced break has fitted, so the rest of the document no longer
        // matters, except for a fill item, which has to stay on one line.
        return must_be_flat_ ? FitVerdict::DoesNotFit : FitVerdict::Fits;
      case LineMode::SoftOrSpace:
        return measure_text(" ", TextWidth::of_width(1), args);
      case LineMode::Soft:
        return FitVerdict::Undecided;
    }
  }
  // An expanded break ends the first line, which fits even in a fill measurer; that is how an
  // expanded separator can pass. In the other modes measuring goes on with an empty line, whose
  // indentation waits for its first text.
  if (args.measure_mode == MeasureMode::FirstLineOnly) return FitVerdict::Fits;
  line_width_ = 0;
  pending_indent_ = args.indent;
  return FitVerdict::Undecided;
}

FitVerdict Measurer::measure_best_fitting(const FormatElement& element, const FrameArgs& args) {
  const ElementSpan list = element.best_fitting_list();
  ElementSpan variant;
  FrameArgs entry_args = args;
  if (args.mode == PrintMode::Flat) {
    variant = most_flat_variant(list);
    entry_args.measure_mode = static_cast<MeasureMode>(element.best_fitting_mode());
  } else {
    check_variant_count(list);
    variant = most_expanded_variant(list);
  }
  // The entry's frame is pushed here with the adjusted args, so its start tag is left out of the
  // queued slice; the end tag is still in it and pops the frame.
  stack_.push(TagKind::BestFittingEntry, entry_args);
  queue_.push(variant.subspan(1));
  return FitVerdict::Undecided;
}

std::optional<PrintMode> Measurer::expected_mode(uint32_t group_id, PrintMode without_id) {
  if (group_id == 0) return without_id;
  return recorded_mode(group_id);
}

std::optional<PrintMode> Measurer::recorded_mode(uint32_t group_id) {
  const Result<PrintMode, InvalidDocumentError> mode = printer_.group_modes.get(group_id);
  if (!mode) {
    error_ = mode.error();
    return std::nullopt;
  }
  return mode.value();
}

FitVerdict Measurer::measure_group_start(TagKind kind, GroupExpandMode expand, uint32_t id, const FrameArgs& args) {
  if (expand != GroupExpandMode::Measure && must_be_flat_) return FitVerdict::DoesNotFit;
  // A group set to measure stays flat only in flat content. In expanded content it counts as
  // expanded, so its first soft line can already end a first-line-only measurement as fitting.
  const PrintMode mode = expand != GroupExpandMode::Measure || args.mode == PrintMode::Expanded
                             ? PrintMode::Expanded
                             : PrintMode::Flat;
  stack_.push(kind, args.with_mode(mode));
  // Later conditions in the measured content look this id up. The entry goes into the printer's
  // own table and outlives the measurement; printing the group records its final mode over it.
  if (id != 0) printer_.group_modes.record(id, mode);
  return FitVerdict::Undecided;
}

// A branch that goes on either pushes one frame for the end tag to pop or skips past the matching
// end tag, so the stack stays in step with the tags.
FitVerdict Measurer::measure_start_tag(const FormatElement& element, const FrameArgs& args) {
  const TagKind kind = element.tag_kind();
  switch (kind) {
    case TagKind::Indent:
      stack_.push(kind, args.with_indent(args.indent.increment(printer_.options.indent_style)));
      break;
    case TagKind::Align:
      stack_.push(kind, args.with_indent(args.indent.set_alignment(element.align_count())));
      break;
    case TagKind::Dedent:
      stack_.push(kind, args.with_indent(element.dedent_target() == DedentTarget::OneLevel ? args.indent.decrement()
                                                                                           : FrameIndent{}));
      break;
    case TagKind::Group:
      return measure_group_start(kind, element.expand_mode(), element.group_id_raw(), args);
    case TagKind::ConditionalGroup: {
      const GroupCondition condition = element.condition();
      const std::optional<PrintMode> expected = expected_mode(condition.group_id, args.mode);
      if (!expected) return FitVerdict::Failed;
      if (*expected != condition.mode) {
        stack_.push(kind, args);
        break;
      }
      return measure_group_start(kind, element.expand_mode(), 0, args);
    }
    case TagKind::ConditionalContent: {
      const GroupCondition condition = element.condition();
      const std::optional<PrintMode> expected = expected_mode(condition.group_id, args.mode);
      if (!expected) return FitVerdict::Failed;
      if (*expected == condition.mode) {
        stack_.push(kind, args);
      } else {
        vesk::formatter::skip_to_matching_end(queue_, kind, &printer_.closed_lists, [](const FormatElement&) {});
      }
      break;
    }
    case TagKind::IndentIfGroupBreaks: {
      const std::optional<PrintMode> mode = recorded_mode(element.group_id_raw());
      if (!mode) return FitVerdict::Failed;
      stack_.push(kind, *mode == PrintMode::Flat
                            ? args
                            : args.with_indent(args.indent.increment(printer_.options.indent_style)));
      break;
    }
    case TagKind::Fill:
    case TagKind::Entry:
    case TagKind::Verbatim:
    case TagKind::Labelled:
    case TagKind::BestFittingEntry:
      stack_.push(kind, args);
      break;
    case TagKind::LineSuffix:
      // The reserved columns count against the limit at once, whatever the measure mode, though
      // the suffix's content is skipped. At width 78 with 3 reserved, 81 exceeds a limit of 80.
      if (element.reserved_width() != 0) {
        line_width_ += element.reserved_width();
        if (line_width_ > printer_.options.line_width) return FitVerdict::DoesNotFit;
      }
      vesk::formatter::skip_to_matching_end(queue_, kind, &printer_.closed_lists, [](const FormatElement&) {});
      has_line_suffix_ = true;
      break;
    case TagKind::FitsExpanded: {
      // Expanded content does not look at the condition. In flat content an unmet condition either
      // fails the measurement, when the tag propagates expansion, or leaves the content flat.
      if (args.mode == PrintMode::Expanded) {
        stack_.push(kind, args);
        break;
      }
      const std::optional<GroupCondition> condition = element.fits_expanded_condition();
      bool met = true;
      if (condition) {
        const std::optional<PrintMode> expected = expected_mode(condition->group_id, PrintMode::Flat);
        if (!expected) return FitVerdict::Failed;
        met = *expected == condition->mode;
      }
      if (met) {
        // Measured as it will print: expanded, and a long line inside it
        // does not fail the content around it.
        stack_.push(kind, args.with_mode(PrintMode::Expanded).with_measure_mode(MeasureMode::EveryLineOverflowOk));
      } else if (element.propagate_expand()) {
        return FitVerdict::DoesNotFit;
      } else {
        stack_.push(kind, args);
      }
      break;
    }
    case TagKind::BestFitParenthesize:
      if (element.group_id_raw() != 0) printer_.group_modes.record(element.group_id_raw(), args.mode);
      stack_.push(kind, args);
      break;
  }
  return FitVerdict::Undecided;
}

FitVerdict Measurer::pop_frame(TagKind kind) {
  const PopResult popped = stack_.pop(kind);
  return popped ? FitVerdict::Undecided : fail(popped.error());
}

FitVerdict Measurer::measure_end_tag(const FormatElement& element, const FrameArgs& args) {
  const TagKind kind = element.tag_kind();
  if (kind == TagKind::LineSuffix) {
    // Line-suffix content is skipped at its start, so this end tag has no
    // start.
    if (stack_.only_root_left()) return fail(InvalidDocumentError::start_tag_missing(kind));
    return fail(InvalidDocumentError::start_end_tag_mismatch(kind, static_cast<TagKind>(stack_.top_frame().kind)));
  }
  // The Indent on top is the one opened by the queued "(". This is met in the printer's trial with
  // parentheses, and also when a measurement started inside printed parentheses runs past their
  // end.
  if (kind == TagKind::BestFitParenthesize && args.mode == PrintMode::Expanded &&
      stack_.top_frame().kind == static_cast<uint8_t>(TagKind::Indent)) {
    // The parentheses that printing would add: ")" on a line of its own at
    // the indentation outside them.
    if (pop_frame(TagKind::Indent) == FitVerdict::Failed) return FitVerdict::Failed;
    const PopResult outer = stack_.pop(TagKind::BestFitParenthesize);
    if (!outer) return fail(outer.error());
    line_width_ = 0;
    // The indentation comes from the frame just popped: at level 1 with an indent width of 4, the
    // ")" brings the line to 5 columns. The frame now on top supplies the measure mode for it.
    pending_indent_ = outer.value().indent;
    return measure_text(")", TextWidth::of_width(1), stack_.top());
  }
  return pop_frame(kind);
}

}  // namespace vesk::formatter
