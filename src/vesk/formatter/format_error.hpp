// The errors of the document framework and their display texts.
//
// `InvalidDocumentError` describes a malformed element list; the printer
// returns it inside a `PrintError`. `DocumentFormatError` is what format
// functions return; the buffers pass it on unchanged. Broken caller
// contracts are not errors of this kind: they throw InternalFailure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "formatter/format_element.hpp"
#include "text_size/text_size.hpp"

namespace vesk::formatter {

// What stood where a start tag was expected.
struct ActualStart {
  enum class Sort : uint8_t { Content, Start, End, EndOfDocument };
  Sort sort = Sort::EndOfDocument;
  TagKind kind = TagKind::Indent;  // for Start and End
  friend bool operator==(ActualStart, ActualStart) = default;
};

struct InvalidDocumentError {
  enum class Variant : uint8_t { StartEndTagMismatch, StartTagMissing, ExpectedStart, UnknownGroupId };
  Variant variant = Variant::StartTagMissing;
  TagKind start_kind = TagKind::Indent;      // StartEndTagMismatch
  TagKind end_kind = TagKind::Indent;        // StartEndTagMismatch
  TagKind kind = TagKind::Indent;            // StartTagMissing
  TagKind expected_start = TagKind::Indent;  // ExpectedStart
  ActualStart actual;                        // ExpectedStart
  uint32_t group_id = 0;                     // UnknownGroupId

  static InvalidDocumentError start_end_tag_mismatch(TagKind start_kind, TagKind end_kind);
  static InvalidDocumentError start_tag_missing(TagKind kind);
  static InvalidDocumentError expected_start_tag(TagKind expected, ActualStart actual);
  static InvalidDocumentError unknown_group_id(uint32_t group_id);

  std::string to_string() const;
  friend bool operator==(const InvalidDocumentError&, const InvalidDocumentError&) = default;
};

// The printer's error: "Invalid document: {}".
struct PrintError {
  InvalidDocumentError invalid_document;
  std::string to_string() const;
  friend bool operator==(const PrintError&, const PrintError&) = default;
};

class DocumentFormatError {
 public:
  enum class Variant : uint8_t { SyntaxError, RangeError, InvalidDocument, PoorLayout };

  static DocumentFormatError syntax_error(std::string message);
  static DocumentFormatError range_error(TextRange input, TextRange tree);
  static DocumentFormatError invalid_document(InvalidDocumentError error);
  static DocumentFormatError poor_layout();

  Variant variant() const { return variant_; }
  const std::string& message() const { return message_; }
  std::string to_string() const;
  friend bool operator==(const DocumentFormatError&, const DocumentFormatError&) = default;

 private:
  Variant variant_ = Variant::PoorLayout;
  std::string message_;            // SyntaxError
  TextRange input_;                // RangeError
  TextRange tree_;                 // RangeError
  InvalidDocumentError document_;  // InvalidDocument
};

// Success, or the first error a format function returned.
class [[nodiscard]] FormatResult {
 public:
  FormatResult() = default;
  FormatResult(DocumentFormatError error) : error_(std::move(error)) {}  // NOLINT: implicit by design
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const DocumentFormatError& error() const;

 private:
  std::optional<DocumentFormatError> error_;
};

}  // namespace vesk::formatter
