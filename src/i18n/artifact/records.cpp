/*
 * Converts compile results and manifests to compact JSON and back, and computes the revision
 * digest over the part of the result that identifies it. Reading is driven by static description
 * tables that tell the shared JSON reader where to store each key. Writing goes through small
 * append-only writers, with a fast path for flat records whose texts need no escape. The revision
 * can be computed by writing its input afresh in pieces, or from the bytes already placed in the
 * artifact text; both must feed the hasher the same bytes, so a change in any writer's output
 * changes the revision.
 */
#include "i18n/artifact/records.hpp"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "i18n/artifact/json_fields.hpp"
#include "support/internal_failure.hpp"
#include "support/json_text.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {

namespace {

using namespace json_fields;

// --- reader descriptions ---------------------------------------------------

const JsonValueDescription kPooledText = text<PooledText>();
// The setter assigns a string to the optional, so an empty JSON string is stored as a present,
// empty value and not as an absent one.
const JsonValueDescription kOptionalText = text<std::optional<std::string>>();
const JsonValueDescription kU64 = unsigned64();
const JsonValueDescription kBool = boolean();

using PD = ParameterDeclarationMetadata;
// Each row pairs a key with the description of its value and a function that finds the member
// inside the record. The keys must match the ones the writer below uses, or written artifacts
// could no longer be read.
const JsonFieldDescription kDeclarationFields[] = {
    {"path", &kText, kReq, member_of<PD, &PD::path>},
    {"start", &kU64, kReq, member_of<PD, &PD::start>},
    {"end", &kU64, kReq, member_of<PD, &PD::end>},
    {"line", &kU64, kReq, member_of<PD, &PD::line>},
    {"column", &kU64, kReq, member_of<PD, &PD::column>},
    {"description", &kOptionalText, kOpt, member_of<PD, &PD::description>},
    {"annotated", &kBool, kReq, member_of<PD, &PD::annotated>},
};
// The final true sets skip_unknown and array_needs_every_field together; every record described
// here is built with it.
const JsonValueDescription kDeclaration = record("ParameterDeclarationMetadata", kDeclarationFields, true);
const JsonValueDescription kDeclarations = sequence_of<std::vector<PD>>(kDeclaration);

using PM = ParameterMetadata;
const JsonFieldDescription kParameterFields[] = {
    {"type_name", &kText, kReq, member_of<PM, &PM::type_name>},
    {"direct", &kBool, kReq, member_of<PM, &PM::direct>},
    {"declarations", &kDeclarations, kReq, member_of<PM, &PM::declarations>},
};
const JsonValueDescription kParameter = record("ParameterMetadata", kParameterFields, true);
// The map's entry function resets the slot for a repeated key, so a second "n" replaces the first
// parameter as a whole and its declarations are not merged.
const JsonValueDescription kInterface = map_of<ParameterMap>(kParameter);

// A shared map member, read into a map of its own.
template <typename Record, auto Member>
void* edit_member(void* parent) {
  return &(static_cast<Record*>(parent)->*Member).edit();
}
const JsonValueDescription kTextMap = map_of<TextMap>(kText);

using ME = ManifestEntry;
// The contract and the interface are reached through edit_member because they are shared map
// members, the rest by plain address. Reading internal_id assigns a string, so a record that was
// read owns its text and refers to no pool.
const JsonFieldDescription kEntryFields[] = {
    {"owner", &kText, kReq, member_of<ME, &ME::owner>},
    {"owner_source_locale", &kText, kReq, member_of<ME, &ME::owner_source_locale>},
    {"definition_path", &kText, kReq, member_of<ME, &ME::definition_path>},
    {"definition_start", &kU64, kReq, member_of<ME, &ME::definition_start>},
    {"definition_end", &kU64, kReq, member_of<ME, &ME::definition_end>},
    {"definition_line", &kU64, kReq, member_of<ME, &ME::definition_line>},
    {"definition_column", &kU64, kReq, member_of<ME, &ME::definition_column>},
    {"bundle_locale", &kText, kReq, member_of<ME, &ME::bundle_locale>},
    {"internal_id", &kPooledText, kReq, member_of<ME, &ME::internal_id>},
    {"contract", &kTextMap, kReq, edit_member<ME, &ME::contract>},
    {"interface", &kInterface, kReq, edit_member<ME, &ME::interface>},
    {"selected_layer", &kText, kReq, member_of<ME, &ME::selected_layer>},
    {"selected_path", &kText, kReq, member_of<ME, &ME::selected_path>},
};
const JsonValueDescription kEntry = record("ManifestEntry", kEntryFields, true);
const JsonValueDescription kOutputs = map_of<Manifest::mapped_type>(kEntry);
// Two nested maps: locale to outputs, and output name to entry. It describes the manifest inside a
// result and also the root value in read_manifest.
const JsonValueDescription kManifest = map_of<Manifest>(kOutputs);

using SM = SourceMapEntry;
const JsonFieldDescription kSourceMapFields[] = {
    {"output", &kText, kReq, member_of<SM, &SM::output>},
    {"internal_id", &kPooledText, kReq, member_of<SM, &SM::internal_id>},
    {"authored_path", &kText, kReq, member_of<SM, &SM::authored_path>},
    {"authored_start", &kU64, kReq, member_of<SM, &SM::authored_start>},
    {"authored_end", &kU64, kReq, member_of<SM, &SM::authored_end>},
    {"authored_line", &kU64, kReq, member_of<SM, &SM::authored_line>},
    {"authored_column", &kU64, kReq, member_of<SM, &SM::authored_column>},
    {"generated_locale", &kText, kReq, member_of<SM, &SM::generated_locale>},
    {"generated_start", &kU64, kReq, member_of<SM, &SM::generated_start>},
    {"generated_end", &kU64, kReq, member_of<SM, &SM::generated_end>},
    {"generated_line", &kU64, kReq, member_of<SM, &SM::generated_line>},
    {"generated_column", &kU64, kReq, member_of<SM, &SM::generated_column>},
    {"kind", &kText, kReq, member_of<SM, &SM::kind>},
    {"detail", &kOptionalText, kOpt, member_of<SM, &SM::detail>},
};
const JsonValueDescription kSourceMap = record("SourceMapEntry", kSourceMapFields, true);
const JsonValueDescription kSourceMaps = sequence_of<std::vector<SM>>(kSourceMap);

using CD = CompilerDiagnostic;
const JsonFieldDescription kDiagnosticFields[] = {
    {"code", &kText, kReq, member_of<CD, &CD::code>},
    {"severity", &kText, kReq, member_of<CD, &CD::severity>},
    {"message", &kText, kReq, member_of<CD, &CD::message>},
    {"path", &kText, kReq, member_of<CD, &CD::path>},
    {"start", &kU64, kReq, member_of<CD, &CD::start>},
    {"end", &kU64, kReq, member_of<CD, &CD::end>},
    {"line", &kU64, kReq, member_of<CD, &CD::line>},
    {"column", &kU64, kReq, member_of<CD, &CD::column>},
    {"message_id", &kText, kReq, member_of<CD, &CD::message_id>},
};
const JsonValueDescription kDiagnostic = record("CompilerDiagnostic", kDiagnosticFields, true);
const JsonValueDescription kDiagnostics = sequence_of<std::vector<CD>>(kDiagnostic);

using CStats = CompileStats;
const JsonFieldDescription kStatsFields[] = {
    {"parsed_catalogs", &kU64, kReq, member_of<CStats, &CStats::parsed_catalogs>},
    {"reused_catalogs", &kU64, kReq, member_of<CStats, &CStats::reused_catalogs>},
    {"invalidated_catalogs", &kU64, kReq, member_of<CStats, &CStats::invalidated_catalogs>},
    {"evicted_catalogs", &kU64, kReq, member_of<CStats, &CStats::evicted_catalogs>},
    {"linked_outputs", &kU64, kReq, member_of<CStats, &CStats::linked_outputs>},
};
const JsonValueDescription kStats = record("CompileStats", kStatsFields, true);

using CResult = CompileResult;
// The rows stand in the order in which write_compile_result emits the keys. The registry's
// description comes from a function, called while this table is initialised, and not from a
// constant of this namespace.
const JsonFieldDescription kResultFields[] = {
    {"schema_version", &kU32, kReq, member_of<CResult, &CResult::schema_version>},
    {"compiler_version", &kText, kReq, member_of<CResult, &CResult::compiler_version>},
    {"revision", &kText, kReq, member_of<CResult, &CResult::revision>},
    {"artifacts", &kTextMap, kReq, member_of<CResult, &CResult::artifacts>},
    {"manifest", &kManifest, kReq, member_of<CResult, &CResult::manifest>},
    {"source_maps", &kSourceMaps, kReq, member_of<CResult, &CResult::source_maps>},
    {"stats", &kStats, kReq, member_of<CResult, &CResult::stats>},
    {"formats", &format_registry_description(), kReq, member_of<CResult, &CResult::formats>},
    {"formats_revision", &kText, kReq, member_of<CResult, &CResult::formats_revision>},
    {"diagnostics", &kDiagnostics, kReq, member_of<CResult, &CResult::diagnostics>},
};
const JsonValueDescription kResult = record("CompileResult", kResultFields, true);

// --- writers ---------------------------------------------------------------

class ObjectWriter {
 public:
  // Opens the object at once; the destructor closes it. A nested writer must therefore go out of
  // scope before the outer one gets its next key, or the braces would close in the wrong place.
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // A key taken from the data, escaped as any string.
  std::string& key(std::string_view name) {
    // The comma is decided by first_ and not by looking at the text, so the string may be emptied
    // between two members without disturbing the punctuation.
    if (!first_) out_ += ',';
    first_ = false;
    support::append_json_string(out_, name);
    out_ += ':';
    return out_;
  }
  // A fixed field name of the format: plain ASCII that never needs escaping.
  std::string& field(std::string_view name) {
    // Written with one append: the names are short.
    char written[40];
    // The four extra bytes are the comma, two quotation marks and the colon, so names of up to 36
    // bytes fit the buffer. A longer name takes the slower appends and yields the same bytes.
    if (name.size() + 4 > sizeof written) {
      if (!first_) out_ += ',';
      first_ = false;
      out_ += '"';
      out_ += name;
      out_ += "\":";
      return out_;
    }
    size_t size = 0;
    if (!first_) written[size++] = ',';
    first_ = false;
    written[size++] = '"';
    std::memcpy(written + size, name.data(), name.size());
    size += name.size();
    written[size++] = '"';
    written[size++] = ':';
    out_.append(written, size);
    return out_;
  }
  // field returns the output string after the key has been appended, so the value lands right
  // behind the colon.
  void text(std::string_view name, std::string_view value) { support::append_json_string(field(name), value); }
  void optional_text(std::string_view name, const std::optional<std::string>& value) {
    if (value) {
      text(name, *value);
    } else {
      field(name) += "null";
    }
  }
  void number(std::string_view name, uint64_t value) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so to_chars cannot run out of
    // room. It adds no terminator, hence the explicit end pointer.
    char digits[20];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    field(name).append(digits, written.ptr);
  }
  void boolean(std::string_view name, bool value) { field(name) += value ? "true" : "false"; }

