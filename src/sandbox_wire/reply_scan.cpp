#include "sandbox_wire/reply_scan.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "sandbox_wire/key_hash.hpp"
#include "sandbox_wire/pickle_opcodes.hpp"

namespace zarvo::sandbox_wire {

namespace {

// What each opcode does; kUnknown is an opcode the worker's pickler never
// writes for plain data.
enum class Code : uint8_t {
  kUnknown,
  kLeaf,         // a fixed-size argument, a fixed size
  kMemoize,
  kShortText,    // SHORT_BINUNICODE: kept, as it may name a class
  kSized,        // a length, then that many bytes
  kGet,
  kMark,
  kEmpty,        // an empty list, dict or set
  kFillMarked,   // APPENDS, SETITEMS, ADDITEMS
  kFillOne,      // APPEND, SETITEM
  kTupleMarked,  // TUPLE, FROZENSET
  kTupleSmall,   // EMPTY_TUPLE, TUPLE1-3
  kGlobal,       // STACK_GLOBAL
  kCall,         // REDUCE, NEWOBJ, NEWOBJ_EX
  kBuild,
  kFrame,
  kStop,
};

// What a sized value is.
enum class Sized : uint8_t { kBytes, kInt, kText };

struct OpInfo {
  Code code = Code::kUnknown;
  uint8_t count = 0;  // the argument's bytes, or the values taken
  uint8_t what = 0;   // a leaf's size, or a sized value's kind
};

// The worker's measure: an atom counts 9, an int 5 and a byte of it past
// the first, a string or bytes its length and 5, a container 2 and its parts.
constexpr uint64_t kAtom = 9;
constexpr uint64_t kInt = 5;
constexpr uint64_t kText = 5;
constexpr uint64_t kContainer = 2;

constexpr uint8_t kProto = 0x80;
constexpr uint8_t kNone = 0x4E;
constexpr uint8_t kNewTrue = 0x88;
constexpr uint8_t kNewFalse = 0x89;
constexpr uint8_t kBinInt1 = 0x4B;
constexpr uint8_t kBinInt2 = 0x4D;
constexpr uint8_t kBinInt = 0x4A;
constexpr uint8_t kBinFloat = 0x47;
constexpr uint8_t kLong4 = 0x8B;
constexpr uint8_t kByteArray8 = 0x96;
constexpr uint8_t kSetItems = 0x75;
constexpr uint8_t kAddItems = 0x90;
constexpr uint8_t kSetItem = 0x73;
constexpr uint8_t kFrozenSet = 0x91;
using pickle_op::kReduce;
constexpr uint8_t kEmptyDict = 0x7D;

constexpr std::array<OpInfo, 256> make_table() {
  std::array<OpInfo, 256> table{};
  const auto set = [&table](uint8_t op, Code code, uint8_t count, uint8_t what) { table[op] = {code, count, what}; };
  set(kNone, Code::kLeaf, 0, kAtom);
  set(kNewTrue, Code::kLeaf, 0, kAtom);
  set(kNewFalse, Code::kLeaf, 0, kAtom);
  set(kBinInt1, Code::kLeaf, 1, kInt);
  set(kBinInt2, Code::kLeaf, 2, kInt);
  set(kBinInt, Code::kLeaf, 4, kInt);
  set(kBinFloat, Code::kLeaf, 8, kAtom);
  set(0x94, Code::kMemoize, 0, 0);
  set(0x8C, Code::kShortText, 1, 0);
  set(0x8A, Code::kSized, 1, static_cast<uint8_t>(Sized::kInt));    // LONG1
  set(kLong4, Code::kSized, 4, static_cast<uint8_t>(Sized::kInt));  // a signed length
  set(0x43, Code::kSized, 1, static_cast<uint8_t>(Sized::kBytes));  // SHORT_BINBYTES
  set(0x42, Code::kSized, 4, static_cast<uint8_t>(Sized::kBytes));  // BINBYTES
  set(0x8E, Code::kSized, 8, static_cast<uint8_t>(Sized::kBytes));  // BINBYTES8
  set(kByteArray8, Code::kSized, 8, static_cast<uint8_t>(Sized::kBytes));
  set(0x58, Code::kSized, 4, static_cast<uint8_t>(Sized::kText));  // BINUNICODE
  set(0x8D, Code::kSized, 8, static_cast<uint8_t>(Sized::kText));  // BINUNICODE8
  set(0x68, Code::kGet, 1, 0);                                     // BINGET
  set(0x6A, Code::kGet, 4, 0);                                     // LONG_BINGET
  set(0x28, Code::kMark, 0, 0);
  set(0x5D, Code::kEmpty, 0, 0);  // EMPTY_LIST
  set(kEmptyDict, Code::kEmpty, 0, 0);
  set(0x8F, Code::kEmpty, 0, 0);  // EMPTY_SET
  set(0x65, Code::kFillMarked, 0, 0);  // APPENDS
  set(kSetItems, Code::kFillMarked, 0, 0);
  set(kAddItems, Code::kFillMarked, 0, 0);
  set(0x61, Code::kFillOne, 1, 0);  // APPEND
  set(kSetItem, Code::kFillOne, 2, 0);
  set(0x74, Code::kTupleMarked, 0, 0);  // TUPLE
  set(kFrozenSet, Code::kTupleMarked, 0, 0);
  set(0x29, Code::kTupleSmall, 0, 0);  // EMPTY_TUPLE
  set(0x85, Code::kTupleSmall, 1, 0);  // TUPLE1
  set(pickle_op::kTuple2, Code::kTupleSmall, 2, 0);
  set(0x87, Code::kTupleSmall, 3, 0);  // TUPLE3
  set(0x93, Code::kGlobal, 0, 0);      // STACK_GLOBAL
  set(kReduce, Code::kCall, 2, 0);
  set(pickle_op::kNewObj, Code::kCall, 2, 0);
  set(pickle_op::kNewObjEx, Code::kCall, 3, 0);
  set(0x62, Code::kBuild, 0, 0);
  set(0x95, Code::kFrame, 8, 0);
  set(0x2E, Code::kStop, 0, 0);
  return table;
}

constexpr std::array<OpInfo, 256> kTable = make_table();

// A record's kind.
enum class Kind : uint8_t {
  kChangeable,     // a list, dict, set or object: may be filled until it is placed
  kFixed,          // a tuple or frozenset
  kAtomClass,      // a class of plain data, called to make an atom
  kDeclaredClass,  // a class the policy declares
};

// What a value is as a key of a set or dict.
enum class KeyKind : uint8_t {
  kUnique,   // its host hash is seeded, or it can't be a key: no two collide but by chance
  kSpelled,  // its host hash (or a value as fine) is `hash`
  kUnknown,  // made by a call: its hash is known only once it is built
};

enum class Tag : uint8_t { kLeaf, kText, kRecord };

// How an atom class's value hashes, by its arguments.
enum class AtomHash : uint8_t {
  kUnknown,       // Decimal, timezone: known once built
  kRatio,         // Fraction(numerator, denominator)
  kComplex,       // complex(real, imag)
  kArguments,     // timedelta(days, seconds, microseconds): as the tuple of its arguments
  kSeeded,        // date(state): its hash is seeded
  kSeededNaive,   // datetime or time: seeded when naive (its state alone)
};

AtomHash atom_hash_of(std::string_view module, std::string_view name) {
  if (module == "fractions" && name == "Fraction") return AtomHash::kRatio;
  if (module == "builtins" && name == "complex") return AtomHash::kComplex;
  if (module != "datetime") return AtomHash::kUnknown;
  if (name == "timedelta") return AtomHash::kArguments;
  if (name == "date") return AtomHash::kSeeded;
  if (name == "datetime" || name == "time") return AtomHash::kSeededNaive;
  return AtomHash::kUnknown;
}

// A value on the stack or in the memo, in 24 bytes: a leaf (its size and
// its hash), a short text (its size and where its bytes are, as it may name
// a class), or a composite (an index into the records; one record stands
// for one object, so a memo reference changes the same record).
struct Value {
  uint64_t size = 0;
  uint64_t word = 0;  // a leaf's hash, a text's offset, a record's index
  Tag tag = Tag::kLeaf;
  KeyKind key = KeyKind::kUnique;  // a leaf's
  uint8_t length = 0;              // a text's
};

// The unpickler's stack as the scan keeps it: a vector that only grows,
// and the count of values in use. A push writes a value in place, its slow
// path (growing) kept out of the loop.
class ValueStack {
 public:
  // Room for a batch of items (a pickler writes a thousand at a time), or
  // for as many as a short stream holds.
  explicit ValueStack(size_t stream_length) : values_(std::min<size_t>(stream_length, 1024) + 8) {}

