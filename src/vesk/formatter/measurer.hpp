// The measurer: decides whether content fits, without printing it.
//
// It reads on from the printer's current position, through the rest of the
// document, until the first verdict: a text passing the line width (does
// not fit), a line break of expanded content in first-line-only mode
// (fits), or the end of the document (fits). The printer's queue and call
// stack are read through views and never changed; the measurer's own queue
// and stack sit in front of them, on storage lent by the printer state.
// Indentation and line width start from the printer's.
#pragma once

#include <optional>
#include <string_view>

#include "formatter/printer_state.hpp"

namespace vesk::formatter {

enum class FitVerdict : uint8_t { Fits, DoesNotFit, Undecided, Failed };

using FitsResult = Result<bool, InvalidDocumentError>;

class Measurer {
 public:
  // `must_be_flat`: a fill measurer, for which every forced line break
  // fails the measurement.
  Measurer(PrinterState& printer, bool must_be_flat);
  ~Measurer();
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  // measure_fits: runs until a verdict; the end of the document fits.
  FitsResult fits();
  // measure_fill_item: measures the next entry (which must start with a
  // start tag of kind Entry) in `mode`, continuing on the same line.
  FitsResult fill_item_fits(PrintMode mode);
  // Whether the next element (inside shared lists) starts an Entry.
  bool entry_follows() const;

 private:
  FitVerdict measure(const FormatElement& element);
  // The answer for a decided verdict; nullopt for Undecided.
  std::optional<FitsResult> decide(FitVerdict verdict) const;
  FitVerdict measure_text(std::string_view text, TextWidth width, const FrameArgs& args);
  FitVerdict measure_line(LineMode mode, const FrameArgs& args);
  FitVerdict measure_best_fitting(const FormatElement& element, const FrameArgs& args);
  FitVerdict measure_start_tag(const FormatElement& element, const FrameArgs& args);
  FitVerdict measure_end_tag(const FormatElement& element, const FrameArgs& args);
  FitVerdict measure_group_start(TagKind kind, GroupExpandMode expand, uint32_t id, const FrameArgs& args);
  // The mode a condition naming `group_id` compares with; nullopt after
  // recording an unknown id as the error.
  std::optional<PrintMode> expected_mode(uint32_t group_id, PrintMode without_id);
  std::optional<PrintMode> recorded_mode(uint32_t group_id);
  FitVerdict pop_frame(TagKind kind);
  FitVerdict fail(InvalidDocumentError error) {
    error_ = error;
    return FitVerdict::Failed;
  }

  PrinterState& printer_;
  ElementQueue queue_;
  FrameStack stack_;
  FrameIndent pending_indent_;
  uint64_t line_width_;
  bool has_line_suffix_;
  bool must_be_flat_;
  std::optional<InvalidDocumentError> error_;
};

}  // namespace vesk::formatter
