// Hashing of input text for hash tables, keyed per process.
//
// Every table whose keys come from input (tag, attribute and variable
// names, message ids, regions, locale ids) hashes them here, so that no
// input can be chosen offline to land its keys in one bucket: the hash is
// keyed by 256 bits read once per process from the system's randomness
// (`fill_system_random`), as interpreters key their string hashes. Texts of
// up to 16 bytes (names, mostly) take two keyed 128-bit multiplications;
// longer ones SipHash-1-3 (a keyed pseudo-random function; 1 compression
// and 3 finalization rounds). Where the system gives no randomness, the key
// falls back to the clock, the process id and the address-space layout,
// which still differ from run to run.
//
// `SeededHash` hashes bytes as they are, `SeededFoldedHash` with ASCII A-Z
// folded to lower case (for names compared ignoring ASCII case). Both are
// transparent, so a table keyed by `std::string` is searched with a view.
// The `Text...` aliases are the tables the engines use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zarvo::support {

// The hash of `bytes` under the process's key.
uint64_t seeded_hash(std::string_view bytes) noexcept;
// The hash of `bytes` with ASCII upper-case letters read as lower case.
uint64_t seeded_folded_hash(std::string_view bytes) noexcept;

// The call operators are deliberately not `noexcept`: libstdc++'s tables
// then keep each entry's hash beside it, so a lookup compares hashes along
// a chain and a rehash never hashes a text again (as they do for
// `std::hash` of strings).
struct SeededHash {
  using is_transparent = void;
  size_t operator()(std::string_view bytes) const { return static_cast<size_t>(seeded_hash(bytes)); }
};

struct SeededFoldedHash {
  using is_transparent = void;
  size_t operator()(std::string_view bytes) const { return static_cast<size_t>(seeded_folded_hash(bytes)); }
};

// Tables keyed by input text (owned, or views into text that outlives them).
template <class Value>
using TextMap = std::unordered_map<std::string, Value, SeededHash, std::equal_to<>>;
template <class Value>
using TextViewMap = std::unordered_map<std::string_view, Value, SeededHash>;
using TextSet = std::unordered_set<std::string, SeededHash, std::equal_to<>>;
using TextViewSet = std::unordered_set<std::string_view, SeededHash>;

}  // namespace zarvo::support