  size_t size() const { return size_; }
  Value& operator[](size_t index) { return values_[index]; }
  const Value& operator[](size_t index) const { return values_[index]; }
  Value& back() { return values_[size_ - 1]; }
  // Drops the values from `size` on.
  void shrink(size_t size) { size_ = size; }

  Value& push() {
    if (size_ == values_.size()) grow();
    Value& value = values_[size_++];
    value = Value{};
    return value;
  }

  // A leaf, each field written once.
  void push_leaf(uint64_t size, KeyKind key, int64_t hash) {
    if (size_ == values_.size()) grow();
    Value& value = values_[size_++];
    value.size = size;
    value.word = static_cast<uint64_t>(hash);
    value.tag = Tag::kLeaf;
    value.key = key;
    value.length = 0;
  }

 private:
  [[gnu::noinline]] void grow() { values_.resize(std::max<size_t>(64, values_.size() * 2)); }

  std::vector<Value> values_;
  size_t size_ = 0;
};

struct Record {
  uint64_t size = 0;
  int64_t hash = 0;
  int64_t item_hashes[2] = {0, 0};  // a tuple's first two items'
  uint32_t depth = 0;
  uint32_t spelled_keys = 0;
  uint32_t unknown_keys = 0;
  uint64_t unknown_key_sizes = 0;  // the summed sizes of those keys
  uint32_t items = 0;  // a tuple's
  Kind kind = Kind::kChangeable;
  KeyKind key = KeyKind::kUnique;
  KeyKind item_keys[2] = {KeyKind::kUnique, KeyKind::kUnique};
  AtomHash atom = AtomHash::kUnknown;  // an atom class's
  bool placed = false;
  bool filled = false;
  bool dict = false;  // made by EMPTY_DICT
  bool set_call = false;  // made by a call of a declared set class, with its items
  NamedClass declared = NamedClass::kDeclared;  // a declared class's kind
};

struct KeyEntry {
  uint64_t record = 0;
  int64_t hash = 0;
};

constexpr uint64_t kNoRecord = std::numeric_limits<uint64_t>::max();

uint64_t add_sizes(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t little_endian(const uint8_t* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t k = count; k-- > 0;) value = (value << 8) | bytes[k];
  return value;
}

// A text's size: its characters (the bytes that start one), and 5.
uint64_t text_size(const uint8_t* bytes, size_t length) {
  uint64_t characters = 0;
  for (size_t k = 0; k < length; ++k) characters += (bytes[k] & 0xC0) != 0x80;
  return characters + kText;
}

std::string_view as_text(const uint8_t* bytes, size_t length) {
  return {reinterpret_cast<const char*>(bytes), length};
}

// The opcode as the host writes a one-byte bytes value: b'c', b'\x82'.
std::string opcode_text(uint8_t op) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (op == '\'') return "b\"'\"";
  std::string text = "b'";
  if (op == '\\') {
    text += "\\\\";
  } else if (op == '\t') {
    text += "\\t";
  } else if (op == '\n') {
    text += "\\n";
  } else if (op == '\r') {
    text += "\\r";
  } else if (op >= 0x20 && op < 0x7F) {
    text += static_cast<char>(op);
  } else {
    text += "\\x";
    text += kDigits[op >> 4];
    text += kDigits[op & 0xF];
  }
  return text + "'";
}

// Counts of equal (container, hash) keys, in a table whose slots are mixed
// with a seed of the call's: a stream can't aim its keys at one slot.
class KeyTally {
 public:
  KeyTally(size_t entries, uint64_t seed) : seed_(seed) {
    size_t capacity = 16;
    while (capacity < entries * 2) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
  }

