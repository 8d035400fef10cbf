// Texts of up to 16 bytes (most names) are read as two words that cover
// every byte (overlapping in the middle, so equal lengths never share a
// pair), each offset by a key word, multiplied together to 128 bits and
// folded, then mixed again with the length under two more key words: two
// multiplications. Longer texts take SipHash-1-3: read as little-endian
// 64-bit words, the length in the top byte of the last one; each word
// mixed in with one round, the end with three.
#include "support/seeded_hash.hpp"

#include <unistd.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstring>

#include "support/system_random.hpp"

namespace zarvo::support {

namespace {

struct HashKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
  uint64_t k2 = 0;
  uint64_t k3 = 0;
};

uint64_t mix_word(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

HashKey read_key() {
  std::array<uint8_t, 32> bytes{};
  HashKey key;
  if (!fill_system_random(bytes)) {
    uint64_t words[4];
    std::memcpy(words, bytes.data(), sizeof words);
    return {words[0], words[1], words[2], words[3]};
  }
  // No randomness from the system: what differs between runs.
  const auto clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const auto wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const auto layout = reinterpret_cast<uintptr_t>(&bytes) ^ reinterpret_cast<uintptr_t>(&read_key);
  key.k0 = mix_word(clock ^ (static_cast<uint64_t>(::getpid()) << 32));
  key.k1 = mix_word(wall ^ static_cast<uint64_t>(layout));
  key.k2 = mix_word(key.k0 ^ key.k1);
  key.k3 = mix_word(key.k2 + 0x9e3779b97f4a7c15ULL);
  return key;
}

// The process's key, read on first use (a function-local static: a thread
// that comes while it is read waits), then only read.
const HashKey& process_key() {
  static const HashKey key = read_key();
  return key;
}

constexpr size_t kShortText = 16;

constexpr uint64_t rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  explicit SipState(const HashKey& key)
      : v0(key.k0 ^ 0x736f6d6570736575ULL),
        v1(key.k1 ^ 0x646f72616e646f6dULL),
        v2(key.k0 ^ 0x6c7967656e657261ULL),
        v3(key.k1 ^ 0x7465646279746573ULL) {}

  void round() {
    v0 += v1;
    v1 = rotate(v1, 13);
    v1 ^= v0;
    v0 = rotate(v0, 32);
    v2 += v3;
    v3 = rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotate(v1, 17);
    v1 ^= v2;
    v2 = rotate(v2, 32);
  }

  void absorb(uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }

  uint64_t finish() {
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

// `count` (at most 8) bytes from `at` as a little-endian word, ASCII
// upper-case letters as lower case when `kFold`.
template <bool kFold>
inline uint64_t load_word(const char* at, size_t count) {
  uint64_t word = 0;
  static_assert(std::endian::native == std::endian::little);
  if (count == 8) {
    std::memcpy(&word, at, 8);
  } else if (count >= 4) {
    // Two loads that overlap in the middle: the shared bytes are the same.
    uint32_t low = 0;
    uint32_t high = 0;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + count - 4, 4);
    word = low | (static_cast<uint64_t>(high) << (8 * (count - 4)));
  } else if (count >= 2) {
    uint16_t low = 0;
    uint16_t high = 0;
    std::memcpy(&low, at, 2);
    std::memcpy(&high, at + count - 2, 2);
    word = low | (static_cast<uint64_t>(high) << (8 * (count - 2)));
  } else if (count == 1) {
    word = static_cast<unsigned char>(*at);
  }
  if constexpr (kFold) {
    // Each byte from 'A' to 'Z' gains 0x20: a byte's high bit set after
    // adding (0x80 - 'A') marks it at least 'A', after adding
    // (0x80 - 'Z' - 1) at least past 'Z'; bytes of 0x80 and above are left.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t low = word & (kOnes * 0x7f);
    const uint64_t from_a = low + kOnes * (0x80 - 'A');
    const uint64_t past_z = low + kOnes * (0x80 - 'Z' - 1);
    const uint64_t upper = (from_a & ~past_z & ~word) & (kOnes * 0x80);
    word |= upper >> 2;
  }
  return word;
}

// The 128-bit product of two words, its halves folded.
inline uint64_t folded_product(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

template <bool kFold>
uint64_t short_hash(std::string_view bytes) {
  const HashKey& key = process_key();
  const char* at = bytes.data();
  const size_t size = bytes.size();
  uint64_t first = 0;
  uint64_t last = 0;
  if (size >= 8) {
    first = load_word<kFold>(at, 8);
    last = load_word<kFold>(at + size - 8, 8);
  } else if (size >= 4) {
    first = load_word<kFold>(at, 4);
    last = load_word<kFold>(at + size - 4, 4);
  } else if (size > 0) {
    first = load_word<kFold>(at, size);
  }
  const uint64_t mixed = folded_product(first ^ key.k0, last ^ key.k1);
  return folded_product(mixed ^ key.k2, size ^ key.k3);
}

template <bool kFold>
uint64_t sip_hash(std::string_view bytes) {
  SipState state(process_key());
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left >= 8) {
    state.absorb(load_word<kFold>(at, 8));
    at += 8;
    left -= 8;
  }
  state.absorb(load_word<kFold>(at, left) | (static_cast<uint64_t>(bytes.size() & 0xff) << 56));
  return state.finish();
}

}  // namespace

uint64_t seeded_hash(std::string_view bytes) noexcept {
  return bytes.size() <= kShortText ? short_hash<false>(bytes) : sip_hash<false>(bytes);
}

uint64_t seeded_folded_hash(std::string_view bytes) noexcept {
  return bytes.size() <= kShortText ? short_hash<true>(bytes) : sip_hash<true>(bytes);
}

}  // namespace zarvo::support