 private:
  std::string& out_;
  bool first_ = true;
};

// --- flat records ------------------------------------------------------------
//
// The many small records (source maps, a manifest entry's own fields) are
// written in one piece: their size is counted from the values first, the
// text grows once, and the bytes are put straight in. That holds when no
// text of the record needs an escape, which is checked while counting;
// other records go through ObjectWriter. Both write the same bytes.

constexpr uint64_t kOnes = 0x0101010101010101ULL;
// One set bit at the top of each byte; the tests below leave their answer in these bits.
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Whether no byte of `text` needs an escape in a JSON string (below 0x20,
// a quotation mark or a reverse solidus); eight bytes at a time.
bool is_plain_json_text(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    // Copied instead of read through a cast pointer, because the text may start at any address.
    std::memcpy(&word, text.data() + i, 8);
    // Subtracting 0x20 from a byte below it sets the top bit: 0x1F becomes 0xFF. The ~word term
    // drops bytes from 0x80 up, such as 0xC3, which gives 0xA3 but is no control character. A
    // borrow can disturb a neighbouring byte only when a lower byte already matched, so the result
    // is zero exactly when no byte matches.
    const uint64_t low = ~word & (word - kOnes * 0x20) & kHighBits;
    // The exclusive or turns a matching byte into zero, and the test (x - 1) & ~x & 0x80 then
    // finds zero bytes: 0x00 gives 0xFF & 0xFF & 0x80, which is not zero.
    const uint64_t quote = word ^ (kOnes * '"');
    const uint64_t backslash = word ^ (kOnes * '\\');
    if ((low | ((quote - kOnes) & ~quote & kHighBits) | ((backslash - kOnes) & ~backslash & kHighBits)) != 0) {
      return false;
    }
  }
  // The last zero to seven bytes, by the same three conditions; both loops must agree on what
  // needs an escape.
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == '"' || byte == '\\') return false;
  }
  return true;
}