  // The count of the key after it is added.
  uint32_t add(const KeyEntry& entry) {
    size_t slot = mix(entry) & mask_;
    while (true) {
      Slot& at = slots_[slot];
      if (at.count == 0) {
        at = {entry.record, entry.hash, 1};
        return 1;
      }
      if (at.record == entry.record && at.hash == entry.hash) return ++at.count;
      slot = (slot + 1) & mask_;
    }
  }

 private:
  struct Slot {
    uint64_t record = 0;
    int64_t hash = 0;
    uint32_t count = 0;
  };

  uint64_t mix(const KeyEntry& entry) const {
    uint64_t x = static_cast<uint64_t>(entry.hash) ^ seed_ ^ (entry.record * 0x9E3779B97F4A7C15ULL);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  uint64_t seed_ = 0;
};

class Scanner {
 public:
  Scanner(std::span<const uint8_t> data, const ReplyLimits& limits, ClassLookup& classes)
      : data_(data.data()), end_(data.size()), limits_(limits), classes_(classes), stack_(data.size()) {}

  ScanResult run() {
    if (end_ < 3 || data_[0] != kProto || data_[1] < 2 || data_[1] > 5) {
      refuse("a reply is a pickle of protocol 2 to 5");
      return std::move(result_);
    }
    pos_ = 2;
    while (step()) {
    }
    return std::move(result_);
  }

