// The state of one print_document call, shared by the printer and the
// measurer (internal to the printer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formatter/call_stack.hpp"
#include "formatter/printer.hpp"

namespace vesk::formatter {

using Status = std::optional<InvalidDocumentError>;

// One pending line-suffix entry: an element to print, or (element null)
// the args that the elements before it were collected with.
struct PendingSuffix {
  const FormatElement* element;
  FrameArgs args;
};

// The mode each group id printed (or was measured) in.
class GroupModes {
 public:
  void record(uint32_t id, PrintMode mode);
  // UnknownGroupId when nothing is recorded for `id`.
  Result<PrintMode, InvalidDocumentError> get(uint32_t id) const;

 private:
  // A byte per id, 2 for none yet; ids beyond kDenseLimit (only a writer
  // that makes up ids gets there) go to the map.
  static constexpr uint32_t kDenseLimit = 1u << 22;
  static constexpr uint8_t kUnrecorded = 2;
  std::vector<uint8_t> dense_;
  std::unordered_map<uint32_t, PrintMode> sparse_;
};

enum class FillOutcome : uint8_t { AllFlat, ItemExpanded, SeparatorBreaks, NextItemBreaks };

// Work the printer resumes when an entry it started has been printed: an
// entry being printed (print_element), or a fill between its entries.
struct PrintTask {
  enum class Sort : uint8_t { Entry, Fill };
  enum class FillPhase : uint8_t { Measure, PrintPairs, PrintItem, AfterItem, AfterSeparator };

  static PrintTask entry(TagKind kind) {
    PrintTask task;
    task.sort = Sort::Entry;
    task.kind = kind;
    return task;
  }
  static PrintTask fill(const FrameArgs& args) {
    PrintTask task;
    task.sort = Sort::Fill;
    task.args = args;
    return task;
  }

  Sort sort = Sort::Entry;
  // Entry: its kind and the depth of Entry/BestFittingEntry tags.
  TagKind kind = TagKind::Entry;
  uint32_t depth = 1;
  // Fill: its args, where it stands and what the last measurement decided.
  FrameArgs args;
  FillPhase phase = FillPhase::Measure;
  FillOutcome outcome = FillOutcome::AllFlat;
  size_t flat_entries = 0;  // entries of fitting pairs still to print
};

struct PrinterState {
  PrinterState(std::string_view source_text, const PrinterOptions& printer_options)
      : source(source_text), options(printer_options) {}

  std::string_view source;
  PrinterOptions options;

  std::string output;
  std::vector<SourceMarker> markers;
  std::optional<TextSize> pending_source_position;
  FrameIndent pending_indent;
  size_t line_start = 0;
  uint64_t line_width = 0;
  // An enclosing measurement proved that the content up to the next line
  // break fits flat.
  bool measured_group_fits = false;
  std::vector<PendingSuffix> pending_suffixes;
  std::vector<TextRange> verbatim_ranges;
  GroupModes group_modes;
  // Shared lists a skipped branch may pass over whole.
  ClosedLists closed_lists;

  ElementQueue queue;
  FrameStack stack;
  std::vector<PrintTask> tasks;

  // The elements the measurements popped.
  uint64_t measured_elements = 0;

  // The measurer's work storage, lent to each measurement.
  std::vector<QueueSlice> measure_queue_storage;
  std::vector<CallFrame> measure_stack_storage;
};

// The constant elements the printer queues itself.
struct PrinterConstants {
  FormatElement open_parenthesized[3];   // "(", start of Indent, hard line
  FormatElement close_parenthesized[2];  // hard line, ")"
  FormatElement hard_line;
  FormatElement end_line_suffix;
};
const PrinterConstants& printer_constants();

// One print_document call. The element rules and the main loop are in
// printer.cpp; the decisions that measure (groups, best fittings, fills,
// best-fit-parenthesize) in print_decisions.cpp.
class Printer {
 public:
  Printer(std::string_view source, const PrinterOptions& options) : s_(source, options) {}
  PrintResult print(std::span<const FormatElement> elements, PrintWork* work);

 private:
  Status run();
  Status print_one(const FormatElement& element);
  Status print_start_tag(const FormatElement& element, const FrameArgs& args);
  void print_text(std::string_view text, TextWidth width);
  void write_line_ending();
  void push_pending_marker();
  bool queue_pending_line_suffixes(const FormatElement* line_break);
  Status pop_frame(TagKind kind);
  // print_element: pops the start tag of an entry of `kind` and pushes its
  // frame and the task that ends it at the matching end tag.
  Status begin_entry(TagKind kind, const FrameArgs& args);
  // The error when the elements run out inside an entry of `kind`.
  InvalidDocumentError unfinished(TagKind kind) const;
  Result<PrintMode, InvalidDocumentError> expected_mode(uint32_t group_id, PrintMode without_id) const;

  Result<PrintMode, InvalidDocumentError> measure_group_fits(TagKind kind, uint32_t id, const FrameArgs& args);
  Status print_best_fitting(const FormatElement& element, const FrameArgs& args);
  void start_fill(const FrameArgs& args);
  Status resume_fill();
  Status measure_fill(PrintTask& task);
  Status start_best_fit_parenthesize(const FormatElement& element, const FrameArgs& args);
  Status end_best_fit_parenthesize(const FrameArgs& args);

  PrinterState s_;
};

}  // namespace vesk::formatter
