// The printer's main loop and its rules per element.
//
// The loop pops elements from the queue and prints them under the args of
// the top call frame. Indentation is written lazily, when the first text
// of a line is printed, so no line ends in blanks and a hard line on an
// empty line writes nothing. Line suffixes are collected when they are met
// and queued in front of the next line break (with a frame holding the
// args of the place where they were written).
//
// Entries of best fittings and fills are printed by the same loop rather
// than by nested calls: starting an entry pushes its frame and a task that
// counts Entry and BestFittingEntry tags; the end tag that closes it pops
// the task, and a fill waiting for the entry resumes. So nesting of any
// depth never grows the C stack.
#include "formatter/printer_state.hpp"

#include <algorithm>
#include <utility>

#include "formatter/measurer.hpp"
#include "formatter/source_code.hpp"
#include "formatter/text_width.hpp"
#include "support/internal_failure.hpp"

namespace vesk::formatter {

using zarvo::support::check_invariant;

// Small ids index a byte table and larger ones go to a map, so a huge id does not blow up the
// table. The table at least doubles when it grows: recording id 4 in a table of 4 makes it 8 long,
// id 20 makes it 21. The gaps are filled with kUnrecorded, and a second record of an id replaces
// the first.
void GroupModes::record(uint32_t id, PrintMode mode) {
  if (id >= kDenseLimit) {
    sparse_[id] = mode;
    return;
  }
  if (id >= dense_.size()) dense_.resize(std::max<size_t>(id + 1, dense_.size() * 2), kUnrecorded);
  dense_[id] = static_cast<uint8_t>(mode);
}

Result<PrintMode, InvalidDocumentError> GroupModes::get(uint32_t id) const {
  if (id >= kDenseLimit) {
    const auto found = sparse_.find(id);
    if (found != sparse_.end()) return found->second;
  } else if (id < dense_.size() && dense_[id] != kUnrecorded) {
    return static_cast<PrintMode>(dense_[id]);
  }
  return InvalidDocumentError::unknown_group_id(id);
}

// The queue is given these elements by address, so they live in one static object that outlasts
// every printer run. The opening list starts an Indent without ending it;
// end_best_fit_parenthesize() pops that frame.
const PrinterConstants& printer_constants() {
  static const PrinterConstants constants{
      {FormatElement::static_text("("), FormatElement::start_tag(TagKind::Indent),
       FormatElement::line(LineMode::Hard)},
      {FormatElement::line(LineMode::Hard), FormatElement::static_text(")")},
      FormatElement::line(LineMode::Hard),
      FormatElement::end_tag(TagKind::LineSuffix),
  };
  return constants;
}

PrintResult print_document(std::string_view source, const PrinterOptions& options,
                           std::span<const FormatElement> elements, PrintWork* work) {
  return Printer(source, options).print(elements, work);
}

PrintResult Printer::print(std::span<const FormatElement> elements, PrintWork* work) {
  s_.output.reserve(s_.source.size());
  s_.stack.push_root();
  s_.queue.push(elements);
  const Status error = run();
  // Counted before the error is looked at, so a failed run reports its work too. Elements read by
  // measurements are added to those the printer popped itself.
  if (work != nullptr) work->elements_read += s_.queue.popped() + s_.measured_elements + s_.closed_lists.walked();
  if (error) return PrintError{*error};
  // A source position with no text or line ending after it is still waiting here; it marks the end
  // of the output.
  if (s_.pending_source_position) {
    check_invariant(s_.output.size() <= UINT32_MAX, "the output of a document is limited to 4 GiB");
    s_.markers.push_back(SourceMarker{*s_.pending_source_position, static_cast<uint32_t>(s_.output.size())});
  }
  Printed printed;
  printed.code = std::move(s_.output);
  printed.sourcemap = std::move(s_.markers);
  printed.verbatim_ranges = std::move(s_.verbatim_ranges);
  return printed;
}

Status Printer::run() {
  for (;;) {
    // A fill on top of the tasks runs before the next element is popped. While one of its entries
    // prints, that entry's task lies above it, so the fill waits until the entry is closed.
    if (!s_.tasks.empty() && s_.tasks.back().sort == PrintTask::Sort::Fill) {
      if (const Status error = resume_fill()) return error;
      continue;
    }
    const FormatElement* element = s_.queue.pop();
    if (element == nullptr) {
      if (!s_.tasks.empty()) return unfinished(s_.tasks.back().kind);
      // Suffixes left at the end are queued without a line break and the loop goes round again;
      // the run ends once none are pending.
      if (queue_pending_line_suffixes(nullptr)) continue;
      return {};
    }
    // Nested entries of either kind raise the depth and lower it again, so only the entry's own
    // end tag brings it to zero. That one is handled here; the nested tags go on to print_one(),
    // which pushes and pops their frames.
    if (!s_.tasks.empty() && element->is_tag() &&
        (element->tag_kind() == TagKind::Entry || element->tag_kind() == TagKind::BestFittingEntry)) {
      PrintTask& task = s_.tasks.back();
      if (element->is_start_tag()) {
        ++task.depth;
      } else if (--task.depth == 0) {
        s_.tasks.pop_back();
        if (const Status error = pop_frame(element->tag_kind())) return error;
        continue;
      }
    }
    if (const Status error = print_one(*element)) return error;
  }
}

InvalidDocumentError Printer::unfinished(TagKind kind) const {
  if (s_.stack.only_root_left()) return InvalidDocumentError::start_tag_missing(kind);
  return InvalidDocumentError::start_end_tag_mismatch(kind, static_cast<TagKind>(s_.stack.top_frame().kind));
}

// Pops the start tag itself, so run() does not count it, and pushes the frame with the mode the
// caller chose, which may differ from the surrounding one. The task pushed here is removed by
// run() at the matching end tag.
Status Printer::begin_entry(TagKind kind, const FrameArgs& args) {
  const FormatElement* start = s_.queue.pop();
  if (start == nullptr || !start->is_tag() || start->tag_kind() != kind) {
    return InvalidDocumentError::expected_start_tag(kind, classify_actual_start(start));
  }
  s_.stack.push(kind, args);
  s_.tasks.push_back(PrintTask::entry(kind));
  return {};
}

Status Printer::pop_frame(TagKind kind) {
  const PopResult popped = s_.stack.pop(kind);
  if (!popped) return popped.error();
  return {};
}

Result<PrintMode, InvalidDocumentError> Printer::expected_mode(uint32_t group_id, PrintMode without_id) const {
  if (group_id == 0) return without_id;
  return s_.group_modes.get(group_id);
}

Status Printer::print_one(const FormatElement& element) {
  const FrameArgs args = s_.stack.top();
  switch (element.kind()) {
    case ElementKind::Space:
      print_text(" ", TextWidth::of_width(1));
      break;
    case ElementKind::Line: {
      const LineMode mode = element.line_mode();
      if (args.mode == PrintMode::Flat && (mode == LineMode::SoftOrSpace || mode == LineMode::Soft)) {
        if (mode == LineMode::SoftOrSpace) print_text(" ", TextWidth::of_width(1));
      } else if (queue_pending_line_suffixes(&element)) {
        // The suffixes print first, then this line break again.
      } else {
        // Compares bytes written and not the width, because a line suffix's reserved width raises
        // line_width on a line that is still empty. After "a", a Hard line writes one line ending
        // and a second Hard line none, while an Empty line right after "a" writes two.
        if (s_.output.size() > s_.line_start) {
          push_pending_marker();
          write_line_ending();
        }
        if (mode == LineMode::Empty) {
          push_pending_marker();
          write_line_ending();
        }
        // Replaces any indentation still waiting, so of several breaks in a row the last one's
        // indentation counts.
        s_.pending_indent = args.indent;
      }
      break;
    }
    case ElementKind::ExpandParent:
      break;
    case ElementKind::SourcePosition:
      s_.pending_source_position = element.source_position();
      break;
    case ElementKind::StaticText:
      print_text(element.text(), TextWidth::of_width(element.text().size()));
      break;
    case ElementKind::DynamicText:
      print_text(element.text(), element.text_width());
      break;
    case ElementKind::SourceCodeSlice:
      print_text(SourceCodeSlice::text(element.slice_range(), s_.source), element.text_width());
      break;
    case ElementKind::LineSuffixBoundary:
      // Without waiting suffixes this prints nothing; otherwise they print and a hard line follows
      // them.
      queue_pending_line_suffixes(&printer_constants().hard_line);
      break;
    case ElementKind::Interned:
      s_.queue.push(element.interned_elements());
      break;
    case ElementKind::BestFitting:
      return print_best_fitting(element, args);
    case ElementKind::Tag:
      if (element.is_start_tag()) return print_start_tag(element, args);
      if (element.tag_kind() == TagKind::BestFitParenthesize) return end_best_fit_parenthesize(args);
      return pop_frame(element.tag_kind());
  }
  return {};
}

Status Printer::print_start_tag(const FormatElement& element, const FrameArgs& args) {
  const TagKind kind = element.tag_kind();
  const IndentStyle style = s_.options.indent_style;
  switch (kind) {
    case TagKind::Indent:
      s_.stack.push(kind, args.with_indent(args.indent.increment(style)));
      break;
    case TagKind::Align:
      s_.stack.push(kind, args.with_indent(args.indent.set_alignment(element.align_count())));
      break;
    case TagKind::Dedent:
      s_.stack.push(kind, args.with_indent(element.dedent_target() == DedentTarget::OneLevel ? args.indent.decrement()
                                                                                             : FrameIndent{}));
      break;
    case TagKind::Group: {
      PrintMode mode = PrintMode::Expanded;
      if (element.expand_mode() == GroupExpandMode::Measure) {
        const auto measured = measure_group_fits(kind, element.group_id_raw(), args);
        if (!measured) return measured.error();
        mode = measured.value();
      }
      // Recorded after the measurement, which had entered the id as Flat for its own use; content
      // that refers to the group needs the mode it really prints in.
      if (element.group_id_raw() != 0) s_.group_modes.record(element.group_id_raw(), mode);
      s_.stack.push(kind, args.with_mode(mode));
      break;
    }
    case TagKind::ConditionalGroup: {
      const GroupCondition condition = element.condition();
      const auto expected = expected_mode(condition.group_id, args.mode);
      if (!expected) return expected.error();
      if (expected.value() != condition.mode) {
        s_.stack.push(kind, args);
        break;
      }
      PrintMode mode = PrintMode::Expanded;
      if (element.expand_mode() == GroupExpandMode::Measure) {
        const auto measured = measure_group_fits(kind, 0, args);
        if (!measured) return measured.error();
        mode = measured.value();
      }
      s_.stack.push(kind, args.with_mode(mode));
      break;
    }
    case TagKind::ConditionalContent: {
      const GroupCondition condition = element.condition();
      const auto expected = expected_mode(condition.group_id, args.mode);
      if (!expected) return expected.error();
      if (expected.value() == condition.mode) {
        s_.stack.push(kind, args);
      } else {
        skip_to_matching_end(s_.queue, kind, &s_.closed_lists, [](const FormatElement&) {});
      }
      break;
    }
    case TagKind::IndentIfGroupBreaks: {
      const auto mode = s_.group_modes.get(element.group_id_raw());
      if (!mode) return mode.error();
      s_.stack.push(kind, mode.value() == PrintMode::Flat ? args : args.with_indent(args.indent.increment(style)));
      break;
    }
    case TagKind::Fill:
      start_fill(args);
      break;
    case TagKind::Entry:
    case TagKind::Labelled:
    case TagKind::BestFittingEntry:
      s_.stack.push(kind, args);
      break;
    case TagKind::LineSuffix:
      // The space is set aside now, so groups later on this line are measured with it, although
      // the suffix itself prints only when the line is about to end.
      s_.line_width += element.reserved_width();
      skip_to_matching_end(s_.queue, kind, nullptr,
                           [this](const FormatElement& content) { s_.pending_suffixes.push_back({&content, {}}); });
      // The null element closes this suffix's run and keeps the args of this place, under which
      // the run will print.
      s_.pending_suffixes.push_back({nullptr, args});
      break;
    case TagKind::Verbatim:
      if (element.verbatim_reason() == VerbatimReason::Copied) {
        const TextSize start = TextSize::from_size(s_.output.size());
        // Added in 64 bits, so a sum past the 32-bit range is caught and does not wrap: 4294967290
        // + 10 gives 4294967300, above 4294967295.
        check_invariant(uint64_t{start.raw} + element.verbatim_length().raw <= UINT32_MAX,
                        "assertion failed: start.raw <= end.raw");
        s_.verbatim_ranges.push_back(TextRange::at(start, element.verbatim_length()));
      }
      s_.stack.push(kind, args);
      break;
    case TagKind::FitsExpanded: {
      const std::optional<GroupCondition> condition = element.fits_expanded_condition();
      bool met = true;
      if (condition) {
        const auto expected = expected_mode(condition->group_id, args.mode);
        if (!expected) return expected.error();
        met = expected.value() == condition->mode;
      }
      // The content was measured expanded: measure what follows again.
      if (met) s_.measured_group_fits = false;
      s_.stack.push(kind, args);
      break;
    }
    case TagKind::BestFitParenthesize:
      return start_best_fit_parenthesize(element, args);
  }
  return {};
}

// Writes the waiting indentation first and clears it, so a line gets it once. Level 2 and align 1
// with an indent width of 4 give two tabs and a space, or nine spaces; both count as 9 columns.
void Printer::print_text(std::string_view text, TextWidth width) {
  const PrinterOptions& options = s_.options;
  if (!s_.pending_indent.is_level_zero()) {
    const FrameIndent indent = s_.pending_indent;
    s_.pending_indent = FrameIndent{};
    if (options.indent_style == IndentStyle::Tab) {
      s_.output.append(indent.level, '\t');
    } else {
      s_.output.append(static_cast<size_t>(indent.level) * options.indent_width, ' ');
    }
    s_.output.append(indent.align, ' ');
    s_.line_width += static_cast<uint64_t>(indent.level) * options.indent_width + indent.align;
  }
  // Comes after the indentation, so the marker points at the first byte of the text and not at the
  // blanks before it.
  push_pending_marker();
  if (!width.is_multiline()) {
    s_.output.append(text);
    s_.line_width += width.width();
    return;
  }
  // print_char, character by character. A line feed inside a text ends
  // the line without indenting the next one.
  for (size_t offset = 0; offset < text.size();) {
    const DecodedChar c = decode_char(text, offset);
    if (c.code_point == '\n') {
      write_line_ending();
    } else {
      s_.output.append(text.substr(offset, c.length));
      s_.line_width += char_width(c.code_point, options.indent_width);
    }
    offset += c.length;
  }
}

// A line feed inside a multi-line text also ends up here and is written in the configured form.
// line_start is taken after the ending's bytes, so a line with nothing on it compares equal to the
// output size. Clearing measured_group_fits makes the next flat content measure again, since the
// earlier result no longer covers the new line.
void Printer::write_line_ending() {
  switch (s_.options.line_ending) {
    case LineEnding::LineFeed:
      s_.output += '\n';
      break;
    case LineEnding::CarriageReturnLineFeed:
      s_.output += "\r\n";
      break;
    case LineEnding::CarriageReturn:
      s_.output += '\r';
      break;
  }
  s_.line_width = 0;
  s_.line_start = s_.output.size();
  s_.measured_group_fits = false;
}

void Printer::push_pending_marker() {
  if (!s_.pending_source_position) return;
  check_invariant(s_.output.size() <= UINT32_MAX, "the output of a document is limited to 4 GiB");
  const SourceMarker marker{*s_.pending_source_position, static_cast<uint32_t>(s_.output.size())};
  s_.pending_source_position.reset();
  if (s_.markers.empty() || s_.markers.back() != marker) s_.markers.push_back(marker);
}

// When a line break was passed, true means that it was queued behind the suffixes and will come
// round again; the pending list has been emptied by then, so the break prints.
bool Printer::queue_pending_line_suffixes(const FormatElement* line_break) {
  if (s_.pending_suffixes.empty()) return false;
  const std::vector<PendingSuffix> taken = std::exchange(s_.pending_suffixes, {});
  // Pushed first, so it pops after all the suffixes.
  if (line_break != nullptr) s_.queue.push({line_break, 1});
  // Pushed last to first, so they pop in the order they were written,
  // each run of them under its own frame, closed by its own end tag.
  for (size_t i = taken.size(); i > 0; --i) {
    const PendingSuffix& suffix = taken[i - 1];
    // Going backwards, a null element is met before the run it closes. For a, null, b, null the
    // frame and end tag of b go in first, then b, then the frame and end tag of a, then a; so a
    // pops first, and its end tag uncovers b's frame.
    if (suffix.element == nullptr) {
      s_.stack.push(TagKind::LineSuffix, suffix.args);
      s_.queue.push({&printer_constants().end_line_suffix, 1});
    } else {
      s_.queue.push({suffix.element, 1});
    }
  }
  return true;
}

}  // namespace vesk::formatter
