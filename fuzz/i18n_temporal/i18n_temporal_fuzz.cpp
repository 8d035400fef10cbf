// Any bytes as typed dates and times against a sampled layout. The first
// byte picks the layout (low bits) and the reader (high bit): one typed
// text through the tokenizer and validators, or segments (split at 0x1F;
// a segment of the single byte 0x1E stands for an absent box) through the
// segment readers and validators; a typed text is also judged by the
// continuation rule, whose failures are all "invalid". Nothing crashes, a valid answer is a
// real date and time of day, and an embedding or isolate control is
// always refused ("bidi_control" for a text; a failure for its segment).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "i18n/format/temporal_segments.hpp"
#include "i18n/format/temporal_typing.hpp"
#include "temporal_fuzz_layouts.hpp"

using namespace zarvo::i18n;

namespace {

void read_text(TemporalParser& parser, std::string_view text) {
  TypedProgress progress;
  auto fields = tokenize_temporal_input(text, parser.layout, parser.digits, &progress);
  if (const auto judged = judge_typed_fields(progress, parser); judged && judged->state != ParseState::kInvalid) {
    std::abort();
  }
  if (fuzzing::holds_bidi_control(text)) {
    const auto* failure = std::get_if<FieldFailure>(&fields);
    if (!failure || failure->reason != "bidi_control") std::abort();
    return;
  }
  if (const auto* values = std::get_if<FieldValues>(&fields)) {
    if (parser.layout.has(TemporalField::kYear)) {
      fuzzing::check_date(validate_date_fields(*values, parser.two_digit_year_start, parser));
    }
    if (parser.layout.has(TemporalField::kHour)) fuzzing::check_time(validate_time_fields(*values, parser.layout));
  }
}

void read_segments(TemporalParser& parser, std::string_view rest) {
  std::vector<std::optional<std::string_view>> segments;
  while (segments.size() < 7) {
    const size_t cut = rest.find('\x1f');
    const std::string_view segment = rest.substr(0, cut);
    segments.push_back(segment == "\x1e" ? std::nullopt : std::optional<std::string_view>(segment));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  segments.resize(7);
  auto text = [&](size_t i) { return segments[i].value_or(std::string_view()); };
  auto date = parse_date_segments(parser.layout, parser.digits, text(0), text(1), text(2));
  if (const auto* values = std::get_if<FieldValues>(&date)) {
    fuzzing::check_date(validate_date_fields(*values, parser.two_digit_year_start, parser));
  }
  auto time = parse_time_segments(parser.layout, parser.digits, text(3), text(4), segments[5], segments[6]);
  if (const auto* values = std::get_if<FieldValues>(&time)) {
    fuzzing::check_time(validate_time_fields(*values, parser.layout));
  }
  for (size_t i = 0; i < 3; ++i) {
    if (fuzzing::holds_bidi_control(text(i)) && !std::holds_alternative<FieldFailure>(date)) std::abort();
  }
  for (size_t i = 3; i < 7; ++i) {
    if (fuzzing::holds_bidi_control(text(i)) && !std::holds_alternative<FieldFailure>(time)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TemporalParser& parser = fuzzing::parser_for(data[0] & 0x7F);
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 0x80) read_segments(parser, rest);
  else read_text(parser, rest);
  return 0;
}