 private:
  // Each returns false when the scan ends: refused, failed, or at STOP.
  bool refuse(std::string why) {
    result_.status = ScanStatus::kRefused;
    result_.refusal = std::move(why);
    return false;
  }

  bool refuse_too_large() {
    return refuse("a reply may not be larger than " + std::to_string(limits_.size) +
                  ", shared parts counted each time they appear");
  }

  bool lookup_failed() {
    result_.status = ScanStatus::kLookupFailed;
    return false;
  }

  bool truncated() { return refuse("a reply ends before its STOP"); }

  // Whether `count` bytes of argument follow.
  bool has(size_t count) const { return count <= end_ - pos_; }

  // Values are written in place: one built aside and copied in stalls on
  // its own narrow stores.
  void push_leaf(uint64_t size, KeyKind key, int64_t hash) { stack_.push_leaf(size, key, hash); }

  void push_record(const Record& record) {
    Value& value = stack_.push();
    value.tag = Tag::kRecord;
    value.word = records_.size();
    records_.push_back(record);
  }

  uint64_t size_of(const Value& value) const {
    return value.tag == Tag::kRecord ? records_[value.word].size : value.size;
  }

  KeyKind key_of(const Value& value, int64_t& hash) const {
    if (value.tag == Tag::kRecord) {
      const Record& record = records_[value.word];
      hash = record.hash;
      return record.key;
    }
    if (value.tag == Tag::kText) {
      hash = content_key_hash(as_text(data_ + value.word, value.length));
      return KeyKind::kUnique;
    }
    hash = static_cast<int64_t>(value.word);
    return value.key;
  }

  // The summed size and greatest depth of the stack's values from `start`,
  // which are placed (in the record `into`, when a container is filled).
  bool absorb(size_t start, uint64_t into, uint64_t& size, uint32_t& depth) {
    size = 0;
    depth = 0;
    for (size_t k = start; k < stack_.size(); ++k) {
      const Value& item = stack_[k];
      if (item.tag != Tag::kRecord) {
        size = add_sizes(size, item.size);
        continue;
      }
      if (item.word == into) return refuse("a reply may not hold itself");
      Record& record = records_[item.word];
      if (record.kind >= Kind::kAtomClass) return refuse("a reply may hold a class only to call it");
      size = add_sizes(size, record.size);
      depth = std::max(depth, record.depth);
      record.placed = true;
    }
    if (depth >= limits_.depth) {
      return refuse("a reply may not be nested more than " + std::to_string(limits_.depth) + " levels deep");
    }
    return true;
  }

  // Counts the keys among the stack's values from `start`, every `stride`th,
  // as keys of the record `owner`.
  void count_keys(uint64_t owner, size_t start, size_t stride) {
    for (size_t k = start; k < stack_.size(); k += stride) {
      int64_t hash = 0;
      const KeyKind key = key_of(stack_[k], hash);
      Record& record = records_[owner];
      if (key == KeyKind::kSpelled) {
        keys_.push_back({owner, hash});
        ++record.spelled_keys;
      } else if (key == KeyKind::kUnknown) {
        // Compared, at worst, with each key before it, at the smaller one's cost.
        const uint64_t size = std::max<uint64_t>(1, size_of(stack_[k]));
        const uint64_t against = size > record.unknown_key_sizes / std::max<uint32_t>(1, record.unknown_keys)
                                     ? record.unknown_key_sizes
                                     : size * record.unknown_keys;
        unknown_key_weight_ = add_sizes(unknown_key_weight_,
                                        2 * uint64_t{record.unknown_keys} + 1 + 2 * against / kKeySizePerComparison);
        record.unknown_key_sizes = add_sizes(record.unknown_key_sizes, size);
        ++record.unknown_keys;
      }
    }
  }

