// The embedded-format protocol: a plan of the script and style bodies of a
// formatted template that outside providers may reformat (`prepare`), and
// the checked composition of their replies (`finish_embedded_format`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/format_plan.hpp"

namespace zarvo::template_formatter {

// One body a provider may format.
struct EmbeddedRequest {
  std::string region_id;
  // The body as the formatted text holds it between start and end.
  std::string source;
  // The body after `dedent_body`: what a provider formats.
  std::string text;
  std::string newline;
  uint64_t start = 0;
  uint64_t end = 0;
  // Spaces before each line of the provider's output when it is put back.
  uint64_t indent = 0;
  EmbeddedLanguage language = EmbeddedLanguage::JavaScript;
  EmbeddedContext context = EmbeddedContext::Script;
  // The body's position among all the regions of the formatted text (the
  // number its `region_id` ends with).
  uint64_t region = 0;
  // Where the element's start tag begins.
  uint64_t tag_start = 0;

  friend bool operator==(const EmbeddedRequest&, const EmbeddedRequest&) = default;
};

// A body left unchanged, and why.
struct EmbeddedNotice {
  std::string message;
  std::optional<std::string> region_id;
  std::string code;
  // `Other` stands for no language.
  EmbeddedLanguage language = EmbeddedLanguage::Other;

  friend bool operator==(const EmbeddedNotice&, const EmbeddedNotice&) = default;
};

struct EmbeddedFormatPlan {
  std::string id;
  std::string formatted_source;
  std::vector<EmbeddedRequest> requests;
  std::vector<EmbeddedNotice> notices;

  friend bool operator==(const EmbeddedFormatPlan&, const EmbeddedFormatPlan&) = default;
};

// A notice as it crosses to the host, in tuple order.
struct NoticeRow {
  std::string code;
  std::string message;
  std::optional<std::string> region_id;
  std::optional<std::string> language;
};

// "javascript", "css", or nothing for `Other`.
std::optional<std::string_view> embedded_language_text(EmbeddedLanguage language);
// "script-body" or "style-body".
std::string_view embedded_context_text(EmbeddedContext context);

EmbeddedNotice new_embedded_notice(std::string_view code, std::string_view message, std::string_view region_id,
                                   EmbeddedLanguage language);
std::vector<NoticeRow> build_notice_rows(const std::vector<EmbeddedNotice>& notices);

// "sha256:" + the digest of the plan's domain label, a zero byte and `text`.
std::string embedded_plan_id(std::string_view text);

// The script and style regions of a formatted text, in text order, and its
// protected ranges.
struct FormattedRegions {
  std::vector<EmbeddedRegion> regions;
  std::vector<ProtectedRange> protected_ranges;
};
FormatResult<FormattedRegions> formatted_regions(std::string_view text);

// Formats `source` as `format_template` does and plans its bodies.
FormatResult<EmbeddedFormatPlan> prepare_embedded_format(std::string_view source);

}  // namespace zarvo::template_formatter