// Declared here because write_flat_record needs the exact digit count; the definition stands with
// the size estimates below.
size_t decimal_digits(uint64_t value);

// One field of a flat record: its fixed piece (the comma, the quoted name
// and the colon, or the record's opening brace too) and its value, a text,
// a number or null.
struct FlatField {
  enum class Kind : uint8_t { kText, kNumber, kNull };
  std::string_view key;
  Kind kind = Kind::kNull;
  std::string_view text;
  uint64_t number = 0;

  // The fields hold views, so the key and the text must outlive the write; the callers build the
  // list inside the call itself.
  static FlatField of(std::string_view key, std::string_view text) { return {key, Kind::kText, text, 0}; }
  // Needed for overload choice: a std::string converts equally well to a string view and to an
  // optional string, and the call would be ambiguous without an exact match.
  static FlatField of(std::string_view key, const std::string& text) { return of(key, std::string_view(text)); }
  static FlatField of(std::string_view key, uint64_t number) { return {key, Kind::kNumber, {}, number}; }
  static FlatField of(std::string_view key, const std::optional<std::string>& text) {
    return text ? of(key, std::string_view(*text)) : FlatField{key, Kind::kNull, {}, 0};
  }
};

// Appends the fields and then `close`, in one piece: false, with nothing
// written, when a text needs an escape.
bool write_flat_record(std::string& out, std::initializer_list<FlatField> fields, std::string_view close) {
  // The first pass only counts and tests. The key ,"start": with the value 120 counts 9 + 3 = 12
  // bytes, and a text counts its length plus two quotation marks.
  size_t size = close.size();
  for (const FlatField& field : fields) {
    size += field.key.size();
    switch (field.kind) {
      case FlatField::Kind::kText:
        // Returning here leaves the output untouched, which lets the caller write the whole record
        // again through ObjectWriter.
        if (!is_plain_json_text(field.text)) return false;
        size += field.text.size() + 2;
        break;
      case FlatField::Kind::kNumber: size += decimal_digits(field.number); break;
      case FlatField::Kind::kNull: size += 4; break;
    }
  }
  // The string grows once to its final size, and the second pass then fills the new bytes through
  // a raw pointer. Nothing may resize the string until that pass is done.
  const size_t start = out.size();
  out.resize(start + size);
  char* at = out.data() + start;
  auto put = [&](std::string_view bytes) {
    std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
  };
  for (const FlatField& field : fields) {
    put(field.key);
    switch (field.kind) {
      case FlatField::Kind::kText:
        *at++ = '"';
        put(field.text);
        *at++ = '"';
        break;
      case FlatField::Kind::kNumber: at = std::to_chars(at, at + 20, field.number).ptr; break;
      case FlatField::Kind::kNull: put("null"); break;
    }
  }
  put(close);
  // Ties the two passes together: a new kind of field must be counted in the first switch and
  // written in the second with the same length.
  support::check_invariant(at == out.data() + out.size(), "flat record size differs from its count");
  return true;
}