  // Fills the record below `start` with the stack's values from `start`.
  bool fill(size_t start, uint8_t op) {
    const Value target = stack_[start - 1];
    if (target.tag != Tag::kRecord || records_[target.word].kind != Kind::kChangeable) {
      return refuse("a reply fills only its lists, dicts, sets and objects");
    }
    if (records_[target.word].placed) return refuse("a reply fills a container before it places it");
    if (op == kAddItems && records_[target.word].set_call) {
      return refuse("a reply adds no items to a set of a declared class: they come with its call");
    }
    records_[target.word].filled = true;
    uint64_t size = 0;
    uint32_t depth = 0;
    if (!absorb(start, target.word, size, depth)) return false;
    if (op == kSetItems || op == kSetItem) {
      count_keys(target.word, start, 2);
    } else if (op == kAddItems) {
      count_keys(target.word, start, 1);
    }
    stack_.shrink(start);
    Record& record = records_[target.word];
    record.size = add_sizes(record.size, size);
    record.depth = std::max(record.depth, depth + 1);
    if (record.size > limits_.size) return refuse_too_large();
    return true;
  }

  // A tuple (or frozenset) of the stack's values from `start`.
  bool make_tuple(size_t start, bool frozen) {
    uint64_t size = 0;
    uint32_t depth = 0;
    if (!absorb(start, kNoRecord, size, depth)) return false;
    if (add_sizes(kContainer, size) > limits_.size) return refuse_too_large();
    Record record;
    record.size = kContainer + size;
    record.depth = depth + 1;
    record.kind = Kind::kFixed;
    record.key = KeyKind::kUnknown;
    if (!frozen) {
      // Any item made by a call: unknown; else spelled when any item is.
      TupleKeyHash hash;
      bool unknown = false;
      bool spelled = false;
      for (size_t k = start; k < stack_.size(); ++k) {
        int64_t item_hash = 0;
        const KeyKind key = key_of(stack_[k], item_hash);
        unknown = unknown || key == KeyKind::kUnknown;
        spelled = spelled || key == KeyKind::kSpelled;
        hash.add(item_hash);
        if (k - start < 2) {
          record.item_hashes[k - start] = item_hash;
          record.item_keys[k - start] = key;
        }
      }
      record.items = static_cast<uint32_t>(stack_.size() - start);
      record.key = unknown ? KeyKind::kUnknown : spelled ? KeyKind::kSpelled : KeyKind::kUnique;
      record.hash = hash.finish(stack_.size() - start);
    }
    const uint64_t owner = records_.size();
    records_.push_back(record);
    if (frozen) count_keys(owner, start, 1);
    stack_.shrink(start);
    Value& value = stack_.push();
    value.tag = Tag::kRecord;
    value.word = owner;
    return true;
  }

  // A run of leaves, read in one loop: the common body of a list.
  bool leaves(uint8_t op) {
    while (true) {
      if (!leaf(kTable[op], op)) return false;
      if (pos_ >= end_ || kTable[data_[pos_]].code != Code::kLeaf) return true;
      op = data_[pos_++];
    }
  }

  [[gnu::always_inline]] bool leaf(const OpInfo& info, uint8_t op) {
    if (!has(info.count)) return truncated();
    const uint8_t* argument = data_ + pos_;
    pos_ += info.count;
    switch (op) {
      case kNone:
        push_leaf(info.what, KeyKind::kUnique, 0x4E6F6E65);
        return true;
      case kNewTrue:
        push_leaf(info.what, KeyKind::kSpelled, 1);
        return true;
      case kNewFalse:
        push_leaf(info.what, KeyKind::kSpelled, 0);
        return true;
      case kBinFloat: {
        uint64_t bits = 0;  // big-endian
        for (size_t k = 0; k < 8; ++k) bits = (bits << 8) | argument[k];
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (value != value) {  // a NaN: its hash is its object's
          push_leaf(info.what, KeyKind::kUnique, static_cast<int64_t>(bits));
        } else {
          push_leaf(info.what, KeyKind::kSpelled, float_key_hash(value));
        }
        return true;
      }
      case kBinInt1:
        push_leaf(info.what, KeyKind::kSpelled, argument[0]);
        return true;
      case kBinInt2:
        push_leaf(info.what, KeyKind::kSpelled, argument[0] | (argument[1] << 8));
        return true;
      default: {  // BININT: signed
        const auto number = static_cast<int32_t>(static_cast<uint32_t>(little_endian(argument, 4)));
        push_leaf(info.what, KeyKind::kSpelled, number == -1 ? -2 : number);
        return true;
      }
    }
  }

