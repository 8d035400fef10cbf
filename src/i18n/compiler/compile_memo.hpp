// The last artifact (and link unit) a catalog compiler wrote, kept so that
// the same request again is answered without linking it again.
//
// A compile's artifact is a function of its request alone: the parse cache
// only decides which catalogs are parsed, never what a parse gives, and
// only the `stats` member (which the revision leaves out) depends on it.
// So the compiler keys its last successful artifact by a SHA-256 over every
// request value (each length-prefixed, catalog sources and link-unit texts
// included). A later request with the same key still brings the parse
// cache up to date exactly as a full compile would (same evictions, parses
// and stats), then takes the artifact with its own stats written in.
//
// The runtime loaded from the artifact is kept beside it once the first
// CompiledCatalog has loaded it (after the compiler's lock was released);
// a request is answered from the memo only when that runtime is there, so
// a load that failed is simply redone by a full compile.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "i18n/artifact/loader.hpp"
#include "i18n/artifact/records.hpp"
#include "i18n/compiler/compile_request.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {

// The SHA-256 of every value of `request` that a compile reads.
support::Sha256Digest compile_request_key(const CompileRequest& request);

// The runtime of an artifact, published once by whoever loads it first.
class SharedRuntimeSlot {
 public:
  std::shared_ptr<const CompiledRuntime> get() const {
    std::lock_guard lock(lock_);
    return runtime_;
  }
  void publish(std::shared_ptr<const CompiledRuntime> runtime) {
    std::lock_guard lock(lock_);
    if (runtime_ == nullptr) runtime_ = std::move(runtime);
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const CompiledRuntime> runtime_;
};

struct CompileMemo {
  support::Sha256Digest key{};
  std::shared_ptr<const std::string> text;  // the artifact as last answered
  StatsPlacement stats_at;                  // its stats value in `text`
  CompileStats stats;                       // the stats `text` holds
  std::shared_ptr<SharedRuntimeSlot> runtime = std::make_shared<SharedRuntimeSlot>();
};

// The last link unit a compiler wrote, for the same request again (a unit
// holds no stats, so it is kept whole).
struct LinkUnitMemo {
  support::Sha256Digest key{};
  std::string text;
};

// The memo with `stats` written in place of the stats its text holds: the
// memo itself when they are equal, else a copy with the new text (same key
// and runtime slot).
std::shared_ptr<const CompileMemo> memo_with_stats(const std::shared_ptr<const CompileMemo>& memo,
                                                   const CompileStats& stats);

}  // namespace zarvo::i18n