// Works on containers with size and index access. The callback appends one element and no comma;
// an empty list gives [].
template <typename List, typename Write>
void write_list(const List& list, std::string& out, Write write) {
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    write(list[i]);
  }
  out += ']';
}

// Where each shared interface was written earlier in the same text, so
// the entries sharing it copy those bytes instead of writing them again.
using WrittenInterfaces = std::unordered_map<const void*, std::pair<size_t, size_t>>;

// The writers and the list callback all append to the same string. Each p closes its brace at the
// end of its loop turn, before the next parameter name is written.
void write_interface(const ParameterMap& interface, std::string& out) {
  ObjectWriter parameters(out);
  for (const auto& [name, metadata] : interface) {
    ObjectWriter p(parameters.key(name));
    p.text("type_name", metadata.type_name);
    p.boolean("direct", metadata.direct);
    write_list(metadata.declarations, p.field("declarations"), [&](const ParameterDeclarationMetadata& d) {
      ObjectWriter w(out);
      w.text("path", d.path);
      w.number("start", d.start);
      w.number("end", d.end);
      w.number("line", d.line);
      w.number("column", d.column);
      w.optional_text("description", d.description);
      w.boolean("annotated", d.annotated);
    });
  }
}

// The interface of `e`, written or copied from where it was written.
void write_entry_interface(const ManifestEntry& e, std::string& out, WrittenInterfaces* written) {
  // The identity, not the content, is the lookup key: two equal interfaces with different
  // identities are both written in full.
  const void* identity = e.interface.identity();
  if (written == nullptr || identity == nullptr) {
    write_interface(e.interface, out);
  } else if (auto at = written->find(identity); at != written->end()) {
    // The stored pair is an offset and a length in this same text. With 500 and 80, bytes 500 to
    // 579 are appended again; offsets stay valid when the string reallocates, where pointers would
    // not.
    const auto [begin, size] = at->second;
    out.reserve(out.size() + size);  // so the bytes copied stay where they are
    out.append(out.data() + begin, size);
  } else {
    // The range starts after the key and holds the bare object, so it carries no comma or name of
    // its entry and can be repeated under another one.
    const size_t begin = out.size();
    write_interface(e.interface, out);
    written->emplace(identity, std::make_pair(begin, out.size() - begin));
  }
}

// Slower form for entries whose own texts need an escape. Its keys and their order must stay equal
// to those in write_entry, otherwise the form of an entry would depend on its characters and the
// readers' and the hasher's bytes would drift apart.
void write_entry_escaped(const ManifestEntry& e, std::string& out, WrittenInterfaces* written) {
  ObjectWriter o(out);
  o.text("owner", e.owner);
  o.text("owner_source_locale", e.owner_source_locale);
  o.text("definition_path", e.definition_path);
  o.number("definition_start", e.definition_start);
  o.number("definition_end", e.definition_end);
  o.number("definition_line", e.definition_line);
  o.number("definition_column", e.definition_column);
  o.text("bundle_locale", e.bundle_locale);
  o.text("internal_id", e.internal_id);
  write_text_map(e.contract, o.field("contract"));
  // Called for the key alone; the value is appended to the same string by the next call.
  o.field("interface");
  write_entry_interface(e, out, written);
  o.text("selected_layer", e.selected_layer);
  o.text("selected_path", e.selected_path);
}

