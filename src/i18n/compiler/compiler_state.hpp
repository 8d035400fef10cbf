// The state one catalog compiler keeps between calls: its lock, whether an
// internal failure while the lock was held has poisoned it, the parse
// cache (catalog identity text to the shared checked catalog) and the memo
// of the last artifact and link unit written.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "i18n/compiler/checked_catalog.hpp"
#include "i18n/compiler/compile_memo.hpp"

namespace zarvo::i18n {

using ParseCache = std::map<std::string, std::shared_ptr<const CheckedCatalog>, std::less<>>;

struct CompilerState {
  std::mutex lock;
  bool poisoned = false;  // guarded by `lock`; never reset
  ParseCache cache;       // guarded by `lock`
  std::shared_ptr<const CompileMemo> memo;  // guarded by `lock`; null until a compile succeeds
  std::shared_ptr<const LinkUnitMemo> link_unit_memo;  // guarded by `lock`
};

}  // namespace zarvo::i18n