  bool sized(const OpInfo& info, uint8_t op) {
    if (op == kByteArray8) {
      const NamedClass allowed = classes_.bytearray_allowed();
      if (allowed == NamedClass::kFailed) return lookup_failed();
      if (allowed == NamedClass::kRefused) return refuse("a reply may not hold builtins.bytearray");
    }
    if (!has(info.count)) return refuse("a reply's value is longer than the reply");
    uint64_t length = little_endian(data_ + pos_, info.count);
    pos_ += info.count;
    if (op == kLong4 && (length & 0x80000000U) != 0) return refuse("a reply's value is longer than the reply");
    if (length > end_ - pos_) return refuse("a reply's value is longer than the reply");
    const uint8_t* bytes = data_ + pos_;
    pos_ += length;
    switch (static_cast<Sized>(info.what)) {
      case Sized::kInt:
        push_leaf(kInt + (length > 2 ? length - 2 : 0), KeyKind::kSpelled, int_key_hash({bytes, length}));
        return true;
      case Sized::kText:
        push_leaf(text_size(bytes, length), KeyKind::kUnique, content_key_hash(as_text(bytes, length)));
        return true;
      case Sized::kBytes:
        push_leaf(length + kText, KeyKind::kUnique, content_key_hash(as_text(bytes, length)));
        return true;
    }
    return true;
  }

  bool global() {
    if (stack_.size() < fence_ + 2) return refuse("a reply takes more values than it has");
    const Value name = stack_.back();
    const Value module = stack_[stack_.size() - 2];
    stack_.shrink(stack_.size() - 2);
    if (module.tag != Tag::kText || name.tag != Tag::kText) {
      return refuse("a reply names a class by two short strings");
    }
    const std::string_view module_text = as_text(data_ + module.word, module.length);
    const std::string_view name_text = as_text(data_ + name.word, name.length);
    const NamedClass found = classes_.find(module_text, name_text);
    if (found == NamedClass::kFailed) return lookup_failed();
    if (found == NamedClass::kRefused) {
      return refuse("a reply may not hold " + std::string(module_text) + "." + std::string(name_text));
    }
    Record record;
    record.kind = found == NamedClass::kAtom ? Kind::kAtomClass : Kind::kDeclaredClass;
    record.declared = found;
    if (found == NamedClass::kAtom) record.atom = atom_hash_of(module_text, name_text);
    push_record(record);
    result_.names_class = true;
    return true;
  }

