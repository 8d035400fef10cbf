#include "template_formatter/embedded/finish.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "template_formatter/embedded/body_scan.hpp"
#include "template_formatter/embedded/line_indentations.hpp"
#include "template_formatter/format_and_verify.hpp"
#include "template_formatter/stable_order.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_formatter {

namespace {

enum class ReplyKind : uint8_t { Formatted, Unchanged, Error, Unavailable };

struct BodyReplacement {
  uint64_t start = 0;
  uint64_t end = 0;
  const EmbeddedRequest* request = nullptr;
  // The accepted output, de-indented; it is re-indented where the body is
  // put back (`compose_bodies`).
  std::string dedented;
};

constexpr std::string_view kLayoutChanged = "composed embedded output changed the stable outer Zarvo layout";

FormatError invalid(std::string message) { return provider_invalid_error(std::nullopt, std::move(message)); }

// The text as the formatter lays it out, verified.
FormatResult<std::string> verified_layout(const std::string& text) {
  auto verified = format_and_verify(text);
  if (!verified.ok()) {
    return provider_invalid_error(verified.error().range,
                                  "composed embedded output failed Zarvo validation: " + verified.error().message);
  }
  return std::move(verified.value());
}

// The regions of a laid-out text. A plan from `prepare` holds a formatted
// text, which parses; one that does not is refused as a composed text is.
FormatResult<FormattedRegions> regions_of(const std::string& text) {
  auto regions = formatted_regions(text);
  if (!regions.ok()) {
    return provider_invalid_error(regions.error().range,
                                  "composed embedded output failed Zarvo validation: " + regions.error().message);
  }
  return std::move(regions.value());
}

// Where a body and its element's start tag stand in a laid-out text.
struct BodySpan {
  uint64_t tag_start = 0;
  uint64_t start = 0;
  uint64_t end = 0;
};

// The spans of the replaced bodies in a laid-out text with these regions;
// nothing when the regions no longer match the requests.
std::optional<std::vector<BodySpan>> moved_spans(const FormattedRegions& moved,
                                                 const std::vector<BodyReplacement>& replacements) {
  std::vector<BodySpan> spans;
  spans.reserve(replacements.size());
  for (const BodyReplacement& replacement : replacements) {
    const EmbeddedRequest& request = *replacement.request;
    if (request.region >= moved.regions.size() || moved.regions[request.region].context != request.context) {
      return std::nullopt;
    }
    const EmbeddedRegion& region = moved.regions[request.region];
    spans.push_back(BodySpan{region.tag_start, region.start, region.end});
  }
  return spans;
}

// `laid_out` with the bodies of `replacements` put back at `spans` (one
// each, sorted, apart, inside it), in one left-to-right copy. Each body is
// laid out as the formatter lays out a body of many lines: each line begins
// with its start tag's line's indentation as written (tabs and all) and two
// spaces, its end tag at that indentation, the rest of the line going on
// after it. The line is read in
// the text being composed, so a start tag on the line that an earlier
// body's end tag now begins indents from that end tag, as it stands.
FormatResult<std::string> compose_bodies(std::string_view laid_out, const std::vector<BodySpan>& spans,
                                         const std::vector<BodyReplacement>& replacements) {
  size_t composed_size = laid_out.size();
  for (size_t k = 0; k < spans.size(); ++k) {
    if (spans[k].end > laid_out.size() || !well_formed_span(laid_out, spans[k].start, spans[k].end)) {
      return invariant_error("embedded replacement lies outside the formatted text");
    }
    composed_size += replacements[k].dedented.size();
  }
  std::string composed;
  composed.reserve(composed_size);
  LineIndentations lines(composed);
  uint64_t copied = 0;
  for (size_t k = 0; k < replacements.size(); ++k) {
    const BodySpan& span = spans[k];
    composed.append(laid_out.substr(copied, span.start - copied));
    lines.extend(composed);
    const uint64_t tag_offset = span.start - std::clamp(span.tag_start, copied, span.start);
    const uint64_t indent = lines.at(composed.size() - tag_offset);
    // The line's indentation as written (its tabs kept), copied before the
    // text it is read from grows.
    const std::string line_indent = composed.substr(lines.line_start(), indent);
    const BodyReplacement& replacement = replacements[k];
    composed += reindent_body(replacement.dedented, line_indent, replacement.request->newline);
    copied = span.end;
  }
  composed.append(laid_out.substr(copied));
  return composed;
}

// The finished text of a plan's formatted text with the accepted bodies
// put back. A body put on lines of its own shortens the lines its element
// starts and ends, so the layout around it may change with it (a `{{ }}`
// that now fits after the end tag leaves its block form, a start tag before
// it no longer breaks). So each body is put back as its provider wrote it,
// re-indented for the line its element stands on, the text is laid out,
// and the bodies are put back again for where their elements then stand,
// until the formatter leaves the text as it is: at most
// `kMaxEmbeddedLayouts` layouts, each linear in the text. A body's end tag
// stands at the indentation of its start tag's line, and a start tag on the
// line the end tag begins indents from there, so the elements of a line's
// run share one indentation and the elements after a body keep the lines
// the formatter gave them.
FormatResult<std::string> finished_text(const std::string& formatted, const std::vector<BodyReplacement>& replacements) {
  if (replacements.empty()) return formatted;
  // The plan's text holds the bodies where its requests say.
  std::vector<BodySpan> spans;
  spans.reserve(replacements.size());
  for (const BodyReplacement& replacement : replacements) {
    const EmbeddedRequest& request = *replacement.request;
    spans.push_back(BodySpan{std::min(request.tag_start, request.start), request.start, request.end});
  }
  std::string laid_out = formatted;
  for (int layout = 0; layout < kMaxEmbeddedLayouts; ++layout) {
    if (layout > 0) {
      TF_ASSIGN_OR_RETURN(FormattedRegions moved, regions_of(laid_out));
      auto found = moved_spans(moved, replacements);
      if (!found) return invalid(std::string(kLayoutChanged));
      spans = std::move(*found);
    }
    TF_ASSIGN_OR_RETURN(std::string text, compose_bodies(laid_out, spans, replacements));
    // Elements that stand where they stood keep their bodies as laid out:
    // the formatter has shown that text stable.
    if (text == laid_out) return laid_out;
    TF_ASSIGN_OR_RETURN(std::string again, verified_layout(text));
    if (again == text) return text;
    laid_out = std::move(again);
  }
  return invalid(std::string(kLayoutChanged));
}

FormatResult<ReplyKind> check_status(const EmbeddedReplyInput& reply) {
  const bool text = reply.text.has_value();
  const bool identity = reply.provider_identity.has_value();
  const bool message = reply.message.has_value();
  if (reply.status == "error") {
    if (text || identity) return invalid("an error embedded result cannot carry formatted output");
    if (!message) return invalid("an error embedded result requires a message");
    return ReplyKind::Error;
  }
  if (reply.status == "formatted") {
    if (message) return invalid("a formatted embedded result cannot carry an error message");
    if (!text) return invalid("a formatted embedded result requires text");
    return ReplyKind::Formatted;
  }
  if (reply.status == "unchanged") {
    if (text || identity || message) return invalid("an unchanged embedded result cannot carry output fields");
    return ReplyKind::Unchanged;
  }
  if (reply.status == "unavailable") {
    if (text || identity) return invalid("an unavailable embedded result cannot carry formatted output");
    if (!message) return invalid("an unavailable embedded result requires a message");
    return ReplyKind::Unavailable;
  }
  return invalid("unknown embedded result status " + reply.status);
}

// Whether `delimiter` (lower case) occurs in `text` with A-Z folded.
bool contains_folded(std::string_view text, std::string_view delimiter) {
  if (text.size() < delimiter.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t at = 0; at + delimiter.size() <= text.size(); ++at) {
    at = text.find('<', at);
    if (at == std::string_view::npos || at + delimiter.size() > text.size()) return false;
    size_t k = 1;
    while (k < delimiter.size() && fold(text[at + k]) == delimiter[k]) ++k;
    if (k == delimiter.size()) return true;
  }
  return false;
}

// The checks of one accepted output; the output de-indented.
FormatResult<std::string> accept_output(const EmbeddedRequest& request, std::string_view output) {
  const Span range{request.start, request.end};
  auto refuse = [&](std::string message) { return provider_invalid_error(range, std::move(message)); };
  const bool script = request.context == EmbeddedContext::Script;
  const std::string_view closing = script ? "</script" : "</style";
  if (contains_folded(output, closing)) {
    return refuse("provider output for " + request.region_id + " contains forbidden delimiter " +
                  std::string(closing));
  }
  // A script that ends in the double-escaped state keeps running past its
  // own end tag in a browser. The body is always followed by a line break.
  if (script && ends_double_escaped(std::string(output) + "\n") && !ends_double_escaped(request.source)) {
    return refuse("provider output for " + request.region_id + " contains forbidden delimiter <script");
  }
  for (std::string_view delimiter : {std::string_view("{{"), std::string_view("{#")}) {
    if (contains_delimiter(delimiter, output)) {
      return refuse("provider output for " + request.region_id + " contains forbidden Zarvo delimiter " +
                    std::string(delimiter));
    }
  }
  std::string dedented = dedent_body(output);
  if (scan_reframing_hazards(output, request.language) || has_position_sentinel(dedented, request.language)) {
    return refuse("provider output for " + request.region_id +
                  " contains language bytes that cannot be reframed safely");
  }
  return dedented;
}

}  // namespace

