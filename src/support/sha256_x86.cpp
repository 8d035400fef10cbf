// The SHA-256 block function on the x86 SHA extensions.
//
// Built with a per-function target so the library still loads on any x86-64
// (and on other architectures, where only the availability check exists and
// answers false). `sha256_compress` calls in here only after CPUID has
// reported SHA, SSSE3 and SSE4.1.
#include "support/sha256.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZARVO_SHA256_X86 1
#else
#include <cstdlib>
#endif

namespace zarvo::support {

#ifdef ZARVO_SHA256_X86

bool sha256_accelerated_available() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool ssse3 = (ecx & bit_SSSE3) != 0;
  const bool sse41 = (ecx & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = (ebx & bit_SHA) != 0;
  return ssse3 && sse41 && sha;
}

__attribute__((target("sha,sse4.1,ssse3"))) void sha256_compress_accelerated(Sha256State& state,
                                                                               const uint8_t* blocks,
                                                                               size_t block_count) {
  // The round instruction keeps the working variables as (A, B, E, F) and
  // (C, D, G, H), each with the first-named variable in the highest lane.
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data()));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  // Byte order within each 32-bit word: message words are big-endian.
  const __m128i word_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  const auto* constants = reinterpret_cast<const __m128i*>(kSha256RoundConstants.data());

  for (size_t block = 0; block < block_count; ++block) {
    const auto* bytes = reinterpret_cast<const __m128i*>(blocks + block * kSha256BlockSize);
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    // A ring of the last four groups of four schedule words.
    __m128i w[4];
    for (int i = 0; i < 4; ++i) w[i] = _mm_shuffle_epi8(_mm_loadu_si128(bytes + i), word_swap);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      if (i >= 4) {
        // Words 4i .. 4i+3 from the groups i-4 (w[i&3]), i-3, i-2 and i-1.
        __m128i next = _mm_sha256msg1_epu32(w[i & 3], w[(i + 1) & 3]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[(i + 3) & 3], w[(i + 2) & 3], 4));
        w[i & 3] = _mm_sha256msg2_epu32(next, w[(i + 3) & 3]);
      }
      const __m128i sums = _mm_add_epi32(w[i & 3], _mm_loadu_si128(constants + i));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sums, 0x0E));
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool sha256_accelerated_available() { return false; }

void sha256_compress_accelerated(Sha256State&, const uint8_t*, size_t) {
  // Never reached: callers check availability first.
  std::abort();
}

#endif

}  // namespace zarvo::support

#undef ZARVO_SHA256_X86
