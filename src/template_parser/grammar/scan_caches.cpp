// Searches for closing literals and the lookups of the container run cache.
#include "template_parser/grammar/scan_caches.hpp"

#include <algorithm>
#include <cstring>

namespace zarvo::template_parser::detail {
namespace {

// Finds where closing literals start and remembers the answer, so asking again from inside an
// answered range costs one step. find tries its stored range and calls search only on a miss;
// search handles PythonCommentStop itself, before it needs bytes from here, because that choice
// has no single spelling. Separately, an ordered map of text runs is filled by add and queried by
// offset.
std::string_view literal_bytes(ClosingLiteral literal) {
  switch (literal) {
    case ClosingLiteral::CommentEnd:
      return "-->";
    case ClosingLiteral::TemplateCommentEnd:
      return "#}";
    case ClosingLiteral::Gt:
      return ">";
    case ClosingLiteral::TripleDouble:
      return "\"\"\"";
    case ClosingLiteral::TripleSingle:
      return "'''";
    case ClosingLiteral::DoubleQuote:
      return "\"";
    case ClosingLiteral::SingleQuote:
      return "'";
    case ClosingLiteral::PythonCommentStop:
      break;
  }
  return {};
}

}  // namespace

uint32_t ClosingLiteralCache::search(ClosingLiteral literal, uint32_t from, uint64_t& steps) const {
  const auto size = static_cast<uint32_t>(text_.size());
  const char* data = text_.data();
  if (literal == ClosingLiteral::PythonCommentStop) {
    uint32_t x = from;
    for (; x < size; ++x) {
      const char c = data[x];
      if (c == '\r' || c == '\n' || (c == '}' && x + 1 < size && data[x + 1] == '}')) break;
    }
    steps += x - from + 1;
    return x;
  }
  const std::string_view bytes = literal_bytes(literal);
  uint32_t x = from;
  while (x + bytes.size() <= size) {
    const void* hit = std::memchr(data + x, bytes[0], size - x);
    if (hit == nullptr) break;
    const auto at = static_cast<uint32_t>(static_cast<const char*>(hit) - data);
    steps += at - x + 1;
    // Later hits lie further right, so none could fit either; leaving here also keeps memcmp
    // inside the text.
    if (at + bytes.size() > size) break;
    if (std::memcmp(data + at, bytes.data(), bytes.size()) == 0) return at;
    // Advance one byte only, as a match may overlap a failed try: in "--->" the try at 0 fails and
    // the one at 1 succeeds.
    x = at + 1;
  }
  steps += size - std::min(x, size) + 1;
  return size;
}

uint32_t ClosingLiteralCache::find(ClosingLiteral literal, uint32_t from, uint64_t& steps) {
  Known& known = known_[static_cast<size_t>(literal)];
  // After a search from 10 that found 40, a query at 25 gets 40, while 9 or 41 searches again and
  // replaces the range.
  if (known.from <= from && from <= known.found) {
    steps += 1;
    return known.found;
  }
  const uint32_t found = search(literal, from, steps);
  known = {from, found};
  return found;
}

std::optional<ContainerRunCache::Run> ContainerRunCache::containing(uint32_t offset) const {
  auto it = runs_.upper_bound(offset);
  // upper_bound gives the first run ending after offset: for a run [5,20), 19 is inside and 20 is
  // not.
  if (it == runs_.end() || it->second.start > offset) return std::nullopt;
  return Run{it->second.start, it->first, it->second.content_end};
}

std::optional<ContainerRunCache::Run> ContainerRunCache::ending_at(uint32_t offset) const {
  auto it = runs_.find(offset);
  if (it == runs_.end()) return std::nullopt;
  return Run{it->second.start, it->first, it->second.content_end};
}

void ContainerRunCache::add(uint32_t start, uint32_t end, uint32_t content_end) {
  auto [it, inserted] = runs_.try_emplace(end, Walked{start, content_end});
  // A second run with this end can only widen the entry; the first content_end stays.
  if (!inserted) it->second.start = std::min(it->second.start, start);
}

}  // namespace zarvo::template_parser::detail
