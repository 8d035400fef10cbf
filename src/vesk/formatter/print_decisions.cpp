// The printer's decisions that measure: group modes, best fittings, fills
// and best-fit-parenthesize.
//
// Each decision pushes what the measurement needs (a frame on the call
// stack, a slice on the queue), runs a Measurer over the rest of the
// document, and takes it off again. measured_group_fits remembers that a
// measurement succeeded: until the next line ending, flat content decides
// flat without measuring again.
//
// A fill is a task of the main loop: each round measures the next items
// and separators on one running line (item, separator, item, ... until one
// does not fit), prints the pairs that fit flat, then the current item and
// its separator in the modes the measurement chose. Printing an entry
// returns to the main loop, which resumes the fill after the entry's end.
#include "formatter/best_fitting_variants.hpp"
#include "formatter/measurer.hpp"
#include "formatter/printer_state.hpp"
#include "support/internal_failure.hpp"

namespace vesk::formatter {

Result<PrintMode, InvalidDocumentError> Printer::measure_group_fits(TagKind kind, uint32_t id,
                                                                    const FrameArgs& args) {
  if (args.mode == PrintMode::Flat && s_.measured_group_fits) return PrintMode::Flat;
  s_.measured_group_fits = true;
  // Content that refers to the group is measured as if it were flat.
  if (id != 0) s_.group_modes.record(id, PrintMode::Flat);
  s_.stack.push(kind, args.with_mode(PrintMode::Flat));
  const FitsResult fits = Measurer(s_, false).fits();
  if (!fits) return fits.error();
  if (const Status error = pop_frame(kind)) return *error;
  return fits.value() ? PrintMode::Flat : PrintMode::Expanded;
}

Status Printer::print_best_fitting(const FormatElement& element, const FrameArgs& args) {
  const ElementSpan list = element.best_fitting_list();
  const size_t count = count_variants(list);
  zarvo::support::check_invariant(count >= 2, kTooFewVariants);
  if (args.mode == PrintMode::Flat && s_.measured_group_fits) {
    s_.queue.push(variant_at(list, 0));
    return begin_entry(TagKind::BestFittingEntry, args);
  }
  s_.measured_group_fits = true;
  const FrameArgs trial_args =
      args.with_mode(PrintMode::Flat).with_measure_mode(static_cast<MeasureMode>(element.best_fitting_mode()));
  size_t offset = 0;
  for (size_t index = 0; index + 1 < count; ++index) {
    const ElementSpan variant = variant_at(list, offset);
    offset += variant.size();
    if (variant.empty() || !variant.front().is_start_of(TagKind::BestFittingEntry)) {
      zarvo::support::check_invariant(index != 0, kVariantWithoutEntry);
      const FormatElement* actual = variant.empty() ? nullptr : variant.data();
      return InvalidDocumentError::expected_start_tag(TagKind::BestFittingEntry, classify_actual_start(actual));
    }
    const bool queued = s_.queue.push(variant.subspan(1));
    s_.stack.push(TagKind::BestFittingEntry, trial_args);
    const FitsResult fits = Measurer(s_, false).fits();
    if (!fits) return fits.error();
    if (const Status error = pop_frame(TagKind::BestFittingEntry)) return error;
    if (queued) s_.queue.drop_top_slice();
    if (fits.value()) {
      s_.queue.push(variant);
      return begin_entry(TagKind::BestFittingEntry, args.with_mode(PrintMode::Flat));
    }
  }
  s_.queue.push(most_expanded_variant(list));
  return begin_entry(TagKind::BestFittingEntry, args.with_mode(PrintMode::Expanded));
}

void Printer::start_fill(const FrameArgs& args) {
  s_.stack.push(TagKind::Fill, args);
  // Inside content that already fits flat, the entries print through the
  // main loop like any content.
  if (s_.measured_group_fits && args.mode == PrintMode::Flat) return;
  s_.tasks.push_back(PrintTask::fill(args));
}

Status Printer::measure_fill(PrintTask& task) {
  // Item, separator, item, ... on one line, continuing the current one,
  // until one does not fit or no entry follows.
  Measurer measurer(s_, true);
  FitsResult fits = measurer.fill_item_fits(PrintMode::Flat);
  if (!fits) return fits.error();
  FillOutcome outcome = FillOutcome::ItemExpanded;
  size_t fitting = 0;  // entries that fit: item, separator, item, ...
  while (fits.value()) {
    ++fitting;
    if (!measurer.entry_follows()) {
      outcome = FillOutcome::AllFlat;
      break;
    }
    fits = measurer.fill_item_fits(PrintMode::Flat);
    if (!fits) return fits.error();
    // An odd count of fitting entries ends on an item: a separator is next.
    if (!fits.value()) outcome = fitting % 2 == 1 ? FillOutcome::SeparatorBreaks : FillOutcome::NextItemBreaks;
  }
  const size_t pairs = fitting == 0 ? 0 : (fitting - 1) / 2;
  s_.measured_group_fits = true;
  task.outcome = outcome;
  task.flat_entries = 2 * pairs;
  task.phase = PrintTask::FillPhase::PrintPairs;
  return {};
}

Status Printer::resume_fill() {
  PrintTask& task = s_.tasks.back();
  const FrameArgs args = task.args;
  switch (task.phase) {
    case PrintTask::FillPhase::Measure: {
      const FormatElement* next = s_.queue.peek_inside_shared();
      if (next != nullptr && next->is_start_of(TagKind::Entry)) return measure_fill(task);
      if (next != nullptr && next->is_end_of(TagKind::Fill)) {
        // Done; the Fill frame stays for its end tag.
        s_.tasks.pop_back();
        return {};
      }
      return unfinished(TagKind::Fill);
    }
    case PrintTask::FillPhase::PrintPairs:
      if (task.flat_entries > 0) {
        --task.flat_entries;
        return begin_entry(TagKind::Entry, args.with_mode(PrintMode::Flat));
      }
      task.phase = PrintTask::FillPhase::PrintItem;
      [[fallthrough]];
    case PrintTask::FillPhase::PrintItem: {
      PrintMode mode = PrintMode::Flat;
      if (task.outcome == FillOutcome::ItemExpanded) {
        mode = PrintMode::Expanded;
      } else if (task.outcome == FillOutcome::SeparatorBreaks) {
        // The item fits, the separator after it does not: the item prints
        // flat if a broken separator would fit after it.
        Measurer measurer(s_, true);
        const FitsResult item = measurer.fill_item_fits(PrintMode::Flat);
        if (!item) return item.error();
        zarvo::support::check_invariant(item.value(), "assertion failed: measurer.fill_item_fits()?");
        const FitsResult separator = measurer.fill_item_fits(PrintMode::Expanded);
        if (!separator) return separator.error();
        mode = separator.value() ? PrintMode::Flat : PrintMode::Expanded;
      }
      task.phase = PrintTask::FillPhase::AfterItem;
      return begin_entry(TagKind::Entry, args.with_mode(mode));
    }
    case PrintTask::FillPhase::AfterItem: {
      const FormatElement* next = s_.queue.peek_inside_shared();
      if (next == nullptr || !next->is_start_of(TagKind::Entry)) {
        task.phase = PrintTask::FillPhase::Measure;
        return {};
      }
      task.phase = PrintTask::FillPhase::AfterSeparator;
      const PrintMode mode = task.outcome == FillOutcome::AllFlat ? PrintMode::Flat : PrintMode::Expanded;
      s_.stack.push(TagKind::Fill, args.with_mode(PrintMode::Flat));
      return begin_entry(TagKind::Entry, args.with_mode(mode));
    }
    case PrintTask::FillPhase::AfterSeparator:
      task.phase = PrintTask::FillPhase::Measure;
      return pop_frame(TagKind::Fill);
  }
  return {};
}

Status Printer::start_best_fit_parenthesize(const FormatElement& element, const FrameArgs& args) {
  const uint32_t id = element.group_id_raw();
  const auto measured = measure_group_fits(TagKind::BestFitParenthesize, id, args);
  if (!measured) return measured.error();
  PrintMode mode = measured.value();
  const std::span<const FormatElement> open = printer_constants().open_parenthesized;
  if (mode == PrintMode::Expanded) {
    // Does it fit once parenthesized and indented? If not, it prints flat
    // without parentheses and may overflow.
    if (id != 0) s_.group_modes.record(id, PrintMode::Expanded);
    s_.stack.push(TagKind::BestFitParenthesize, args.with_measure_mode(MeasureMode::EveryLine));
    s_.queue.push(open);
    const FitsResult fits = Measurer(s_, false).fits();
    if (!fits) return fits.error();
    s_.queue.drop_top_slice();
    if (const Status error = pop_frame(TagKind::BestFitParenthesize)) return error;
    mode = fits.value() ? PrintMode::Expanded : PrintMode::Flat;
  }
  if (id != 0) s_.group_modes.record(id, mode);
  if (mode == PrintMode::Expanded) s_.queue.push(open);
  s_.stack.push(TagKind::BestFitParenthesize, args.with_mode(mode));
  return {};
}

Status Printer::end_best_fit_parenthesize(const FrameArgs& args) {
  if (args.mode == PrintMode::Expanded) {
    const CallFrame& top = s_.stack.top_frame();
    if (top.kind == kRootFrameKind) return InvalidDocumentError::start_tag_missing(TagKind::BestFitParenthesize);
    if (top.kind != static_cast<uint8_t>(TagKind::Indent)) {
      return InvalidDocumentError::start_end_tag_mismatch(static_cast<TagKind>(top.kind), TagKind::Indent);
    }
    // The Indent frame opened by the queued "(": ")" goes on a line of its
    // own at the indentation outside the parentheses.
    if (const Status error = pop_frame(TagKind::Indent)) return error;
    s_.queue.push(printer_constants().close_parenthesized);
  }
  return pop_frame(TagKind::BestFitParenthesize);
}

}  // namespace vesk::formatter