void write_entry(const ManifestEntry& e, std::string& out, WrittenInterfaces* written = nullptr) {
  // The fields before the contract and after the interface are flat
  // records, in the order of write_entry_escaped. The tail's texts are
  // checked first, so nothing is written when the entry needs escapes.
  using F = FlatField;
  // The flat write stands last in the condition because it appends on success: once it returns
  // true the head is in the output and falling back is no longer possible.
  if (!is_plain_json_text(e.selected_layer) || !is_plain_json_text(e.selected_path) ||
      !write_flat_record(out,
                         {F::of("{\"owner\":", e.owner), F::of(",\"owner_source_locale\":", e.owner_source_locale),
                          F::of(",\"definition_path\":", e.definition_path),
                          F::of(",\"definition_start\":", e.definition_start),
                          F::of(",\"definition_end\":", e.definition_end),
                          F::of(",\"definition_line\":", e.definition_line),
                          F::of(",\"definition_column\":", e.definition_column),
                          F::of(",\"bundle_locale\":", e.bundle_locale),
                          F::of(",\"internal_id\":", e.internal_id.view())},
                         ",\"contract\":")) {
    write_entry_escaped(e, out, written);
    return;
  }
  // The contract goes through ObjectWriter, so its names and types may need escapes without
  // forcing the whole entry onto the slower form.
  write_text_map(e.contract, out);
  out += ",\"interface\":";
  write_entry_interface(e, out, written);
  // The result can be ignored: both texts were found plain at the top, and that is the one reason
  // for which this call returns false.
  write_flat_record(
      out, {F::of(",\"selected_layer\":", e.selected_layer), F::of(",\"selected_path\":", e.selected_path)}, "}");
}

// Must list the same keys in the same order as the flat form, since either one may write a given
// entry.
void write_source_map_entry_escaped(const SourceMapEntry& e, std::string& out) {
  ObjectWriter o(out);
  o.text("output", e.output);
  o.text("internal_id", e.internal_id);
  o.text("authored_path", e.authored_path);
  o.number("authored_start", e.authored_start);
  o.number("authored_end", e.authored_end);
  o.number("authored_line", e.authored_line);
  o.number("authored_column", e.authored_column);
  o.text("generated_locale", e.generated_locale);
  o.number("generated_start", e.generated_start);
  o.number("generated_end", e.generated_end);
  o.number("generated_line", e.generated_line);
  o.number("generated_column", e.generated_column);
  o.text("kind", e.kind);
  o.optional_text("detail", e.detail);
}

void write_source_map_entry(const SourceMapEntry& e, std::string& out) {
  // A flat record, in the order of write_source_map_entry_escaped.
  using F = FlatField;
  // An absent detail becomes null through the optional overload, so the key is present in each
  // entry.
  const bool written = write_flat_record(
      out,
      {F::of("{\"output\":", e.output), F::of(",\"internal_id\":", e.internal_id.view()),
       F::of(",\"authored_path\":", e.authored_path), F::of(",\"authored_start\":", e.authored_start),
       F::of(",\"authored_end\":", e.authored_end), F::of(",\"authored_line\":", e.authored_line),
       F::of(",\"authored_column\":", e.authored_column), F::of(",\"generated_locale\":", e.generated_locale),
       F::of(",\"generated_start\":", e.generated_start), F::of(",\"generated_end\":", e.generated_end),
       F::of(",\"generated_line\":", e.generated_line), F::of(",\"generated_column\":", e.generated_column),
       F::of(",\"kind\":", e.kind), F::of(",\"detail\":", e.detail)},
      "}");
  if (!written) write_source_map_entry_escaped(e, out);
}

// The big writers call `after_item(out)` after each member or element, so a
// caller that hashes the text can take what is written so far and clear
// `out`: the writers only ever append.
template <typename AfterItem>
void write_text_map_items(const TextMap& map, std::string& out, AfterItem after_item) {
  // The closing brace is added when the writer goes out of scope, after the last after_item call,
  // so a caller that collects pieces must still take what remains at the end.
  ObjectWriter o(out);
  for (const auto& [key, value] : map) {
    support::append_json_string(o.key(key), value);
    after_item(out);
  }
}

// `written`, when given, finds interfaces written earlier in `out`; only
// for a caller that keeps what is written.
template <typename AfterItem>
void write_manifest_items(const Manifest& manifest, std::string& out, AfterItem after_item,
                          WrittenInterfaces* written = nullptr) {
  // The callback runs after each output entry and not once per locale, which keeps the pending
  // text small even when a single locale holds most of the entries.
  ObjectWriter locales(out);
  for (const auto& [locale, outputs] : manifest) {
    ObjectWriter entries(locales.key(locale));
    for (const auto& [output, entry] : outputs) {
      write_entry(entry, entries.key(output), written);
      after_item(out);
    }
  }
}

template <typename AfterItem>
void write_source_map_items(const std::vector<SourceMapEntry>& entries, std::string& out, AfterItem after_item) {
  // The list's commas and brackets are written outside the callback; a comma simply starts the
  // next piece after the text was taken.
  write_list(entries, out, [&](const SourceMapEntry& e) {
    write_source_map_entry(e, out);
    after_item(out);
  });
}

// The callback for callers that want the full text: it leaves the string as it is.
void keep_writing(std::string&) {}

