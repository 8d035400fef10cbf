// The scan of a worker's reply, a pickle read as untrusted input, before
// the host builds anything of it.
//
// `scan_reply` goes once through the stream, opcode by opcode, building
// nothing. For each value on the unpickler's stack it keeps the size the
// value stands for (every shared part counted each time it appears: the
// measure by which the worker refuses a value before it sends it) and how
// deep it is nested. It refuses, before any object exists:
//
// - a value nested deeper than the worker sends, or larger than the reply
//   limit (a list of a million references to one long string);
// - a value that holds itself, or a container changed after it was placed
//   in another (an honest pickle fills each container before it places it);
// - a class anywhere but called, a class the reply may not hold, and a call
//   of a type that pickles with opcodes of its own (`list(range(10**9))`);
// - every opcode a pickler never writes for plain data: the text forms of
//   protocols 0 and 1, explicit memo indices, out-of-band buffers,
//   extension codes and persistent ids;
// - a set, frozenset or dict with more than `kMaxKeysOfOneHash` keys that
//   the host would hash alike (ints, floats, complex numbers, Fractions,
//   timedeltas, and tuples of them and of texts), which would cost the host
//   time quadratic in their number.
//
// Keys whose hash the scan can't spell out (a Decimal, a frozenset, an
// aware datetime, an object of a declared type) are weighed by what
// comparing them could cost: each such key, were all of its container's
// alike in hash, is compared with every one before it, at the cost of the
// smaller of the two. Past `kUnknownKeyBudget` (those comparisons, each
// weighed by the size of what it compares, summed over the containers)
// the scan asks that the
// host check their hashes as it builds them. Dates, naive datetimes and times hash with the host's seed,
// as texts do: no stream can aim them at one hash.
//
// A declared class is called only as the worker's pickler calls it: an
// Enum with one value (REDUCE of a one-item tuple), a builtin type with
// its arguments (REDUCE), a subclass of set or frozenset of one list of
// items (REDUCE, which the reader makes as a new object it fills itself,
// never by NEWOBJ, which would run the class's own `__new__`; no ADDITEMS
// adds to it after, so that its keys are counted as one set's),
// any other class by NEWOBJ or NEWOBJ_EX, which makes an object without running its
// `__init__` (a call of the class could run it on an object that exists,
// or, through Enum's functional form, make a new class).
//
// An object a declared class makes may be filled (BUILD, SETITEMS, ...)
// only if the call made it: a class may hand out an object that exists
// already (an Enum member, a shared instance), which a reply must not
// change. The scan can't see that; it lists the declared calls, and which
// of them are filled, for the reader to check as it builds
// (`reply_calls.hpp`).
//
// What passes builds, in memory, a small constant times its own length.
// Work and memory are linear in the stream's length.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::sandbox_wire {

inline constexpr uint32_t kMaxKeysOfOneHash = 16;
inline constexpr uint64_t kUnknownKeyBudget = uint64_t{1} << 18;
// A comparison of two such keys counts once, and once more for each this
// many of the size of the smaller.
inline constexpr uint64_t kKeySizePerComparison = 64;

// What a class named by the stream is to the reader.
enum class NamedClass : uint8_t {
  kRefused,   // the reply may not hold it
  kAtom,      // a class of plain data, called to make an atom (Decimal, datetime)
  kDeclared,  // a type the policy declares
  kDeclaredEnum,     // an Enum the policy declares: called with one value
  kDeclaredBuiltin,  // a builtin type the policy declares (range): called with its arguments
  kDeclaredSet,      // a declared subclass of set or frozenset: made of one list of items
  kDeclaredGuarded,  // a declared class with a property, a slot or another data descriptor of its
                     // own: the reader sets its objects' state itself, whatever its shape
  kFailed,    // the lookup itself failed: the scan stops, and says so
};

// The reader's classes, asked by name as the stream names them.
class ClassLookup {
 public:
  virtual NamedClass find(std::string_view module, std::string_view name) = 0;
  // Whether the reply may hold a bytearray (written by an opcode of its own).
  virtual NamedClass bytearray_allowed() = 0;

 protected:
  ~ClassLookup() = default;
};

struct ReplyLimits {
  uint64_t size = 0;   // the largest size, shared parts counted each time
  uint32_t depth = 0;  // values nested this deep or deeper are refused
};

enum class ScanStatus : uint8_t {
  kPassed,
  kRefused,       // `refusal` says why
  kLookupFailed,  // the class lookup failed
};

// A call of a declared class (REDUCE, NEWOBJ or NEWOBJ_EX), in the order
// of the stream.
struct DeclaredCall {
  uint64_t position = 0;  // of its opcode
  uint64_t record = 0;    // the scan's own
  uint8_t op = 0;
  bool filled = false;  // the reply fills what it makes: it must make a new object
};

struct ScanResult {
  ScanStatus status = ScanStatus::kPassed;
  std::string refusal;
  bool names_class = false;         // read it with a reader that gives out only the allowed classes
  bool check_key_hashes = false;    // the host checks its keys' hashes as it builds it
  bool fills_a_call = false;        // some declared call's result is filled, or names an Enum member
                                    // (`reply_calls.hpp`): the reader makes its declared calls
  bool sets_state = false;          // it sets an object's state (BUILD) other than by a dict of
                                    // attributes: the reader sets it itself
  std::vector<DeclaredCall> declared_calls;
  std::vector<uint64_t> frames;  // the positions of its FRAME opcodes
};

ScanResult scan_reply(std::span<const uint8_t> data, const ReplyLimits& limits, ClassLookup& classes);

}  // namespace zarvo::sandbox_wire
