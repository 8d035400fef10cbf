/*
 * Writes pickle streams opcode by opcode and checks what scan_reply makes of them under a fixed
 * class lookup: a refusal with its exact text, a failed lookup, or a pass with notes on what the
 * stream needs. One test takes a passed stream further: call_plan lists its declared calls,
 * calls_as_reduce rewrites them, and the new stream is scanned again with the lookup switched to
 * the host's maker. The last test compares the key hash functions with figures of the host
 * interpreter, with no stream involved.
 */
#include "sandbox_wire/reply_scan.hpp"
#include "sandbox_wire/reply_calls.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sandbox_wire/key_hash.hpp"

namespace zarvo::sandbox_wire {
namespace {

// Classes as a reader with the default types sees them: Decimal an atom,
// `app.Point` declared, `app.Tags` a declared set subclass, `app.Account`
// a declared class with a property, the rest refused. In a stream the host wrote again,
// `app.Point` stands for the host's own maker, which is called.
class FakeClasses final : public ClassLookup {
 public:
  explicit FakeClasses(bool rewritten = false) : rewritten_(rewritten) {}
  // Every name in the module `broken` fails, whatever it is, so a test can tell a lookup that
  // failed from a class that was refused.
  NamedClass find(std::string_view module, std::string_view name) override {
    if (module == "decimal" && name == "Decimal") return NamedClass::kAtom;
    if (module == "app" && name == "Point") return rewritten_ ? NamedClass::kDeclaredBuiltin : NamedClass::kDeclared;
    if (module == "app" && name == "Tags") return NamedClass::kDeclaredSet;
    if (module == "app" && name == "Account") return NamedClass::kDeclaredGuarded;
    if (module == "broken") return NamedClass::kFailed;
    return NamedClass::kRefused;
  }
  // The opcode for a bytearray carries its bytes but names no class, so the scan asks about it
  // here and not through `find`.
  NamedClass bytearray_allowed() override { return NamedClass::kRefused; }