// --- size of the written artifact ------------------------------------------
//
// The artifact is written into one buffer reserved up front, so its many
// megabytes are not copied at every doubling. The size is counted from the
// values (strings as if none needed escaping, numbers by their digits) on
// top of each record's fixed part, taken by writing an empty record; the
// rest gets a little slack. A short count only costs one more growth.

size_t decimal_digits(uint64_t value) {
  // Starts at one because 0 is written as one digit; 1000 gives 4. This must be exact and not an
  // estimate, since write_flat_record sizes its buffer by it.
  size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Bytes a value adds over an empty string or the number 0.
size_t extra(std::string_view text) { return text.size(); }
// The empty record already holds the digit 0, so 1234 adds three bytes and a single-digit number
// adds none.
size_t extra(uint64_t number) { return decimal_digits(number) - 1; }

// Takes a plain function pointer, so the lambdas passed to it cannot capture anything.
size_t written_size(void (*write)(std::string&)) {
  std::string out;
  write(out);
  return out.size();
}

size_t manifest_entry_size(const ManifestEntry& e) {
  // Measured once, on the first call, and kept. Since it runs the real writer, a new fixed key is
  // counted without a change here; a new value still needs its own extra term.
  static const size_t kEmpty = written_size([](std::string& out) { write_entry(ManifestEntry{}, out); });
  // One contract member: "name":"type", and its comma.
  constexpr size_t kContractItem = 6;
  // One interface member around its name, type and declarations, and one
  // declaration around its path and numbers (description null): both
  // counted generously.
  constexpr size_t kParameter = 64;
  constexpr size_t kDeclaration = 128;
  size_t size = kEmpty + extra(e.owner) + extra(e.owner_source_locale) + extra(e.definition_path) +
                extra(e.definition_start) + extra(e.definition_end) + extra(e.definition_line) +
                extra(e.definition_column) + extra(e.bundle_locale) + extra(e.internal_id) +
                extra(e.selected_layer) + extra(e.selected_path);
  for (const auto& [name, type] : e.contract) size += kContractItem + name.size() + type.size();
  // A shared interface is counted for every entry that has it. That is right even though it is
  // formatted once, because the copied bytes take up room in the text each time.
  for (const auto& [name, metadata] : e.interface) {
    size += kParameter + name.size() + metadata.type_name.size();
    for (const auto& d : metadata.declarations) {
      size += kDeclaration + d.path.size() + (d.description ? d.description->size() : 0);
    }
  }
  return size;
}

size_t source_map_entry_size(const SourceMapEntry& e) {
  static const size_t kEmpty = written_size([](std::string& out) { write_source_map_entry(SourceMapEntry{}, out); });
  // The one added byte is the comma between list elements.
  size_t size = kEmpty + 1 + extra(e.output) + extra(e.internal_id) + extra(e.authored_path) +
                extra(e.authored_start) + extra(e.authored_end) + extra(e.authored_line) +
                extra(e.authored_column) + extra(e.generated_locale) + extra(e.generated_start) +
                extra(e.generated_end) + extra(e.generated_line) + extra(e.generated_column) + extra(e.kind);
  // A detail of 10 bytes takes 12 with its quotation marks; the measured record already holds the
  // 4 bytes of null, so the count ends 4 bytes high.
  if (e.detail) size += e.detail->size() + 2;  // over "null"
  return size;
}

size_t compile_result_size_hint(const CompileResult& r) {
  // The starting amount stands for what is not counted below, such as the top-level keys, the
  // stats and the format registry.
  size_t size = 4096;
  // The added eighth leaves room for escapes, as each line feed in a source takes two bytes in
  // JSON: a source of 8000 bytes gets 1000 more. The final 8 cover the punctuation around key and
  // value.
  for (const auto& [locale, text] : r.artifacts) size += locale.size() + text.size() + text.size() / 8 + 8;
  for (const auto& [locale, outputs] : r.manifest) {
    size += locale.size() + 8;
    for (const auto& [output, entry] : outputs) size += output.size() + 4 + manifest_entry_size(entry);
  }
  for (const auto& entry : r.source_maps) size += source_map_entry_size(entry);
  // A flat 256 covers the keys, the numbers and the short texts of a diagnostic.
  for (const auto& d : r.diagnostics) size += 256 + d.message.size() + d.path.size() + d.message_id.size();
  return size + size / 64;
}

}  // namespace

void write_text_map(const TextMap& map, std::string& out) { write_text_map_items(map, out, keep_writing); }

void write_manifest_entries(const Manifest& manifest, std::string& out) {
  // The offsets refer to this one output string, so the table lives for a single call and must not
  // be reused with another string.
  WrittenInterfaces written;
  write_manifest_items(manifest, out, keep_writing, &written);
}

void write_source_map_entries(const std::vector<SourceMapEntry>& entries, std::string& out) {
  write_source_map_items(entries, out, keep_writing);
}

