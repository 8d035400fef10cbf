// Display texts of the framework's errors.
#include "formatter/format_error.hpp"

#include <fmt/format.h>

#include "support/internal_failure.hpp"

namespace vesk::formatter {

// Builds the framework's errors and turns them into display text. Each factory sets a variant and
// the fields belonging to it, and to_string() switches on that variant and reads just those
// fields, so a new variant needs both a factory and a case. An InvalidDocumentError can be shown
// alone, behind a prefix by PrintError, or wrapped in a DocumentFormatError that adds its own text
// around it.
InvalidDocumentError InvalidDocumentError::start_end_tag_mismatch(TagKind start_kind, TagKind end_kind) {
  InvalidDocumentError error;
  error.variant = Variant::StartEndTagMismatch;
  error.start_kind = start_kind;
  error.end_kind = end_kind;
  return error;
}

InvalidDocumentError InvalidDocumentError::start_tag_missing(TagKind kind) {
  InvalidDocumentError error;
  error.variant = Variant::StartTagMissing;
  error.kind = kind;
  return error;
}

// The kind inside `actual` is used in the message only when a start or end tag was found; for
// content or the end of the document it is ignored.
InvalidDocumentError InvalidDocumentError::expected_start_tag(TagKind expected, ActualStart actual) {
  InvalidDocumentError error;
  error.variant = Variant::ExpectedStart;
  error.expected_start = expected;
  error.actual = actual;
  return error;
}

InvalidDocumentError InvalidDocumentError::unknown_group_id(uint32_t group_id) {
  InvalidDocumentError error;
  error.variant = Variant::UnknownGroupId;
  error.group_id = group_id;
  return error;
}

std::string InvalidDocumentError::to_string() const {
  switch (variant) {
    case Variant::StartEndTagMismatch:
      // The kind that was opened names the end tag that was expected: with Indent open and a Group
      // end tag, the text is "Expected end tag of kind Indent but found Group."
      return fmt::format("Expected end tag of kind {} but found {}.", tag_kind_name(start_kind),
                         tag_kind_name(end_kind));
    case Variant::StartTagMissing:
      return fmt::format("End tag of kind {} without matching start tag.", tag_kind_name(kind));
    case Variant::ExpectedStart:
      switch (actual.sort) {
        case ActualStart::Sort::Content:
          return fmt::format("Expected start tag of kind {} but found non-tag element.", tag_kind_name(expected_start));
        case ActualStart::Sort::Start:
          return fmt::format("Expected start tag of kind {} but found start tag of kind {}.",
                             tag_kind_name(expected_start), tag_kind_name(actual.kind));
        case ActualStart::Sort::End:
          return fmt::format("Expected start tag of kind {} but found end tag of kind {}.",
                             tag_kind_name(expected_start), tag_kind_name(actual.kind));
        case ActualStart::Sort::EndOfDocument:
          return fmt::format("Expected start tag of kind {} but at the end of document.",
                             tag_kind_name(expected_start));
      }
      // Reached only if the sort matches no case above; the result is then the empty string
      // returned below.
      break;
    case Variant::UnknownGroupId:
      // The id is the raw number, so the "#" is part of the text; the number appears twice and is
      // passed twice.
      return fmt::format(
          "Encountered unknown group id #{}. Ensure that the group with the id #{} exists and that the group is a "
          "parent of or comes before the element referring to it.",
          group_id, group_id);
  }
  return {};
}

std::string PrintError::to_string() const { return "Invalid document: " + invalid_document.to_string(); }

DocumentFormatError DocumentFormatError::syntax_error(std::string message) {
  DocumentFormatError error;
  error.variant_ = Variant::SyntaxError;
  error.message_ = std::move(message);
  return error;
}

// Does not compare the two ranges: the caller has already decided that `input` does not fit
// `tree`, and swapping the arguments would reverse the message.
DocumentFormatError DocumentFormatError::range_error(TextRange input, TextRange tree) {
  DocumentFormatError error;
  error.variant_ = Variant::RangeError;
  error.input_ = input;
  error.tree_ = tree;
  return error;
}

DocumentFormatError DocumentFormatError::invalid_document(InvalidDocumentError document) {
  DocumentFormatError error;
  error.variant_ = Variant::InvalidDocument;
  error.document_ = document;
  return error;
}

// Sets no variant and so relies on a default-constructed error being PoorLayout; changing that
// default changes what this returns.
DocumentFormatError DocumentFormatError::poor_layout() { return DocumentFormatError(); }

std::string DocumentFormatError::to_string() const {
  switch (variant_) {
    case Variant::SyntaxError:
      return "syntax error: " + message_;
    case Variant::RangeError:
      return fmt::format("formatting range {} is larger than syntax tree {}", input_.to_debug_string(),
                         tree_.to_debug_string());
    case Variant::InvalidDocument:
      // The nested text ends its own sentence, and the notice follows after an empty line,
      // starting with a space.
      return fmt::format("Invalid document: {}\n\n This is an internal Vesk error. Please report if necessary.",
                         document_.to_string());
    case Variant::PoorLayout:
      return "Poor layout: The formatter wasn't able to pick a good layout for your document. This is an internal "
             "Vesk error. Please report if necessary.";
  }
  return {};
}

// May be called only on a failed result. The reference points into this result, so it must not be
// kept longer than the result lives.
const DocumentFormatError& FormatResult::error() const {
  zarvo::support::check_invariant(error_.has_value(), "error of a successful result");
  return *error_;
}

}  // namespace vesk::formatter
