#include "template_formatter/embedded/embedded_plan.hpp"

#include <algorithm>
#include <optional>

#include "support/sha256.hpp"
#include "template_formatter/embedded/body_scan.hpp"
#include "template_formatter/embedded/line_indentations.hpp"
#include "template_formatter/format_and_verify.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace zarvo::template_formatter {

namespace {

constexpr std::string_view kSuppressedCode = "zarvo.format.embedded-suppressed";
constexpr std::string_view kUnsupportedCode = "zarvo.format.embedded-language-unsupported";
constexpr std::string_view kInterpolationCode = "zarvo.format.embedded-interpolation-unsupported";

// Where a requested body ends and the indent it asks for.
struct BodyPutBack {
  uint64_t end = 0;
  uint64_t indent = 0;
};

// Overlap tests of bodies against protected ranges in O(log n) each:
// ranges sorted by start with the running maximum of their ends.
class ProtectedOverlap {
 public:
  explicit ProtectedOverlap(std::vector<ProtectedRange> ranges) : ranges_(std::move(ranges)) {
    std::sort(ranges_.begin(), ranges_.end(),
              [](const ProtectedRange& a, const ProtectedRange& b) { return a.start < b.start; });
    uint64_t running = 0;
    max_end_.reserve(ranges_.size());
    for (const ProtectedRange& range : ranges_) {
      running = std::max(running, range.end);
      max_end_.push_back(running);
    }
  }

  // Some range has start < end and start_ < range end.
  bool overlaps(uint64_t start, uint64_t end) const {
    const auto after = std::partition_point(ranges_.begin(), ranges_.end(),
                                            [&](const ProtectedRange& range) { return range.start < end; });
    const auto count = static_cast<size_t>(after - ranges_.begin());
    return count > 0 && max_end_[count - 1] > start;
  }

 private:
  std::vector<ProtectedRange> ranges_;
  std::vector<uint64_t> max_end_;
};

}  // namespace

std::optional<std::string_view> embedded_language_text(EmbeddedLanguage language) {
  switch (language) {
    case EmbeddedLanguage::JavaScript:
      return "javascript";
    case EmbeddedLanguage::Css:
      return "css";
    case EmbeddedLanguage::Other:
      break;
  }
  return std::nullopt;
}

std::string_view embedded_context_text(EmbeddedContext context) {
  return context == EmbeddedContext::Script ? "script-body" : "style-body";
}

EmbeddedNotice new_embedded_notice(std::string_view code, std::string_view message, std::string_view region_id,
                                   EmbeddedLanguage language) {
  return EmbeddedNotice{std::string(message), std::string(region_id), std::string(code), language};
}

std::vector<NoticeRow> build_notice_rows(const std::vector<EmbeddedNotice>& notices) {
  std::vector<NoticeRow> rows;
  rows.reserve(notices.size());
  for (const EmbeddedNotice& notice : notices) {
    auto language = embedded_language_text(notice.language);
    rows.push_back(NoticeRow{notice.code, notice.message, notice.region_id,
                             language ? std::optional<std::string>(*language) : std::nullopt});
  }
  return rows;
}

std::string embedded_plan_id(std::string_view text) {
  support::Sha256Hasher hasher;
  hasher.append("zarvo-embedded-format-plan-v1");
  hasher.append(std::string_view("\0", 1));
  hasher.append(text);
  return "sha256:" + hasher.finish_hex();
}

FormatResult<FormattedRegions> formatted_regions(std::string_view text) {
  auto parsed = template_parser::parse_template(text);
  if (!parsed.ok()) return syntax_error_from_parse(parsed.error());
  // Only the regions and protected ranges are read here. The text is already
  // formatted, so its Python values need no second re-layout, and protected
  // ranges of Python comments cover expressions, never script or style bodies.
  TF_ASSIGN_OR_RETURN(FormatPlan format_plan,
                      build_format_plan(text, parsed.value(), nullptr, /*format_content=*/false));
  return FormattedRegions{std::move(format_plan.embedded_regions), std::move(format_plan.protected_ranges)};
}

FormatResult<EmbeddedFormatPlan> prepare_embedded_format(std::string_view source) {
  EmbeddedFormatPlan plan;
  TF_ASSIGN_OR_RETURN(plan.formatted_source, format_and_verify(source));
  const std::string_view text = plan.formatted_source;
  TF_ASSIGN_OR_RETURN(FormattedRegions formatted, formatted_regions(text));
  plan.id = embedded_plan_id(text);
  const std::string_view newline = document_newline(text);
  const ProtectedOverlap protected_ranges(std::move(formatted.protected_ranges));
  LineIndentations lines(text);
  // The body of the last request: finish puts it back on lines of its own,
  // its end tag at its indent less two, and the rest of that line after it.
  std::optional<BodyPutBack> last_request;

  for (size_t i = 0; i < formatted.regions.size(); ++i) {
    const EmbeddedRegion& region = formatted.regions[i];
    // Its lines go two columns deeper than the line of its start tag as the
    // finished page shows it: a line that goes on from the end tag of an
    // earlier body goes on at that end tag's indentation.
    uint64_t indent = lines.at(std::min(region.tag_start, region.start)) + 2;
    if (last_request && lines.line_start() <= last_request->end) indent = last_request->indent;
    const uint64_t s = region.start;
    const uint64_t e = region.end;
    std::string region_id = std::string(embedded_context_text(region.context)) + "-" + std::to_string(i);
    auto notice = [&](std::string_view code, std::string_view message, EmbeddedLanguage language) {
      plan.notices.push_back(new_embedded_notice(code, message, region_id, language));
    };
    if (protected_ranges.overlaps(s, e)) {
      notice(kSuppressedCode, "embedded body is protected by a formatter directive", region.language);
      continue;
    }
    if (region.language == EmbeddedLanguage::Other) {
      notice(kUnsupportedCode, "embedded body has an alternate or dynamic language", EmbeddedLanguage::Other);
      continue;
    }
    if (!well_formed_span(text, s, e)) {
      return source_error(Span{s, e}, "embedded body is not valid UTF-8 source");
    }
    const std::string_view body = text.substr(s, e - s);
    if (region.has_template_syntax || contains_delimiter("{{", body) || contains_delimiter("{#", body)) {
      notice(kInterpolationCode,
             "embedded body contains Zarvo interpolation or comment syntax without a context-safe placeholder "
             "adapter",
             region.language);
      continue;
    }
    if (is_markup_space_only(body)) continue;
    if (scan_reframing_hazards(body, region.language)) {
      notice(kUnsupportedCode,
             "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely",
             region.language);
      continue;
    }
    std::string dedented = dedent_body(body);
    if (has_position_sentinel(dedented, region.language)) {
      notice(kUnsupportedCode,
             "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely",
             region.language);
      continue;
    }
    plan.requests.push_back(EmbeddedRequest{std::move(region_id), std::string(body), std::move(dedented),
                                            std::string(newline), s, e, indent, region.language,
                                            region.context, i, region.tag_start});
    last_request = BodyPutBack{e, indent};
  }
  return plan;
}

}  // namespace zarvo::template_formatter
