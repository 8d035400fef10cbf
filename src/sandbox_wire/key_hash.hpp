// The hash values that a host interpreter gives the keys a reply can
// spell out whole (ints, floats, tuples of them), computed from their
// pickled form: numbers by their value modulo the Mersenne prime 2**61 - 1,
// tuples by the lane mixing of their items' hashes. Two keys get the same
// value here whenever the host would hash them alike, so a set or dict of
// many keys sharing one value is seen before it is built.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zarvo::sandbox_wire {

// The hash of the int whose little-endian two's complement bytes are `bytes`
// (an empty span is 0).
int64_t int_key_hash(std::span<const uint8_t> bytes);

// The hash of a finite or infinite double (not a NaN).
int64_t float_key_hash(double value);

// A tuple's hash, item by item: `add` for each item's hash, in order, then
// `finish` with the item count.
class TupleKeyHash {
 public:
  void add(int64_t item_hash);
  int64_t finish(uint64_t count) const;

 private:
  uint64_t acc_ = 2870177450012600261ULL;
};

// The hash of a complex number, from those of its two parts.
int64_t complex_key_hash(int64_t real_hash, int64_t imag_hash);

// The hash of the Fraction numerator / denominator, from those of its two
// ints; false when they don't tell it (a negative denominator, a negative
// numerator whose hash reads -2).
bool ratio_key_hash(int64_t numerator_hash, int64_t denominator_hash, int64_t& hash);

// A stand-in for a value whose host hash is seeded (text, bytes): equal
// texts give equal values, and unequal texts almost never do (the hash is
// seeded per process, so no reply can aim at a collision).
int64_t content_key_hash(std::string_view bytes);

}  // namespace zarvo::sandbox_wire
