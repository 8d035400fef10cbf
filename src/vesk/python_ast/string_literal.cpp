// Operations on string-like literal records: the joined text of a
// concatenated string, debug-text construction, and the per-part flag and
// content-range queries.
#include "python_ast/string_literal.hpp"

#include <string>

#include "support/internal_failure.hpp"

namespace vesk::python_ast {

using zarvo::support::check_invariant;

// The two cut points are running lengths: leading " ", expression "x" and trailing " = " give the
// text " x = " with cuts 1 and 2.
DebugText DebugText::make(Arena& arena, std::string_view leading, std::string_view expression,
                          std::string_view trailing) {
  std::string joined;
  joined.reserve(leading.size() + expression.size() + trailing.size());
  joined += leading;
  joined += expression;
  joined += trailing;
  // Both cut points are at most the joined size, so this one check keeps the 32-bit casts below
  // from truncating.
  check_invariant(joined.size() <= UINT32_MAX, "debug text is too long");
  return DebugText{arena.copy_text(joined), static_cast<uint32_t>(leading.size()),
                   static_cast<uint32_t>(leading.size() + expression.size())};
}

// Double-checked fill: a filled cell is read without the lock, and an empty one is computed under
// the arena's lock. `parts` matters only on the filling call; later calls return the kept text
// whatever list they pass.
std::string_view JoinedTextCell::get(NodeList<StringLiteral> parts) const {
  if (const char* data = data_.load(std::memory_order_acquire)) return {data, size_};
  auto lock = arena_->lock_concurrent();
  // Another first reader may have filled the cell while this one waited.
  if (const char* data = data_.load(std::memory_order_acquire)) return {data, size_};
  std::string joined;
  size_t total = 0;
  for (const StringLiteral& part : parts) total += part.value.size();
  check_invariant(total <= UINT32_MAX, "joined string is too long");
  joined.reserve(total);
  for (const StringLiteral& part : parts) joined += part.value;
  std::string_view kept = arena_->copy_text_locked(lock, joined);
  // Must come before the release store of `data_`: a reader that sees the pointer through an
  // acquire load then also sees this size.
  size_ = static_cast<uint32_t>(kept.size());
  // An empty text still needs a non-null pointer to read as filled.
  data_.store(kept.empty() ? "" : kept.data(), std::memory_order_release);
  // Relaxed is enough here because this thread has just stored the pointer itself.
  return {data_.load(std::memory_order_relaxed), size_};
}

void JoinedTextCell::rebind(Arena& arena) {
  arena_ = &arena;
  const char* data = data_.load(std::memory_order_acquire);
  // An empty cell has nothing to move, and a filled cell of size 0 points at a static "" that
  // belongs to no arena.
  if (data == nullptr || size_ == 0) return;
  data_.store(arena.copy_text({data, size_}).data(), std::memory_order_release);
}

std::string_view StringLiteralValue::text() const {
  if (const auto* single = std::get_if<StringLiteral>(&inner)) return single->value;
  return std::get<ConcatenatedStringLiteral>(inner).joined();
}

TextRange StringPart::range() const {
  return std::visit([](const auto* p) { return p->range; }, part);
}

AnyStringFlags string_part_flags(StringPart part) {
  return std::visit([](const auto* p) { return any_flags(p->flags); }, part.part);
}

// Skips prefix and opening quotes at the start and closing quotes at the end. A raw triple-quoted
// bytes part at 10..20 has prefix 2 and quote 3, so its content is 15..17.
TextRange string_part_content_range(StringPart part) {
  AnyStringFlags flags = string_part_flags(part);
  bool raw = flags.has(AnyStringFlags::kRawLower | AnyStringFlags::kRawUpper);
  uint32_t prefix;
  if (part.kind() == StringPartKind::String) {
    // A plain string may have no prefix at all; the other kinds always carry at least their own
    // letter, and raw adds a second.
    prefix = flags.has(AnyStringFlags::kUnicode) || raw ? 1 : 0;
  } else {
    prefix = raw ? 2 : 1;
  }
  uint32_t quote = flags.triple_quoted() ? 3 : 1;
  // An unclosed part has no closing quotes in its range, so nothing is cut from the end.
  uint32_t closing = flags.unclosed() ? 0 : quote;
  TextRange range = part.range();
  return TextRange(range.start() + TextSize(prefix + quote), range.end() - TextSize(closing));
}

// The parts are borrowed pointers: a single part points into `value` itself, so `value` must
// outlive the result.
std::vector<StringPart> string_parts(const StringLiteralValue& value) {
  std::vector<StringPart> parts;
  if (const auto* single = std::get_if<StringLiteral>(&value.inner)) {
    parts.push_back({single});
  } else {
    for (const StringLiteral& p : std::get<ConcatenatedStringLiteral>(value.inner).strings) parts.push_back({&p});
  }
  return parts;
}

std::vector<StringPart> string_parts(const BytesLiteralValue& value) {
  std::vector<StringPart> parts;
  if (const auto* single = std::get_if<BytesLiteral>(&value.inner)) {
    parts.push_back({single});
  } else {
    for (const BytesLiteral& p : std::get<NodeList<BytesLiteral>>(value.inner)) parts.push_back({&p});
  }
  return parts;
}

namespace {
// Takes a reference because the returned pointer aims inside the caller's variant.
StringPart fstring_part(const FStringPart& part) {
  if (const auto* literal = std::get_if<StringLiteral>(&part)) return {literal};
  return {&std::get<FString>(part)};
}
}  // namespace

std::vector<StringPart> string_parts(const FStringValue& value) {
  std::vector<StringPart> parts;
  if (const auto* single = std::get_if<FStringPart>(&value.inner)) {
    parts.push_back(fstring_part(*single));
  } else {
    // Iterating by reference keeps each pointer on the list's element rather than on a loop copy.
    for (const FStringPart& p : std::get<NodeList<FStringPart>>(value.inner)) parts.push_back(fstring_part(p));
  }
  return parts;
}

std::vector<StringPart> string_parts(const TStringValue& value) {
  std::vector<StringPart> parts;
  if (const auto* single = std::get_if<TString>(&value.inner)) {
    parts.push_back({single});
  } else {
    for (const TString& p : std::get<NodeList<TString>>(value.inner)) parts.push_back({&p});
  }
  return parts;
}

}  // namespace vesk::python_ast