// Each diagnostic is written in full through ObjectWriter, without an after-item call, so a
// hashing caller receives the list as one piece.
void write_compiler_diagnostics(const std::vector<CompilerDiagnostic>& entries, std::string& out) {
  write_list(entries, out, [&](const CompilerDiagnostic& d) {
    ObjectWriter o(out);
    o.text("code", d.code);
    o.text("severity", d.severity);
    o.text("message", d.message);
    o.text("path", d.path);
    o.number("start", d.start);
    o.number("end", d.end);
    o.number("line", d.line);
    o.number("column", d.column);
    o.text("message_id", d.message_id);
  });
}

// The counters are part of the artifact text but not of the revision, so two compiles that differ
// only in reuse can share a revision.
void write_compile_stats(const CompileStats& s, std::string& out) {
  ObjectWriter o(out);
  o.number("parsed_catalogs", s.parsed_catalogs);
  o.number("reused_catalogs", s.reused_catalogs);
  o.number("invalidated_catalogs", s.invalidated_catalogs);
  o.number("evicted_catalogs", s.evicted_catalogs);
  o.number("linked_outputs", s.linked_outputs);
}

// Writes the revision and the formats revision as they stand in the result and computes neither.
// Keys and order match write_compile_result_with_revision, which does compute the revision.
void write_compile_result(const CompileResult& r, std::string& out) {
  ObjectWriter o(out);
  o.number("schema_version", r.schema_version);
  o.text("compiler_version", r.compiler_version);
  o.text("revision", r.revision);
  write_text_map(r.artifacts, o.field("artifacts"));
  write_manifest_entries(r.manifest, o.field("manifest"));
  write_source_map_entries(r.source_maps, o.field("source_maps"));
  write_compile_stats(r.stats, o.field("stats"));
  write_format_registry(r.formats, o.field("formats"));
  o.text("formats_revision", r.formats_revision);
  write_compiler_diagnostics(r.diagnostics, o.field("diagnostics"));
}

namespace {

// The seven values, in order, as one JSON array.
template <typename AfterItem>
void write_revision_text(std::string& out, AfterItem after_item, std::string_view compiler_version,
                         const TextMap& artifacts, const Manifest& manifest,
                         const std::vector<SourceMapEntry>& source_maps,
                         const std::vector<CompilerDiagnostic>& diagnostics, const FormatRegistrySpec& formats,
                         std::string_view formats_revision) {
  // The order here defines the digest: diagnostics come before formats, the reverse of the
  // artifact text. The schema version, the stats and the revision itself are left out. Moving or
  // adding a value changes every revision, and artifacts written before would fail the loader's
  // comparison.
  out += '[';
  support::append_json_string(out, compiler_version);
  out += ',';
  write_text_map_items(artifacts, out, after_item);
  out += ',';
  write_manifest_items(manifest, out, after_item);
  out += ',';
  write_source_map_items(source_maps, out, after_item);
  out += ',';
  // Diagnostics and registry have no after-item call, so they gather in the output until the
  // caller takes the rest.
  write_compiler_diagnostics(diagnostics, out);
  out += ',';
  write_format_registry(formats, out);
  out += ',';
  support::append_json_string(out, formats_revision);
  out += ']';
}

}  // namespace

std::string write_revision_input(std::string_view compiler_version, const TextMap& artifacts, const Manifest& manifest,
                                 const std::vector<SourceMapEntry>& source_maps,
                                 const std::vector<CompilerDiagnostic>& diagnostics, const FormatRegistrySpec& formats,
                                 std::string_view formats_revision) {
  // Holds the whole input in memory as one string; revision_digest_hex hashes the same bytes
  // without doing so.
  std::string out;
  out.reserve(128);
  write_revision_text(out, keep_writing, compiler_version, artifacts, manifest, source_maps, diagnostics, formats,
                      formats_revision);
  return out;
}

std::string revision_digest_hex(std::string_view compiler_version, const TextMap& artifacts, const Manifest& manifest,
                                const std::vector<SourceMapEntry>& source_maps,
                                const std::vector<CompilerDiagnostic>& diagnostics, const FormatRegistrySpec& formats,
                                std::string_view formats_revision) {
  // The same bytes as `write_revision_input`, hashed a piece at a time.
  constexpr size_t kPiece = 64 * 1024;
  support::Sha256Hasher hasher;
  std::string pending;
  // Twice the hand-over size, so an item that crosses the 64 KiB mark normally still fits without
  // growing the buffer.
  pending.reserve(2 * kPiece);
  auto hand_over = [&](std::string& out) {
    // Small amounts wait for more: 65,400 pending bytes stay, and after a further entry of 200 the
    // 65,600 bytes are hashed together and the buffer is emptied.
    if (out.size() < kPiece) return;
    hasher.append(out);
    out.clear();
  };
  // No table of written interfaces is passed down, because its offsets would point into text that
  // hand_over has already cleared.
  write_revision_text(pending, hand_over, compiler_version, artifacts, manifest, source_maps, diagnostics, formats,
                      formats_revision);
  // Takes the tail: whatever stayed below the threshold, then the diagnostics, the registry and
  // the closing bracket.
  hasher.append(pending);
  return hasher.finish_hex();
}