  bool call(const OpInfo& info, uint8_t op) {
    if (stack_.size() < fence_ + info.count) return refuse("a reply takes more values than it has");
    const size_t start = stack_.size() - info.count;
    const Value called = stack_[start];
    if (called.tag != Tag::kRecord || records_[called.word].kind < Kind::kAtomClass) {
      return refuse("a reply calls only the classes it names");
    }
    uint64_t size = 0;
    uint32_t depth = 0;
    if (records_[called.word].kind == Kind::kAtomClass) {
      if (op != kReduce) return refuse("a reply makes its atoms by calling their class");
      if (!absorb(start + 1, kNoRecord, size, depth)) return false;
      int64_t hash = 0;
      const KeyKind key = atom_key(records_[called.word].atom, stack_.back(), hash);
      stack_.shrink(start);
      push_leaf(kAtom, key, hash);
      return true;
    }
    const NamedClass declared = records_[called.word].declared;
    const Value& arguments = stack_[start + 1];
    const bool one_item = op == kReduce && arguments.tag == Tag::kRecord &&
                          records_[arguments.word].kind == Kind::kFixed && records_[arguments.word].items == 1;
    if (declared == NamedClass::kDeclaredEnum) {
      if (!one_item) return refuse("a reply makes an Enum member by calling its class with one value");
      // Looked up among its members by the reader's maker, never called.
      result_.fills_a_call = true;
    } else if (declared == NamedClass::kDeclaredSet) {
      if (!one_item) return refuse("a reply makes a set of a declared class of one list of items");
    } else if (op == kReduce && declared != NamedClass::kDeclaredBuiltin) {
      return refuse("a reply makes an object of a declared class by NEWOBJ, never by calling the class");
    }
    if (!absorb(start + 1, kNoRecord, size, depth)) return false;
    stack_.shrink(start);
    Record record;
    record.size = add_sizes(kContainer, size);
    record.depth = depth;
    record.key = KeyKind::kUnknown;
    // A set made by REDUCE is filled as it is made: it must be new.
    record.filled = declared == NamedClass::kDeclaredSet;
    record.set_call = declared == NamedClass::kDeclaredSet;
    record.declared = declared;
    result_.declared_calls.push_back({pos_ - 1, records_.size(), op, false});
    push_record(record);
    return true;
  }

  // How the atom that a class of `atom` makes of `arguments` hashes.
  KeyKind atom_key(AtomHash atom, const Value& arguments, int64_t& hash) const {
    if (arguments.tag != Tag::kRecord || records_[arguments.word].kind != Kind::kFixed) return KeyKind::kUnknown;
    const Record& tuple = records_[arguments.word];
    const bool pair = tuple.items == 2 && tuple.item_keys[0] == KeyKind::kSpelled &&
                      tuple.item_keys[1] == KeyKind::kSpelled;
    switch (atom) {
      case AtomHash::kArguments:
        hash = tuple.hash;
        return tuple.key;
      case AtomHash::kSeeded:
        hash = tuple.hash;
        return KeyKind::kUnique;
      case AtomHash::kSeededNaive:
        hash = tuple.hash;
        return tuple.items == 1 ? KeyKind::kUnique : KeyKind::kUnknown;
      case AtomHash::kComplex:
        if (!pair) return KeyKind::kUnknown;
        hash = complex_key_hash(tuple.item_hashes[0], tuple.item_hashes[1]);
        return KeyKind::kSpelled;
      case AtomHash::kRatio:
        return pair && ratio_key_hash(tuple.item_hashes[0], tuple.item_hashes[1], hash) ? KeyKind::kSpelled
                                                                                         : KeyKind::kUnknown;
      case AtomHash::kUnknown:
        break;
    }
    return KeyKind::kUnknown;
  }

  // At STOP: no set or dict holds too many keys of one hash.
  bool keys_checked() {
    if (unknown_key_weight_ > kUnknownKeyBudget) result_.check_key_hashes = true;
    if (keys_.size() <= kMaxKeysOfOneHash) return true;
    std::vector<KeyEntry> many;
    for (const KeyEntry& entry : keys_) {
      if (records_[entry.record].spelled_keys > kMaxKeysOfOneHash) many.push_back(entry);
    }
    if (many.empty()) return true;
    const auto seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      reinterpret_cast<uintptr_t>(this);
    KeyTally tally(many.size(), seed);
    for (const KeyEntry& entry : many) {
      if (tally.add(entry) > kMaxKeysOfOneHash) {
        return refuse("a reply's set or dict may not hold more than " + std::to_string(kMaxKeysOfOneHash) +
                      " keys that hash alike");
      }
    }
    return true;
  }

  bool stop() {
    if (stack_.size() != 1 || !marks_.empty()) return refuse("a reply ends with one value");
    const Value& value = stack_[0];
    if (value.tag == Tag::kRecord && records_[value.word].kind >= Kind::kAtomClass) {
      return refuse("a reply may hold a class only to call it");
    }
    if (pos_ != end_) return refuse("a reply ends at its STOP");
    if (!keys_checked()) return false;
    for (DeclaredCall& call : result_.declared_calls) {
      call.filled = records_[call.record].filled;
      result_.fills_a_call = result_.fills_a_call || call.filled;
    }
    return false;
  }

