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

// The round constants K(0) .. K(63).
inline constexpr std::array<uint32_t, 64> kSha256RoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The initial hash value H(0).
Sha256State sha256_initial_state();

// Compresses `block_count` consecutive 64-byte blocks of `blocks` into
// `state`. Neither pads nor counts. Uses the processor's SHA instructions
// when it has them, the portable code otherwise.
void sha256_compress(Sha256State& state, const uint8_t* blocks, size_t block_count);

// The two implementations behind `sha256_compress`, for tests and benches.
// The portable one is the reference and runs everywhere; the accelerated
// one may only be called when `sha256_accelerated_available()` is true.
void sha256_compress_portable(Sha256State& state, const uint8_t* blocks, size_t block_count);
void sha256_compress_accelerated(Sha256State& state, const uint8_t* blocks, size_t block_count);
bool sha256_accelerated_available();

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