 private:
  // Changes the answer for `app.Point` alone; the other classes are the same in both modes.
  bool rewritten_;
};

// A literal's bytes, NULs included.
template <size_t N>
std::string raw(const char (&text)[N]) {
  // N counts the literal's closing NUL, which is dropped: `raw("\x80\x05")` has N = 3 and gives 2
  // bytes. Building the string from the pointer alone would stop at the first NUL inside. Literals
  // are split after an escape where the next letter is a hex digit, as in `"\x07" "decimal"`,
  // since the escape would otherwise take it in.
  return std::string(text, N - 1);
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The default limits are the ones quoted in the refusal texts: 1 << 20 is 1048576, and the depth
// is 200.
ScanResult scan(std::string_view stream, uint64_t size = 1 << 20, uint32_t depth = 200, bool rewritten = false) {
  FakeClasses classes(rewritten);
  const std::vector<uint8_t> data = bytes_of(stream);
  return scan_reply(data, {size, depth}, classes);
}

// An int as LONG1 writes it, in 16 bytes.
std::string long1(__int128 value) {
  // The opcode is followed by the length, 0x10 for 16 bytes, then the value in two's complement,
  // lowest byte first. So 5 is written as 05 and fifteen zero bytes, and -1 as sixteen ff bytes.
  std::string out = raw("\x8a\x10");
  for (int k = 0; k < 16; ++k) out += static_cast<char>(static_cast<unsigned __int128>(value) >> (8 * k));
  return out;
}

// A set of `count` ints spaced by `step`, as ADDITEMS writes it.
std::string set_of_ints(int count, int64_t first, int64_t step) {
  // Pushes an empty set and a mark; the closing 0x90 adds everything above the mark to the set,
  // and the dot stops.
  std::string stream = raw("\x80\x05\x8f(");
  // The product is taken in 128 bits because it outgrows 64: with a step of 2**61 - 1, the 17th
  // key is 5 + 16 * (2**61 - 1), above 2**65 - 16.
  for (int k = 0; k < count; ++k) stream += long1(first + static_cast<__int128>(k) * step);
  return stream + "\x90.";
}

// A stream that names `app.Tags`, a declared set subclass, then `rest`.
std::string tags_stream(const std::string& rest) { return raw("\x80\x05\x8c\x03" "app\x8c\x04" "Tags\x93") + rest; }

struct Refusal {
  const char* name;
  std::string stream;
  const char* message;
};

TEST(ReplyScan, RefusesWhatNoHonestReplyHolds) {
  // Starts from an empty tuple, and each 0x85 wraps the top value in a one-element tuple, so 300
  // of them pass the limit of 200 levels.
  const std::string deep = raw("\x80\x05)") + std::string(300, '\x85') + ".";
  const std::string doubling = [] {
    // The string `x` goes into memo slot 0. Each level fetches the value kept last, pairs it with
    // the same value still on the stack and keeps the pair in the next slot. Four bytes a level
    // thus double the content: 40 levels stand for 2**40 copies of `x`, which a limit on the
    // stream's own length would not notice. The explicit length 6 only bounds the opening bytes.
    std::string stream("\x80\x05\x8c\x01x\x94", 6);
    for (int level = 0; level < 40; ++level) stream += std::string("h") + static_cast<char>(level) + "\x86\x94";
    return stream + ".";
  }();
  // Several rows depend on the memo. In "holds itself", a list is kept in slot 0, fetched again
  // after the mark and appended to itself. In "filled after it was placed", the list is first
  // wrapped in a tuple, then fetched and given an item. The 17 ints are spaced by 2**61 - 1, the
  // modulus of the host's int hash, so all of them hash to 5.
  const Refusal cases[] = {
      {"not a pickle", "hello", "a reply is a pickle of protocol 2 to 5"},
      {"protocol 1", raw("\x80\x01N."), "a reply is a pickle of protocol 2 to 5"},
      {"nested too deep", deep, "a reply may not be nested more than 200 levels deep"},
      {"shared parts past the limit", doubling,
       "a reply may not be larger than 1048576, shared parts counted each time they appear"},
      {"holds itself", raw("\x80\x05]\x94(h\x00" "e."), "a reply may not hold itself"},
      {"filled after it was placed", raw("\x80\x05]\x94\x85h\x00K\x01" "a."),
       "a reply fills a container before it places it"},
      {"a class as a value", raw("\x80\x05\x8c\x07" "decimal\x8c\x07" "Decimal\x93."),
       "a reply may hold a class only to call it"},
      {"a refused class", raw("\x80\x05\x8c\x08" "builtins\x8c\x05range\x93."),
       "a reply may not hold builtins.range"},
      {"a class from text forms", raw("\x80\x05\x63os\nsystem\n."), "a reply may not hold the opcode b'c'"},
      {"an atom made by NEWOBJ", raw("\x80\x05\x8c\x07" "decimal\x8c\x07" "Decimal\x93)\x81."),
       "a reply makes its atoms by calling their class"},
      {"a call of a number", raw("\x80\x05K\x01)R."), "a reply calls only the classes it names"},
      {"a bytearray", raw("\x80\x05\x96\x01\x00\x00\x00\x00\x00\x00\x00x."),
       "a reply may not hold builtins.bytearray"},
      {"a memo index", raw("\x80\x05Nr\x00\x00\x00\x01."), "a reply may not hold the opcode b'r'"},
      {"a quote opcode", raw("\x80\x05'."), "a reply may not hold the opcode b\"'\""},
      {"an extension code", raw("\x80\x05\x82\x01."), "a reply may not hold the opcode b'\\x82'"},
      {"a string longer than the reply", raw("\x80\x05X\xff\xff\xff\x7f" "ab."),
       "a reply's value is longer than the reply"},
      {"a negative LONG4", raw("\x80\x05\x8b\xff\xff\xff\xff."), "a reply's value is longer than the reply"},
      {"a frame longer than the reply", raw("\x80\x05\x95\xff\xff\xff\xff\x00\x00\x00\x00N."),
       "a reply's frame is longer than the reply"},
      {"a memo reference to nothing", raw("\x80\x05h\x05."), "a reply refers to a value it did not keep"},
      {"memoizes nothing", raw("\x80\x05\x94."), "a reply memoizes nothing"},
      {"two values", raw("\x80\x05K\x01K\x02."), "a reply ends with one value"},
      {"a fill with no mark", raw("\x80\x05]e."), "a reply's items have no mark"},
      {"fills nothing", raw("\x80\x05(K\x01" "e."), "a reply fills nothing"},
      {"fills a tuple", raw("\x80\x05)K\x01" "a."), "a reply fills only its lists, dicts, sets and objects"},
      {"takes more than it has", raw("\x80\x05(\x86."), "a reply takes more values than it has"},
      {"a class named by numbers", raw("\x80\x05K\x01K\x02\x93."),
       "a reply names a class by two short strings"},
      {"no STOP", raw("\x80\x05K\x01"), "a reply ends before its STOP"},
      {"a cut argument", raw("\x80\x05J\x01"), "a reply ends before its STOP"},
      {"bytes after STOP", raw("\x80\x05N.N"), "a reply ends at its STOP"},
      {"17 ints of one hash", set_of_ints(17, 5, (int64_t{1} << 61) - 1),
       "a reply's set or dict may not hold more than 16 keys that hash alike"},
      // a declared set subclass by its own __new__, or filled after its call
      {"a declared set by NEWOBJ", tags_stream(raw(")\x81(K\x01\x90.")),
       "a reply makes a set of a declared class of one list of items"},
      {"a declared set by NEWOBJ_EX", tags_stream(raw(")}\x92.")),
       "a reply makes a set of a declared class of one list of items"},
      {"items added to a declared set after its call", tags_stream(raw("](K\x01" "e\x85R(K\x02\x90.")),
       "a reply adds no items to a set of a declared class: they come with its call"},
  };
  for (const Refusal& row : cases) {
    const ScanResult result = scan(row.stream);
    EXPECT_EQ(result.status, ScanStatus::kRefused) << row.name;
    // The text is compared in full, so a stream refused for another reason than the row's own also
    // fails.
    EXPECT_EQ(result.refusal, row.message) << row.name;
  }
}

// In the first stream the frame length is the byte `\r`, 13, which counts the bytes from `]`
// through the STOP. Adding or removing a byte there means changing that length.
TEST(ReplyScan, PassesHonestStreamsAndSaysWhatTheyNeed) {
  // [1, "a", None, True] as protocol 5 writes it.
  ScanResult plain = scan(raw("\x80\x05\x95\r\x00\x00\x00\x00\x00\x00\x00]\x94(K\x01\x8c\x01" "a\x94N\x88" "e."));
  EXPECT_EQ(plain.status, ScanStatus::kPassed) << plain.refusal;
  EXPECT_FALSE(plain.names_class);
  // Decimal("1.5")
  ScanResult atom = scan(raw("\x80\x05\x8c\x07" "decimal\x8c\x07" "Decimal\x93\x8c\x03" "1.5\x85R."));
  EXPECT_EQ(atom.status, ScanStatus::kPassed) << atom.refusal;
  EXPECT_TRUE(atom.names_class);
  // 16 ints of one hash pass: the host takes a few alike in its stride.
  EXPECT_EQ(scan(set_of_ints(16, 5, (int64_t{1} << 61) - 1)).status, ScanStatus::kPassed);
  // The ints run from -2500 to 2499 and hash to themselves, except that -1 hashes like -2. Two
  // alike stay well under the limit of 16, however large the set is.
  EXPECT_EQ(scan(set_of_ints(5000, -2500, 1)).status, ScanStatus::kPassed);
}

TEST(ReplyScan, MakesADeclaredSetOfItsCallsItems) {
  // The items go into a list, 0x85 wraps the list as the only argument, and `R` calls the class
  // with it. The refusal table holds the forms that do not pass: NEWOBJ, NEWOBJ_EX and items added
  // after the call.
  const ScanResult called = scan(tags_stream(raw("](K\x01K\x02" "e\x85R.")));
  EXPECT_EQ(called.status, ScanStatus::kPassed) << called.refusal;
}

TEST(ReplyScan, LeavesTheStateOfAClassWithDataDescriptorsToTheReader) {
  // A new object of the class, its state a dict of attributes {"x": 1}.
  auto with_attributes = [](std::string_view name) {
    // The name's length is written as one byte, so this works only for names under 256 bytes.
    // After it come an empty argument tuple, NEWOBJ, a dict given its one item by `s`, and BUILD
    // with that dict as the state.
    return raw("\x80\x05\x8c\x03" "app") + "\x8c" + static_cast<char>(name.size()) + std::string(name) +
           raw("\x93)\x81}\x8c\x01xK\x01sb.");
  };
  const ScanResult plain = scan(with_attributes("Point"));
  EXPECT_EQ(plain.status, ScanStatus::kPassed) << plain.refusal;
  EXPECT_FALSE(plain.sets_state);
  const ScanResult guarded = scan(with_attributes("Account"));
  EXPECT_EQ(guarded.status, ScanStatus::kPassed) << guarded.refusal;
  // The stream differs from the one for `Point` only in the class name. The lookup's guarded
  // answer is what sets the flag, and the stream still passes.
  EXPECT_TRUE(guarded.sets_state);
}

TEST(ReplyScan, AsksForAHashCheckOfManyKeysMadeByCalls) {
  // A set of Decimal("0") keys, 600 of them: their hashes are known only
  // once they are built.
  auto decimals = [](int count) {
    // The class is kept in memo slot 0 at its first use, and the later keys fetch it from there,
    // so every key is a separate call on the string "0".
    std::string stream = raw("\x80\x05\x8f(\x8c\x07" "decimal\x8c\x07" "Decimal\x93\x94\x8c\x01" "0\x85R");
    for (int k = 1; k < count; ++k) stream += raw("h\x00\x8c\x01" "0\x85R");
    return stream + "\x90.";
  };
  const ScanResult few = scan(decimals(100));
  EXPECT_EQ(few.status, ScanStatus::kPassed) << few.refusal;
  // Both counts pass, and only the larger set asks for the check. The limit lies somewhere from
  // 100 to 600 keys; the test does not pin it.
  EXPECT_FALSE(few.check_key_hashes);
  const ScanResult many = scan(decimals(600));
  EXPECT_EQ(many.status, ScanStatus::kPassed) << many.refusal;
  EXPECT_TRUE(many.check_key_hashes);
}

TEST(ReplyCalls, ListsDeclaredCallsAndWritesThemAsReduces) {
  // Names the class and keeps it in the memo. In the stream below, the list takes slot 0, the
  // class slot 1 and the third object slot 2, which the `h` opcodes rely on.
  const std::string point = raw("\x8c\x03" "app\x8c\x05" "Point\x93\x94");
  // [Point() filled by BUILD, Point(**{}) not filled, Point() through the
  // memo, filled], in a frame; Decimal is an atom, not listed.
  const std::string stream = raw("\x80\x05\x95\x05\x00\x00\x00\x00\x00\x00\x00]\x94(") + point +
                             raw(")\x81}b") + raw("h\x01)}\x92") + raw("h\x01)\x81\x94h\x02}b\x86") +
                             raw("\x8c\x07" "decimal\x8c\x07" "Decimal\x93\x8c\x01" "1\x85R") + "e.";
  const ScanResult result = scan(stream);
  ASSERT_EQ(result.status, ScanStatus::kPassed) << result.refusal;
  EXPECT_TRUE(result.fills_a_call);
  // One byte per declared call, in stream order. The first and third results are filled by BUILD
  // and carry kMustBeNew; the second is not filled and does not.
  EXPECT_EQ(call_plan(result), std::string({kNewObject | kMustBeNew, kNewObjectEx, kNewObject | kMustBeNew}));
  // The scan ran on a copy of the bytes that is gone by now, so the rewrite gets an equal copy of
  // the same stream along with its result.
  const std::vector<uint8_t> data = bytes_of(stream);
  const std::vector<uint8_t> rewritten = calls_as_reduce(data, result);
  // The frame is dropped and each NEWOBJ becomes `R`. For NEWOBJ_EX the arguments and the keyword
  // dict are first paired by 0x86, so the maker gets both as its two arguments. Nothing is added
  // to the memo, so slots 1 and 2 still name the same values, and the Decimal call stays as it
  // was.
  const std::string expected = raw("\x80\x05]\x94(") + point + raw(")R}b") + raw("h\x01)}\x86R") +
                               raw("h\x01)R\x94h\x02}b\x86") +
                               raw("\x8c\x07" "decimal\x8c\x07" "Decimal\x93\x8c\x01" "1\x85R") + "e.";
  EXPECT_EQ(std::string(rewritten.begin(), rewritten.end()), expected);
  // Written again, the stream passes the scan with the same calls, each
  // class the maker that the host calls; as a reply, it would be refused.
  const ScanResult again = scan(expected, 1 << 20, 200, true);
  ASSERT_EQ(again.status, ScanStatus::kPassed) << again.refusal;
  EXPECT_EQ(again.declared_calls.size(), 3U);
  // The same bytes under the default lookup, where `app.Point` is a plain declared class that `R`
  // may not call.
  const ScanResult as_reply = scan(expected);
  EXPECT_EQ(as_reply.status, ScanStatus::kRefused);
  EXPECT_EQ(as_reply.refusal, "a reply makes an object of a declared class by NEWOBJ, never by calling the class");
  // A reply that fills no call's result is read as it came.
  const ScanResult unfilled = scan(raw("\x80\x05") + point + raw(")\x81."));
  // The object is made but never given a state, so the flag stays off and its plan byte lacks
  // kMustBeNew.
  EXPECT_FALSE(unfilled.fills_a_call);
  EXPECT_EQ(call_plan(unfilled), std::string({kNewObject}));
}

TEST(ReplyScan, StopsAtAFailedLookup) {
  // A failed lookup has a status of its own, so a caller can tell it from a refusal of the reply.
  EXPECT_EQ(scan(raw("\x80\x05\x8c\x06" "broken\x8c\x01x\x93.")).status, ScanStatus::kLookupFailed);
}

// Figures of the host interpreter: hash(n) for ints, floats, complex numbers,
// Fractions, and hash((1, 2)).
TEST(KeyHash, MatchesTheHostsFigures) {
  // Hands the value over as 8 bytes, lowest first, in two's complement.
  auto int_hash = [](int64_t value) {
    uint8_t bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * k));
    return int_key_hash(bytes);
  };
  EXPECT_EQ(int_hash(0), 0);
  EXPECT_EQ(int_hash(12345), 12345);
  // The host keeps -1 as its error mark, so a hash of -1 becomes -2 and the ints -1 and -2 share a
  // hash.
  EXPECT_EQ(int_hash(-1), -2);
  EXPECT_EQ(int_hash(-2), -2);
  // Ints hash modulo 2**61 - 1: the modulus itself gives 0 and 2**61 gives 1. By the same rule
  // 2**64, which needs a ninth byte, gives 2**3 = 8.
  EXPECT_EQ(int_hash((int64_t{1} << 61) - 1), 0);
  EXPECT_EQ(int_hash(int64_t{1} << 61), 1);
  EXPECT_EQ(int_hash(-(int64_t{1} << 62)), -2);
  const uint8_t two_to_the_64[] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(int_key_hash(two_to_the_64), 8);
  // A half hashes to the inverse of 2 under the modulus: 2 * 2**60 = 2**61, which leaves 1.
  // Multiplying by 2**61 therefore changes no hash, as the check with 1.5 shows.
  EXPECT_EQ(float_key_hash(0.5), int64_t{1} << 60);
  EXPECT_EQ(float_key_hash(1.5), (int64_t{1} << 60) + 1);
  EXPECT_EQ(float_key_hash(-2.0), -2);
  EXPECT_EQ(float_key_hash(1e300), 1224995262755759164);
  EXPECT_EQ(float_key_hash(1.5 * 0x1p61), float_key_hash(1.5));
  EXPECT_EQ(float_key_hash(1.0 / 0.0), 314159);
  // The real part's hash plus 1000003 times the imaginary part's: 2**60 + 1 + 2 * 1000003.
  EXPECT_EQ(complex_key_hash(float_key_hash(1.5), float_key_hash(2.0)), 1152921504608846983);
  int64_t ratio = 0;
  ASSERT_TRUE(ratio_key_hash(1, 3, ratio));
  // The inverse of 3 under the modulus: three times this figure is 2**62 - 1, which leaves 1.
  EXPECT_EQ(ratio, 1537228672809129301);
  ASSERT_TRUE(ratio_key_hash(-5, 3, ratio));
  EXPECT_EQ(ratio, -768614336404564652);
  ASSERT_TRUE(ratio_key_hash(1, 0, ratio));  // a denominator of 2**61 - 1
  EXPECT_EQ(ratio, 314159);
  // The arguments are hashes, and a numerator hash of -2 may come from -1 or from -2. The two
  // ratios hash differently, so the function returns false instead of choosing one.
  EXPECT_FALSE(ratio_key_hash(-2, 3, ratio));  // -1 or -2: not told apart
  TupleKeyHash pair;
  pair.add(1);
  pair.add(2);
  // The element hashes are added in tuple order, and `finish` takes the number of elements.
  EXPECT_EQ(pair.finish(2), -3550055125485641917);
}

}  // namespace
}  // namespace zarvo::sandbox_wire
