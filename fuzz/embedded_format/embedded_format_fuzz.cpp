// prepare + finish over a template and replies derived from the input; see
// README.md for what every run must show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "template_formatter/embedded/embedded_plan.hpp"
#include "template_formatter/embedded/finish.hpp"
#include "template_formatter/format_and_verify.hpp"
#include "vesk/python_literal/printable.hpp"

namespace tf = zarvo::template_formatter;

namespace {

// Replays the input's tail as an endless stream of choices. It holds only a view, so the fuzz
// input must outlive it. An empty tail gives 0 on every call, which makes each reply the plain
// "formatted" one with the text unchanged.
class ReplyBytes {
 public:
  explicit ReplyBytes(std::string_view bytes) : bytes_(bytes) {}
  // The position keeps growing and wraps by modulo: with three bytes, the fourth call returns the
  // first again. The empty test also prevents a modulo by zero.
  uint8_t next() { return bytes_.empty() ? 0 : static_cast<uint8_t>(bytes_[position_++ % bytes_.size()]); }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

// Each case draws a different number of bytes, so one reply's choice shifts what every later reply
// reads.
tf::EmbeddedReplyInput derive_reply(const tf::EmbeddedFormatPlan& plan, const tf::EmbeddedRequest& request,
                                    ReplyBytes& bytes) {
  tf::EmbeddedReplyInput reply{"unchanged", plan.id, request.region_id, std::nullopt, std::nullopt, std::nullopt};
  switch (bytes.next() % 6) {
    case 0:
      reply.status = "formatted";
      reply.text = request.text;
      reply.provider_identity = std::string(1, static_cast<char>('a' + bytes.next() % 3));
      break;
    case 1: {
      reply.status = "formatted";
      std::string text = request.text;
      // Adding 1 allows an insertion at the very end and keeps the divisor nonzero for empty text.
      // If the draw lands on the second byte of a two-byte character, the loop below moves it past
      // that character.
      size_t at = bytes.next() % (text.size() + 1);
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
      // Texts from Python are valid UTF-8: an ASCII byte keeps them so.
      text.insert(at, 1, static_cast<char>(bytes.next() & 0x7F));
      reply.text = std::move(text);
      break;
    }
    case 2:
      break;
    case 3:
      reply.status = "error";
      reply.message = "failed";
      break;
    case 4:
      reply.status = "unavailable";
      reply.message = "missing";
      break;
    default: {
      // One draw is kept for all four tests, so exactly one field is spoilt: a fault of 6 gives 6
      // % 4 = 2, the extra message.
      const uint8_t fault = bytes.next();
      if (fault % 4 == 0) reply.plan_id += "x";
      if (fault % 4 == 1) reply.status = "Formatted";
      if (fault % 4 == 2) reply.message = "extra";
      if (fault % 4 == 3) reply.region_id = "style-body-99";
      break;
    }
  }
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view source = input.substr(0, split);
  if (!vesk::python_literal::is_valid_utf8(source)) return 0;  // a Python str always is
  // Without the npos test, split + 1 would wrap to 0 and the template itself would serve as reply
  // bytes.
  ReplyBytes bytes(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  auto plan = tf::prepare_embedded_format(source);
  if (!plan.ok()) return 0;
  std::vector<tf::EmbeddedReplyInput> replies;
  for (const tf::EmbeddedRequest& request : plan.value().requests) {
    replies.push_back(derive_reply(plan.value(), request, bytes));
  }
  // The draw happens even when there are no replies. Dropping the last one leaves a request
  // unanswered.
  if (bytes.next() % 16 == 1 && !replies.empty()) replies.pop_back();
  auto finished = tf::finish_embedded_format(plan.value(), replies);
  if (!finished.ok()) {
    // Bad replies may be refused, but only as ProviderInvalid; any other kind of error counts as a
    // failure.
    if (finished.error().kind != tf::FormatErrorKind::ProviderInvalid) std::abort();
    return 0;
  }
  // The composed result must be a fixed point: formatting it again succeeds and changes nothing.
  auto again = tf::format_and_verify(finished.value().composed);
  if (!again.ok() || again.value() != finished.value().composed) std::abort();
  return 0;
}
