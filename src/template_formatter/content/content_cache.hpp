// The Python re-layouts of one verified call, by everything they depend on:
// the path (a value laid out as an expression, or a loop clause), the text,
// the width and the line ending. A run asks the same question again in its
// later passes (a value whose column did not move) and within a pass (the
// same value at the same column), and a run over the output run in full
// asks what the run asked; each is answered once. A cache belongs to
// one call (or to one run started alone) and is never kept past it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "template_formatter/content/python_expression.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_formatter {

class ContentCache {
 public:
  enum class Path : char { Expression = 'e', LoopClause = 'l' };
  // None: the value stays as written.
  using Layout = std::optional<TextWithStringLines>;

  // The layout of `text` on `path`, computed by `compute()` (returning
  // `FormatResult<Layout>`) the first time. Failures are not kept: they end
  // the plan.
  template <class Compute>
  FormatResult<const Layout*> get(Path path, std::string_view text, uint64_t width, std::string_view newline,
                                  Compute&& compute) {
    make_key(path, text, width, newline);
    if (auto found = layouts_.find(std::string_view(key_)); found != layouts_.end()) return &found->second;
    FormatResult<Layout> computed = compute();
    if (!computed.ok()) return computed.error();
    ++computed_;
    return &layouts_.emplace(key_, std::move(computed).value()).first->second;
  }

  // How many layouts were computed (calls of the Python formatter road).
  uint64_t computed() const { return computed_; }

 private:

  // The path, the width's eight bytes, the line ending's length and bytes
  // (at most two), then the text: each part has a fixed place or its own
  // length, so different questions never share a key.
  void make_key(Path path, std::string_view text, uint64_t width, std::string_view newline) {
    key_.clear();
    key_ += static_cast<char>(path);
    char width_bytes[sizeof width];
    std::memcpy(width_bytes, &width, sizeof width);
    key_.append(width_bytes, sizeof width);
    key_ += static_cast<char>(newline.size());
    key_ += newline;
    key_ += text;
  }

  std::string key_;
  support::TextMap<Layout> layouts_;
  uint64_t computed_ = 0;
};

}  // namespace zarvo::template_formatter