std::string reindent_body(std::string_view dedented, std::string_view line_indent, std::string_view newline) {
  if (dedented.empty()) return {};
  const std::string piece_indent = std::string(line_indent) + "  ";
  std::string result(newline);
  result.reserve(dedented.size() * 2 + newline.size() * 2 + piece_indent.size());
  size_t start = 0;
  while (true) {
    const size_t end = dedented.find('\n', start);
    result += piece_indent;
    result += dedented.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos) break;
    result += newline;
    start = end + 1;
  }
  result += newline;
  result += line_indent;
  return result;
}

FormatResult<EmbeddedFinish> finish_embedded_format(const EmbeddedFormatPlan& plan,
                                                    const std::vector<EmbeddedReplyInput>& replies) {
  // 1. Every status, over all the replies.
  std::vector<ReplyKind> kinds;
  kinds.reserve(replies.size());
  for (const EmbeddedReplyInput& reply : replies) {
    TF_ASSIGN_OR_RETURN(ReplyKind kind, check_status(reply));
    kinds.push_back(kind);
  }
  // 2. The count.
  if (replies.size() != plan.requests.size()) {
    return invalid("embedded result count " + std::to_string(replies.size()) + " does not match request count " +
                   std::to_string(plan.requests.size()));
  }
  // 3. Plan, region and duplicates, reply by reply.
  support::TextViewMap<size_t> requests_by_region;
  requests_by_region.reserve(plan.requests.size());
  for (size_t k = 0; k < plan.requests.size(); ++k) requests_by_region.emplace(plan.requests[k].region_id, k);
  support::TextViewMap<size_t> replies_by_region;
  replies_by_region.reserve(replies.size());
  for (size_t k = 0; k < replies.size(); ++k) {
    const EmbeddedReplyInput& reply = replies[k];
    if (reply.plan_id != plan.id) return invalid("embedded result belongs to a different plan");
    if (!requests_by_region.contains(reply.region_id)) {
      return invalid("unknown embedded region ID " + reply.region_id);
    }
    if (!replies_by_region.emplace(reply.region_id, k).second) {
      return invalid("duplicate embedded result for " + reply.region_id);
    }
  }
  // 4. Requests in plan order.
  EmbeddedFinish finish;
  finish.notices = plan.notices;
  std::set<std::string> identities;
  std::vector<BodyReplacement> replacements;
  for (const EmbeddedRequest& request : plan.requests) {
    const auto found = replies_by_region.find(request.region_id);
    if (found == replies_by_region.end()) return invalid("missing result for " + request.region_id);
    const EmbeddedReplyInput& reply = replies[found->second];
    switch (kinds[found->second]) {
      case ReplyKind::Error:
        return provider_invalid_error(Span{request.start, request.end},
                                      "provider failed for " + request.region_id + ": " + *reply.message);
      case ReplyKind::Unavailable:
        finish.notices.push_back(new_embedded_notice("zarvo.format.provider-unavailable", *reply.message,
                                                     request.region_id, request.language));
        break;
      case ReplyKind::Unchanged:
        break;
      case ReplyKind::Formatted: {
        TF_ASSIGN_OR_RETURN(std::string dedented, accept_output(request, *reply.text));
        if (reply.provider_identity) identities.insert(*reply.provider_identity);
        replacements.push_back(BodyReplacement{request.start, request.end, &request, std::move(dedented)});
        break;
      }
    }
  }
  // 5. Ranges.
  stable_sort_unless_sorted(replacements.begin(), replacements.end(),
                   [](const BodyReplacement& a, const BodyReplacement& b) { return a.start < b.start; });
  for (size_t k = 1; k < replacements.size(); ++k) {
    if (replacements[k].start < replacements[k - 1].end) return invalid("embedded replacement ranges overlap");
  }
  // 6. The finished text, laid out and stable.
  TF_ASSIGN_OR_RETURN(finish.composed, finished_text(plan.formatted_source, replacements));
  finish.provider_identities.assign(identities.begin(), identities.end());
  return finish;
}

}  // namespace zarvo::template_formatter
