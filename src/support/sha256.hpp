// SHA-256 (FIPS 180-4) and its digest as lower-case hex text.
//
// `sha256_compress` runs the compression function over whole 64-byte blocks
// straight from the caller's bytes; `sha256_digest` pads and finishes one
// byte string; `Sha256Hasher` takes the same bytes in pieces of any size
// and gives the digest of their concatenation. Long inputs are compressed
// in place; only the final one or two padded blocks are assembled locally.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo::support {

using Sha256State = std::array<uint32_t, 8>;
using Sha256Digest = std::array<uint8_t, 32>;

inline constexpr size_t kSha256BlockSize = 64;

// The initial hash value H(0).
Sha256State sha256_initial_state();

// Compresses `block_count` consecutive 64-byte blocks of `blocks` into
// `state`. Neither pads nor counts.
void sha256_compress(Sha256State& state, const uint8_t* blocks, size_t block_count);

Sha256Digest sha256_digest(std::string_view bytes);

// 64 lower-case hex digits, high nibble first.
std::string sha256_hex(std::string_view bytes);
std::string sha256_digest_hex(const Sha256Digest& digest);

// Incremental hashing: the digest of everything appended, in order.
class Sha256Hasher {
 public:
  void append(std::string_view bytes);
  // The digest; the hasher must not be used afterwards.
  Sha256Digest finish();
  std::string finish_hex() { return sha256_digest_hex(finish()); }

 private:
  Sha256State state_ = sha256_initial_state();
  uint64_t block_count_ = 0;
  std::array<uint8_t, kSha256BlockSize> buffer_{};
  size_t buffered_ = 0;
};

}  // namespace zarvo::support