  bool step() {
    if (pos_ >= end_) return truncated();
    const uint8_t op = data_[pos_];
    const OpInfo& info = kTable[op];
    ++pos_;
    switch (info.code) {
      case Code::kLeaf:
        return leaves(op);
      case Code::kMemoize:
        if (stack_.size() <= fence_) return refuse("a reply memoizes nothing");
        memo_.push_back(stack_.back());
        return true;
      case Code::kShortText: {
        if (!has(1)) return truncated();
        const uint8_t length = data_[pos_];
        if (!has(size_t{1} + length)) return truncated();
        Value& value = stack_.push();
        value.tag = Tag::kText;
        value.word = pos_ + 1;
        value.length = length;
        value.size = text_size(data_ + pos_ + 1, length);
        pos_ += size_t{1} + length;
        return true;
      }
      case Code::kGet: {
        if (!has(info.count)) return truncated();
        const uint64_t index = little_endian(data_ + pos_, info.count);
        pos_ += info.count;
        if (index >= memo_.size()) return refuse("a reply refers to a value it did not keep");
        stack_.push() = memo_[index];
        return true;
      }
      case Code::kMark:
        marks_.push_back(stack_.size());
        fence_ = stack_.size();
        return true;
      case Code::kEmpty: {
        Record record;
        record.size = kContainer;
        record.depth = 1;
        record.dict = op == kEmptyDict;
        push_record(record);
        return true;
      }
      case Code::kFillMarked:
      case Code::kTupleMarked: {
        if (marks_.empty()) return refuse("a reply's items have no mark");
        const size_t start = marks_.back();
        marks_.pop_back();
        fence_ = marks_.empty() ? 0 : marks_.back();
        if (info.code == Code::kTupleMarked) return make_tuple(start, op == kFrozenSet);
        if (start <= fence_) return refuse("a reply fills nothing");
        return fill(start, op);
      }
      case Code::kTupleSmall:
      case Code::kFillOne: {
        // FillOne: the items and their container below them.
        const bool fills = info.code == Code::kFillOne;
        if (stack_.size() < fence_ + info.count + (fills ? 1 : 0)) {
          return refuse("a reply takes more values than it has");
        }
        const size_t start = stack_.size() - info.count;
        return fills ? fill(start, op) : make_tuple(start, false);
      }
      case Code::kSized:
        return sized(info, op);
      case Code::kGlobal:
        return global();
      case Code::kCall:
        return call(info, op);
      case Code::kBuild:
        if (stack_.size() < fence_ + 2) return refuse("a reply takes more values than it has");
        // A dict of attributes goes into the object's own dict as the
        // unpickler sets it; any other state (slot values) is set by the
        // reader itself.
        // So is the state of a class with data descriptors of its own,
        // which a dict of attributes must not name.
        if (stack_.back().tag != Tag::kRecord || !records_[stack_.back().word].dict ||
            (stack_[stack_.size() - 2].tag == Tag::kRecord &&
             records_[stack_[stack_.size() - 2].word].declared == NamedClass::kDeclaredGuarded)) {
          result_.sets_state = true;
        }
        return fill(stack_.size() - 1, op);
      case Code::kFrame: {
        if (!has(8)) return refuse("a reply's frame is longer than the reply");
        result_.frames.push_back(pos_ - 1);
        const uint64_t length = little_endian(data_ + pos_, 8);
        pos_ += 8;
        if (length > end_ - pos_) return refuse("a reply's frame is longer than the reply");
        return true;
      }
      case Code::kStop:
        return stop();
      case Code::kUnknown:
        break;
    }
    return refuse("a reply may not hold the opcode " + opcode_text(op));
  }

  const uint8_t* data_;
  size_t end_;
  size_t pos_ = 0;
  ReplyLimits limits_;
  ClassLookup& classes_;
  ScanResult result_;
  ValueStack stack_;
  std::vector<size_t> marks_;
  size_t fence_ = 0;  // the stack's length at the last mark: nothing below it is popped
  std::vector<Value> memo_;
  std::vector<Record> records_;
  std::vector<KeyEntry> keys_;
  uint64_t unknown_key_weight_ = 0;  // the sum of the squares of each container's unknown keys
};

}  // namespace

ScanResult scan_reply(std::span<const uint8_t> data, const ReplyLimits& limits, ClassLookup& classes) {
  return Scanner(data, limits, classes).run();
}

}  // namespace zarvo::sandbox_wire
