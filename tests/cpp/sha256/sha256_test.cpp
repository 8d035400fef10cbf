/*
 * Checks SHA-256 in two layers: the public calls `sha256_hex` and `Sha256Hasher`, and below them
 * the block functions, which take whole 64-byte blocks. Expected values are literal digests, a
 * table indexed by message length, or the result of another route. `pattern` makes the messages
 * for that table, so its formula and length_digests.inc must change together. `digest_with` does
 * the padding itself, so a block function can be tested without the hasher.
 */
#include "support/sha256.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zarvo::support {
namespace {

TEST(Sha256, PublishedVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // The 56-byte text is just too long for one final block; the million bytes are exactly 15625
  // blocks, so their padding fills a block of its own.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256_hex(c.message), c.digest) << c.message.size();
  }
}

// 31 is odd, so the bytes run through all 256 values before repeating (7, 38, 69, ...) and
// neighbouring blocks differ. A shorter pattern is a prefix of a longer one.
std::string pattern(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>((i * 31 + 7) % 256));
  return text;
}

// Lengths 0 to 130 cover the endings with one and with two final blocks
// around each of the first two block boundaries.
TEST(Sha256, EveryShortLengthMatchesReferenceDigests) {
  const char* expected[] = {
#include "length_digests.inc"
  };
  const std::string message = pattern(130);
  for (size_t n = 0; n <= 130; ++n) {
    EXPECT_EQ(sha256_hex(std::string_view(message).substr(0, n)), expected[n]) << n;
  }
}

TEST(Sha256, IncrementalPiecesGiveTheOneShotDigest) {
  std::mt19937 random(29);
  for (size_t length : {0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 1000, 5000}) {
    const std::string message = pattern(length);
    const std::string whole = sha256_hex(message);
    for (int round = 0; round < 20; ++round) {
      Sha256Hasher hasher;
      size_t at = 0;
      while (at < length) {
        const size_t piece = std::uniform_int_distribution<size_t>(0, 150)(random);
        hasher.append(std::string_view(message).substr(at, piece));
        // `substr` cuts the last piece to what is left, and the step must match: at 950 of 1000 a
        // piece of 120 appends 50 bytes.
        at += std::min(piece, length - at);
      }
      EXPECT_EQ(hasher.finish_hex(), whole) << length;
    }
  }
}

// Both block functions behind `sha256_compress`, run directly so each is
// checked whichever one the dispatcher picks on this machine.
using CompressFunction = void (*)(Sha256State&, const uint8_t*, size_t);

std::string digest_with(CompressFunction compress, std::string_view message) {
  Sha256State state = sha256_initial_state();
  const size_t whole = message.size() / kSha256BlockSize;
  compress(state, reinterpret_cast<const uint8_t*>(message.data()), whole);
  std::string tail(message.substr(whole * kSha256BlockSize));
  const uint64_t bits = uint64_t{message.size()} * 8;
  // Padding to 56 bytes past a block boundary leaves eight for the length: a tail of 55 bytes ends
  // in one block, 56 need two (57 grows to 120, then 128).
  tail.push_back('\x80');
  while (tail.size() % kSha256BlockSize != 56) tail.push_back('\0');
  // Most significant byte first: a 3-byte message, 24 bits, ends in seven zero bytes and 0x18.
  for (int shift = 56; shift >= 0; shift -= 8) tail.push_back(static_cast<char>(bits >> shift));
  compress(state, reinterpret_cast<const uint8_t*>(tail.data()), tail.size() / kSha256BlockSize);
  Sha256Digest digest{};
  // Byte 5 comes from word 1 shifted right by 16, its second-highest byte.
  for (size_t i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
  return sha256_digest_hex(digest);
}

std::vector<CompressFunction> block_functions() {
  std::vector<CompressFunction> functions = {sha256_compress_portable};
  if (sha256_accelerated_available()) functions.push_back(sha256_compress_accelerated);
  return functions;
}

TEST(Sha256, EachBlockFunctionMatchesReferenceDigests) {
  const char* expected[] = {
#include "length_digests.inc"
  };
  const std::string message = pattern(130);
  for (CompressFunction compress : block_functions()) {
    for (size_t n = 0; n <= 130; ++n) {
      EXPECT_EQ(digest_with(compress, std::string_view(message).substr(0, n)), expected[n]) << n;
    }
    EXPECT_EQ(digest_with(compress, std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  }
}

TEST(Sha256, AcceleratedBlockFunctionAgreesWithPortableOnRandomInput) {
  if (!sha256_accelerated_available()) GTEST_SKIP() << "no SHA instructions on this processor";
  std::mt19937 random(31);
  std::string message(20000, '\0');
  for (char& c : message) c = static_cast<char>(random());
  for (size_t length : {0, 1, 63, 64, 65, 119, 128, 191, 1024, 4095, 4096, 19999, 20000}) {
    const std::string_view part = std::string_view(message).substr(0, length);
    // Both sides share the padding of `digest_with`, so a mistake there could cancel out here; the
    // reference digests above catch it.
    EXPECT_EQ(digest_with(sha256_compress_accelerated, part), digest_with(sha256_compress_portable, part)) << length;
  }
}

TEST(Sha256, HexIsSixtyFourLowerCaseDigits) {
  const std::string hex = sha256_hex("zarvo");
  ASSERT_EQ(hex.size(), 64u);
  for (char c : hex) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << hex;
}

}  // namespace
}  // namespace zarvo::support
