// Checking provider replies against a plan and composing them into the
// plan's formatted text. Every refusal is one ProviderInvalid error; a call
// returns the whole composed result or nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "template_formatter/embedded/embedded_plan.hpp"
#include "template_formatter/format_error.hpp"

namespace zarvo::template_formatter {

// One reply as the host sent it, before its status is checked.
struct EmbeddedReplyInput {
  std::string status;
  std::string plan_id;
  std::string region_id;
  std::optional<std::string> text;
  std::optional<std::string> provider_identity;
  std::optional<std::string> message;
};

struct EmbeddedFinish {
  std::string composed;
  // The plan's notices, then one per "unavailable" reply.
  std::vector<EmbeddedNotice> notices;
  // Distinct identities of the accepted "formatted" replies, by bytes.
  std::vector<std::string> provider_identities;
};

// How many times a composition is laid out at most before its layout is
// taken as one that never settles ("composed embedded output changed the
// stable outer Zarvo layout").
inline constexpr int kMaxEmbeddedLayouts = 8;

// The replacement text for an accepted output D (already de-indented): each
// line after `line_indent` (the indentation of its start tag's line, as
// written) and two spaces, the end tag after `line_indent`.
std::string reindent_body(std::string_view dedented, std::string_view line_indent, std::string_view newline);

FormatResult<EmbeddedFinish> finish_embedded_format(const EmbeddedFormatPlan& plan,
                                                    const std::vector<EmbeddedReplyInput>& replies);

}  // namespace zarvo::template_formatter