// Returns the artifact text and also stores the new revision in the result. The formats revision
// is used as given, so it must be set before the call.
std::string write_compile_result_with_revision(CompileResult& result, StatsPlacement* stats_at) {
  // Each value the revision hashes is written once, in place in the
  // artifact text, and hashed from there in the layout of
  // `write_revision_text`; the revision's 64 digits are filled in last.
  struct Piece {
    size_t begin = 0;
    size_t end = 0;
  };
  Piece artifacts;
  Piece manifest;
  Piece source_maps;
  Piece formats;
  Piece diagnostics;
  size_t revision_at = 0;
  std::string out;
  out.reserve(compile_result_size_hint(result));
  {
    // The enclosing block ends this writer, which appends the closing brace. That has to happen
    // before the view of the text is taken, because an append could move the buffer under the
    // view.
    ObjectWriter o(out);
    o.number("schema_version", result.schema_version);
    o.text("compiler_version", result.compiler_version);
    // The size after the key is the position of the opening quotation mark, so one more is the
    // first digit: if the key ends at offset 60, the digits occupy 61 to 124.
    revision_at = o.field("revision").size() + 1;
    // Placeholder of exactly the length of a SHA-256 hex digest. Equal length is what keeps all
    // the recorded offsets valid when the digest replaces it.
    support::append_json_string(out, std::string(64, '0'));
    // Records where a value begins, after its key, and where it ends. Offsets are kept and not
    // pointers, since the string may still grow.
    auto piece = [&](std::string_view name, Piece& at, auto write) {
      at.begin = o.field(name).size();
      write(out);
      at.end = out.size();
    };
    piece("artifacts", artifacts, [&](std::string& to) { write_text_map(result.artifacts, to); });
    piece("manifest", manifest, [&](std::string& to) { write_manifest_entries(result.manifest, to); });
    piece("source_maps", source_maps, [&](std::string& to) { write_source_map_entries(result.source_maps, to); });
    const size_t stats_begin = o.field("stats").size();
    write_compile_stats(result.stats, out);
    // Hands out the start and the end offset of the stats object. They remain true for the
    // returned text because the later replacement does not change its length.
    if (stats_at != nullptr) *stats_at = StatsPlacement{stats_begin, out.size()};
    piece("formats", formats, [&](std::string& to) { write_format_registry(result.formats, to); });
    o.text("formats_revision", result.formats_revision);
    piece("diagnostics", diagnostics, [&](std::string& to) { write_compiler_diagnostics(result.diagnostics, to); });
  }
  const std::string_view text = out;
  std::string framing;
  support::Sha256Hasher hasher;
  framing += '[';
  support::append_json_string(framing, result.compiler_version);
  hasher.append(framing);
  // Hash order, not text order: diagnostics are taken before formats, as in write_revision_text.
  // Following the order in the artifact would give a revision the loader's recomputation does not
  // reproduce.
  for (const Piece* value : {&artifacts, &manifest, &source_maps, &diagnostics, &formats}) {
    hasher.append(",");
    hasher.append(text.substr(value->begin, value->end - value->begin));
  }
  framing.clear();
  framing += ',';
  // Closes the array with the last value; the comma before it is part of this piece because the
  // loop puts its commas in front.
  support::append_json_string(framing, result.formats_revision);
  framing += ']';
  hasher.append(framing);
  result.revision = hasher.finish_hex();
  // Done after hashing, and it overwrites 64 characters with 64, so nothing behind them moves.
  out.replace(revision_at, result.revision.size(), result.revision);
  return out;
}

// Checks form alone: that the text is JSON with the expected fields and types. Versions, digests
// and references between the parts are left to the loader. On failure the partly filled result is
// discarded.
std::variant<CompileResult, support::JsonFailure> read_compile_result(std::string_view text) {
  CompileResult result;
  auto read = support::read_json(text, kResult, &result);
  if (auto* failure = std::get_if<support::JsonFailure>(&read)) return std::move(*failure);
  return result;
}

// Reads the same shape that write_manifest_entries produces, with the description used for the
// manifest inside a result.
std::variant<Manifest, support::JsonFailure> read_manifest(std::string_view text) {
  Manifest manifest;
  auto read = support::read_json(text, kManifest, &manifest);
  if (auto* failure = std::get_if<support::JsonFailure>(&read)) return std::move(*failure);
  return manifest;
}

// Derives both digests, whatever the given result held in those fields. The registry is validated
// first because its digest is part of the revision's input; if that fails, no text is written. The
// result is taken by value, so the caller's copy does not receive the new digests.
std::variant<std::string, I18nError> write_sealed_compile_result(CompileResult result) {
  auto formats_revision = validate_format_registry(result.formats);
  if (auto* error = std::get_if<I18nError>(&formats_revision)) return std::move(*error);
  result.formats_revision = std::get<std::string>(std::move(formats_revision));
  return write_compile_result_with_revision(result);
}

}  // namespace zarvo::i18n
