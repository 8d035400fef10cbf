#include "sandbox_wire/key_hash.hpp"
#include "support/seeded_hash.hpp"

#include <cmath>

namespace zarvo::sandbox_wire {

namespace {

constexpr int kBits = 61;
constexpr uint64_t kModulus = (uint64_t{1} << kBits) - 1;

// `x * 2**shift` modulo 2**61 - 1, for x below the modulus: a rotation of
// the 61-bit word, as 2**61 is 1 there.
uint64_t times_power_of_two(uint64_t x, int shift) {
  shift %= kBits;
  if (shift == 0) return x;
  return ((x << shift) & kModulus) | (x >> (kBits - shift));
}

uint64_t reduce(uint64_t x) {
  x = (x & kModulus) + (x >> kBits);
  return x >= kModulus ? x - kModulus : x;
}

// A magnitude below the modulus, with its sign, as the host signs it: -1
// is kept for errors there, so it reads -2.
int64_t signed_hash(uint64_t magnitude, bool negative) {
  int64_t hash = static_cast<int64_t>(magnitude);
  if (negative) hash = -hash;
  return hash == -1 ? -2 : hash;
}

}  // namespace

int64_t int_key_hash(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return 0;
  // The bytes read as unsigned, from the most significant down.
  uint64_t unsigned_value = 0;
  for (size_t k = bytes.size(); k-- > 0;) {
    unsigned_value = reduce(times_power_of_two(unsigned_value, 8) + bytes[k]);
  }
  const bool negative = (bytes.back() & 0x80) != 0;
  if (!negative) return signed_hash(unsigned_value, false);
  // The value is unsigned_value - 2**(8n); its magnitude 2**(8n) - unsigned_value.
  const uint64_t power = times_power_of_two(1, static_cast<int>((8 * bytes.size()) % kBits));
  const uint64_t magnitude = power >= unsigned_value ? power - unsigned_value : power + kModulus - unsigned_value;
  return signed_hash(magnitude, true);
}

int64_t float_key_hash(double value) {
  if (std::isinf(value)) return value > 0 ? 314159 : -314159;
  if (value == 0) return 0;
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  // The value is mantissa * 2**(exponent - 53), the mantissa an integer.
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int shift = exponent - 53;
  // 2**-k is 2**(61 - k mod 61) modulo 2**61 - 1.
  shift %= kBits;
  if (shift < 0) shift += kBits;
  return signed_hash(reduce(times_power_of_two(reduce(mantissa), shift)), value < 0);
}

void TupleKeyHash::add(int64_t item_hash) {
  acc_ += static_cast<uint64_t>(item_hash) * 14029467366897019727ULL;
  acc_ = (acc_ << 31) | (acc_ >> 33);
  acc_ *= 11400714785074694791ULL;
}

int64_t TupleKeyHash::finish(uint64_t count) const {
  const uint64_t acc = acc_ + (count ^ (2870177450012600261ULL ^ 3527539ULL));
  return acc == ~uint64_t{0} ? 1546275796 : static_cast<int64_t>(acc);
}

int64_t complex_key_hash(int64_t real_hash, int64_t imag_hash) {
  const uint64_t combined = static_cast<uint64_t>(real_hash) + 1000003ULL * static_cast<uint64_t>(imag_hash);
  return combined == ~uint64_t{0} ? -2 : static_cast<int64_t>(combined);
}

namespace {

uint64_t times_modulo(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return reduce(reduce(static_cast<uint64_t>(product & kModulus)) +
                reduce(static_cast<uint64_t>(product >> kBits)));
}

uint64_t power_modulo(uint64_t base, uint64_t exponent) {
  uint64_t result = 1;
  while (exponent != 0) {
    if ((exponent & 1) != 0) result = times_modulo(result, base);
    base = times_modulo(base, base);
    exponent >>= 1;
  }
  return result;
}

}  // namespace

bool ratio_key_hash(int64_t numerator_hash, int64_t denominator_hash, int64_t& hash) {
  // A hash is the int's magnitude modulo the prime, signed: but for -2,
  // which a magnitude of 1 or 2 reads.
  if (denominator_hash < 0 || numerator_hash == -2) return false;
  const bool negative = numerator_hash < 0;
  const auto numerator = static_cast<uint64_t>(negative ? -numerator_hash : numerator_hash);
  const auto denominator = static_cast<uint64_t>(denominator_hash);
  if (denominator == 0) {  // no inverse: the hash of an infinity
    hash = negative ? -314159 : 314159;
    return true;
  }
  // The inverse is the power p - 2 modulo the prime p.
  hash = signed_hash(times_modulo(numerator, power_modulo(denominator, kModulus - 2)), negative);
  return true;
}

int64_t content_key_hash(std::string_view bytes) {
  // Seeded per process, as the host's own hash of text is: a reply can't
  // choose texts that pass for equal keys.
  return static_cast<int64_t>(support::seeded_hash(bytes));
}

}  // namespace zarvo::sandbox_wire
