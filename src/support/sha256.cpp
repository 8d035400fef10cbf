/*
 * Computes SHA-256 either from one complete byte string or from pieces fed to a hasher. Both paths
 * send whole 64-byte blocks through sha256_compress, which picks an implementation once and then
 * reuses it. The eight-word state carries the result from block to block, so blocks must arrive in
 * message order. Leftover bytes go to finish_blocks, which adds the padding and total bit length,
 * after which the state is written out as the digest.
 */
#include "support/sha256.hpp"

#include <algorithm>
#include <cstring>

namespace zarvo::support {
namespace {

// The count must lie between 1 and 31: at 0 the left shift would be by 32, which is undefined for
// a 32-bit value.
constexpr uint32_t rotate_right(uint32_t value, int count) { return (value >> count) | (value << (32 - count)); }

uint32_t load_big_endian(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
}

void store_big_endian64(uint8_t* out, uint64_t value) {
  // Fills from the last byte backwards, lowest bits first: 800 (0x320) puts 0x20 in out[7] and
  // 0x03 in out[6].
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(value & 0xff);
    value >>= 8;
  }
}

// Pads the `remaining` buffered bytes (fewer than 64) with the bit length
// and compresses the final one or two blocks.
void finish_blocks(Sha256State& state, const uint8_t* remaining, size_t count, uint64_t bit_length) {
  std::array<uint8_t, kSha256BlockSize> block{};
  // An empty input may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (count != 0) std::memcpy(block.data(), remaining, count);
  block[count] = 0x80;
  // The length needs bytes 56 to 63. With 55 bytes left the 0x80 marker lands at 55 and one block
  // suffices; with 56 it takes byte 56, so this block goes out without a length and a zeroed
  // second one carries it.
  if (count >= 56) {
    sha256_compress(state, block.data(), 1);
    block.fill(0);
  }
  store_big_endian64(block.data() + 56, bit_length);
  sha256_compress(state, block.data(), 1);
}

Sha256Digest state_digest(const Sha256State& state) {
  Sha256Digest digest{};
  for (size_t i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<uint8_t>(state[i] >> 24);
    digest[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
    digest[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
    digest[4 * i + 3] = static_cast<uint8_t>(state[i]);
  }
  return digest;
}

}  // namespace

Sha256State sha256_initial_state() {
  return {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
}

void sha256_compress_portable(Sha256State& state, const uint8_t* blocks, size_t block_count) {
  for (size_t block = 0; block < block_count; ++block) {
    const uint8_t* bytes = blocks + block * kSha256BlockSize;
    // A 16-word window of the message schedule, extended on the fly.
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_big_endian(bytes + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
    for (int t = 0; t < 64; ++t) {
      uint32_t word;
      if (t < 16) {
        word = w[t];
      } else {
        // The window is a ring indexed modulo 16. At t = 16, slots 1, 14 and 9 hold words 1, 14
        // and 9, and slot 0 still holds word 0, the oldest one needed, until the new word replaces
        // it.
        const uint32_t w15 = w[(t - 15) & 15];
        const uint32_t w2 = w[(t - 2) & 15];
        const uint32_t s0 = rotate_right(w15, 7) ^ rotate_right(w15, 18) ^ (w15 >> 3);
        const uint32_t s1 = rotate_right(w2, 17) ^ rotate_right(w2, 19) ^ (w2 >> 10);
        word = w[t & 15] + s0 + w[(t - 7) & 15] + s1;
        w[t & 15] = word;
      }
      const uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
      const uint32_t choose = (e & f) ^ (~e & g);
      const uint32_t t1 = h + sum1 + choose + kSha256RoundConstants[t] + word;
      const uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
      const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      const uint32_t t2 = sum0 + majority;
      // The shift runs from h down to a so that each variable is read before it is overwritten; e
      // in particular needs the old d.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the state it started from, modulo 2^32, and becomes the input
    // of the next block.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

namespace {

using CompressFunction = void (*)(Sha256State&, const uint8_t*, size_t);

// Availability is asked first because the accelerated function may not be called on a processor
// without the instructions.
CompressFunction choose_compress() {
  return sha256_accelerated_available() ? sha256_compress_accelerated : sha256_compress_portable;
}

}  // namespace

void sha256_compress(Sha256State& state, const uint8_t* blocks, size_t block_count) {
  // Chosen once per process; the processor does not change under us.
  static const CompressFunction compress = choose_compress();
  compress(state, blocks, block_count);
}

Sha256Digest sha256_digest(std::string_view bytes) {
  Sha256State state = sha256_initial_state();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint64_t whole = bytes.size() / kSha256BlockSize;
  if (whole != 0) sha256_compress(state, data, whole);
  const size_t rest = bytes.size() % kSha256BlockSize;
  // The bit length is rebuilt from blocks and rest: 100 bytes are 1 block and 36 bytes, so 512 +
  // 288 = 800.
  finish_blocks(state, data + whole * kSha256BlockSize, rest, (whole << 9) | (uint64_t{rest} << 3));
  return state_digest(state);
}

std::string sha256_digest_hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(64, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    // The high nibble comes first, so byte 0x6a becomes "6a"; the initial zeros only give the
    // string its size.
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) { return sha256_digest_hex(sha256_digest(bytes)); }

void Sha256Hasher::append(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t size = bytes.size();
  // Older bytes must be compressed before new ones, so a partial block is topped up first. With 60
  // buffered and 10 arriving, 4 complete the block and the other 6 end up in the buffer.
  if (buffered_ != 0) {
    const size_t take = std::min(size, kSha256BlockSize - buffered_);
    std::memcpy(buffer_.data() + buffered_, data, take);
    buffered_ += take;
    data += take;
    size -= take;
    if (buffered_ < kSha256BlockSize) return;
    sha256_compress(state_, buffer_.data(), 1);
    ++block_count_;
    buffered_ = 0;
  }
  const size_t whole = size / kSha256BlockSize;
  if (whole != 0) {
    sha256_compress(state_, data, whole);
    block_count_ += whole;
    data += whole * kSha256BlockSize;
    size -= whole * kSha256BlockSize;
  }
  // Fewer than 64 bytes remain here, which keeps buffered_ within what finish_blocks accepts.
  if (size != 0) std::memcpy(buffer_.data(), data, size);
  buffered_ = size;
}

Sha256Digest Sha256Hasher::finish() {
  // Padding is compressed into state_ itself, so a second call would hash it again and give a
  // different digest.
  finish_blocks(state_, buffer_.data(), buffered_, block_count_ * 512 + uint64_t{buffered_} * 8);
  return state_digest(state_);
}

}  // namespace zarvo::support
