/*
 * Writes compiled catalogs and their packages as a JSON link unit, and reads such a unit back with
 * full checking. The writer turns the Fluent trees into JSON text, and a hash over the packages
 * and catalogs in that form is the unit's revision. Reading goes in two stages: a table-driven
 * pass fills raw records and keeps the trees as JSON nodes, then a tree reader rebuilds the Fluent
 * syntax. Acceptance then writes the rebuilt data again to compare revisions, so writer and reader
 * must agree on each member and its form. Helpers derive the source layout and the catalog order.
 */
#include "i18n/compiler/link_unit.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "i18n/artifact/json_fields.hpp"
#include "i18n/artifact/loader.hpp"
#include "i18n/fluent/character_classes.hpp"
#include "i18n/fluent/parse_error.hpp"
#include "support/json_reader.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {

namespace {

using fluent::InlineExpression;
using support::append_json_string;
using support::JsonNode;
using Kind = InlineExpression::Kind;

// Shared by units that cannot be read and by trees too deep to write.
constexpr std::string_view kJsonCode = "I18N_LINK_UNIT_JSON";

// ---------------------------------------------------------------------------
// Writing. Every container opened is counted, so a tree deeper than a reader
// accepts fails here instead of giving a unit that can never be linked.

class TreeWriter {
 public:
  // `depth` is the number of containers already open around the value to be written. The text is
  // appended to the caller's string, which must outlive the writer.
  TreeWriter(std::string& out, uint32_t depth) : out_(out), depth_(depth) {}

  // Once set, the flag stays set and the text written so far may be cut short, so it must be
  // thrown away.
  bool too_deep() const { return too_deep_; }

  // The member order here is part of the hashed text, so changing it changes the revision of every
  // unit.
  void package(const PackageSpec& package) {
    open('{');
    key("name");
    append_json_string(out_, package.name);
    key(",\"source_locale");
    append_json_string(out_, package.source_locale);
    key(",\"exports");
    open('[');
    for (size_t i = 0; i < package.exports.size(); ++i) {
      if (i > 0) out_ += ',';
      append_json_string(out_, package.exports[i]);
    }
    close(']');
    close('}');
  }

  void catalog(const LinkCatalog& catalog) {
    open('{');
    key("path");
    append_json_string(out_, catalog.path);
    key(",\"package");
    append_json_string(out_, catalog.package);
    key(",\"locale");
    append_json_string(out_, catalog.locale);
    key(",\"source_digest");
    append_json_string(out_, catalog.source_digest);
    key(",\"diagnostic_layout");
    append_json_string(out_, catalog.diagnostic_layout);
    key(",\"missing_param_type");
    // The enumerator is used as an index, so the order of MissingParamType and of
    // kMissingParamLevels must stay the same.
    append_json_string(out_, kMissingParamLevels[static_cast<size_t>(catalog.missing_param_type)]);
    key(",\"parsed");
    open('{');
    key("digest");
    append_json_string(out_, catalog.parsed->digest);
    key(",\"messages");
    open('{');
    bool first = true;
    // Written in the container's own order, which therefore also decides the revision.
    for (const auto& [id, message] : catalog.parsed->messages) {
      if (!first) out_ += ',';
      first = false;
      append_json_string(out_, id);
      out_ += ':';
      // An absent value becomes a null pointer, which entry() writes as JSON null. A message may
      // consist of attributes alone.
      entry(message.id, message.value ? &*message.value : nullptr, message.attributes, message.comment);
    }
    close('}');
    key(",\"terms");
    open('{');
    first = true;
    for (const auto& [id, term] : catalog.parsed->terms) {
      if (!first) out_ += ',';
      first = false;
      append_json_string(out_, id);
      out_ += ':';
      entry(term.id, &term.value, term.attributes, term.comment);
    }
    close('}');
    close('}');
    close('}');
  }

 private:
  // With kJsonMaxDepth containers open, the next one sets the flag. The bracket is still written,
  // so callers need no check of their own after each call.
  void open(char bracket) {
    if (++depth_ > support::kJsonMaxDepth) too_deep_ = true;
    out_ += bracket;
  }
  void close(char bracket) {
    --depth_;
    out_ += bracket;
  }
  // `name` may carry the comma and quote of the member before it.
  void key(std::string_view name) {
    if (name.front() != ',') out_ += '"';
    out_ += name;
    out_ += "\":";
  }

  // Written as text, start and end: the text "name" at offset 10 becomes ["name",10,14].
  // TreeReader::slice requires that end minus start equals the byte length of the text.
  void slice(const fluent::SourceSlice& slice) {
    open('[');
    append_json_string(out_, slice.text());
    out_ += ',';
    out_ += std::to_string(slice.start());
    out_ += ',';
    out_ += std::to_string(slice.end());
    close(']');
  }

  void identifier(const fluent::SourceSlice& name) {
    open('{');
    key("name");
    slice(name);
    close('}');
  }

  // Messages and terms share this form. All four members are written even when empty, as the
  // reader demands each of them and takes null for a missing value or comment.
  void entry(const fluent::Identifier& id, const fluent::Pattern* value,
             const fluent::NodeList<fluent::Attribute>& attributes, const std::optional<fluent::Comment>& comment) {
    open('{');
    key("id");
    identifier(id.name);
    key(",\"value");
    if (value != nullptr) {
      pattern(*value);
    } else {
      out_ += "null";
    }
    key(",\"attributes");
    open('[');
    for (size_t i = 0; i < attributes.size(); ++i) {
      if (i > 0) out_ += ',';
      open('{');
      key("id");
      identifier(attributes[i].id.name);
      key(",\"value");
      pattern(attributes[i].value);
      close('}');
    }
    close(']');
    key(",\"comment");
    if (comment) {
      open('{');
      key("content");
      open('[');
      for (size_t i = 0; i < comment->content.size(); ++i) {
        if (i > 0) out_ += ',';
        slice(comment->content[i]);
      }
      close(']');
      close('}');
    } else {
      out_ += "null";
    }
    close('}');
  }

  void pattern(const fluent::Pattern& pattern) {
    // Stops the recursion once the limit is passed. The JSON is then incomplete, but write_array
    // returns an error instead of the text.
    if (too_deep_) return;
    open('{');
    key("elements");
    open('[');
    for (size_t i = 0; i < pattern.elements.size(); ++i) {
      if (i > 0) out_ += ',';
      const auto& element = pattern.elements[i];
      open('{');
      if (element.is_text) {
        out_ += "\"type\":\"TextElement\",\"value\":";
        slice(element.text);
      } else {
        out_ += "\"type\":\"Placeable\",\"expression\":";
        expression(*element.expression);
      }
      close('}');
    }
    close(']');
    close('}');
  }

  void expression(const fluent::Expression& expression) {
    if (too_deep_) return;
    // An inline expression is written without a wrapper. A select has no "type" member, and the
    // reader tells it apart by its "selector" member alone.
    if (!expression.is_select()) return inline_expression(expression.inline_expression);
    open('{');
    key("selector");
    inline_expression(expression.inline_expression);
    key(",\"variants");
    open('[');
    for (size_t i = 0; i < expression.variants.size(); ++i) {
      if (i > 0) out_ += ',';
      const auto& variant = expression.variants[i];
      open('{');
      out_ += "\"type\":\"Variant\",\"key\":";
      open('{');
      // The two kinds of key differ in the member name as well as in the tag: a number keeps its
      // text under "value", an identifier under "name".
      out_ += variant.key.is_number ? "\"type\":\"NumberLiteral\",\"value\":" : "\"type\":\"Identifier\",\"name\":";
      slice(variant.key.value);
      close('}');
      key(",\"value");
      pattern(variant.value);
      out_ += variant.is_default ? ",\"default\":true" : ",\"default\":false";
      close('}');
    }
    close(']');
    close('}');
  }

  void call_arguments(const fluent::CallArguments& arguments) {
    open('{');
    out_ += "\"type\":\"CallArguments\",\"positional\":";
    open('[');
    for (size_t i = 0; i < arguments.positional.size(); ++i) {
      if (i > 0) out_ += ',';
      inline_expression(arguments.positional[i]);
    }
    close(']');
    key(",\"named");
    open('[');
    for (size_t i = 0; i < arguments.named.size(); ++i) {
      if (i > 0) out_ += ',';
      open('{');
      out_ += "\"type\":\"NamedArgument\",\"name\":";
      identifier(arguments.named[i].name.name);
      key(",\"value");
      inline_expression(arguments.named[i].value);
      close('}');
    }
    close(']');
    close('}');
  }

  void optional_attribute(const InlineExpression& expression) {
    key(",\"attribute");
    if (expression.attribute) {
      identifier(expression.attribute->name);
    } else {
      out_ += "null";
    }
  }

  void inline_expression(const InlineExpression& expression) {
    if (too_deep_) return;
    open('{');
    switch (expression.kind) {
      case Kind::kStringLiteral:
        out_ += "\"type\":\"StringLiteral\",\"value\":";
        slice(expression.value);
        break;
      case Kind::kNumberLiteral:
        out_ += "\"type\":\"NumberLiteral\",\"value\":";
        slice(expression.value);
        break;
      case Kind::kFunctionReference:
        out_ += "\"type\":\"FunctionReference\",\"id\":";
        identifier(expression.value);
        key(",\"arguments");
        // A function reference must have its arguments node, even for an empty list, since the
        // pointer is followed without a test. A term reference may go without, and then null is
        // written.
        call_arguments(*expression.arguments);
        break;
      case Kind::kMessageReference:
        out_ += "\"type\":\"MessageReference\",\"id\":";
        identifier(expression.value);
        optional_attribute(expression);
        break;
      case Kind::kTermReference:
        out_ += "\"type\":\"TermReference\",\"id\":";
        identifier(expression.value);
        optional_attribute(expression);
        key(",\"arguments");
        if (expression.arguments != nullptr) {
          call_arguments(*expression.arguments);
        } else {
          out_ += "null";
        }
        break;
      case Kind::kVariableReference:
        out_ += "\"type\":\"VariableReference\",\"id\":";
        identifier(expression.value);
        break;
      case Kind::kPlaceable:
        out_ += "\"type\":\"Placeable\",\"expression\":";
        expression_of_placeable(expression);
        break;
    }
    close('}');
  }

  // Needed because the parameter of inline_expression is called `expression` and hides the method
  // of that name there.
  void expression_of_placeable(const InlineExpression& placeable) { expression(*placeable.expression); }

  std::string& out_;
  uint32_t depth_;
  bool too_deep_ = false;
};

// `depth` counts the containers around the array, and the array's own bracket, written by hand,
// adds one. With depth 1 the items start at depth 2, so the first object of an item is the third
// level. The flag is tested after each item, so one that is too deep ends the work and the text is
// dropped.
std::variant<std::string, I18nError> write_array(const auto& items, uint32_t depth, auto write_item) {
  std::string out = "[";
  TreeWriter writer(out, depth + 1);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    write_item(writer, items[i]);
    if (writer.too_deep()) return make_i18n_error(kJsonCode, "recursion limit exceeded");
  }
  out += ']';
  return out;
}

struct WrittenParts {
  std::string packages;
  std::string catalogs;
};

// Depth 1 fits both uses of the parts: they stand in the unit's outer object when written out, and
// in one outer array when hashed.
std::variant<WrittenParts, I18nError> write_parts(const std::vector<PackageSpec>& packages,
                                                 const std::vector<LinkCatalog>& catalogs) {
  WrittenParts parts;
  auto written_packages = write_array(packages, 1, [](TreeWriter& w, const PackageSpec& p) { w.package(p); });
  if (auto* error = std::get_if<I18nError>(&written_packages)) return std::move(*error);
  auto written_catalogs = write_array(catalogs, 1, [](TreeWriter& w, const LinkCatalog& c) { w.catalog(c); });
  if (auto* error = std::get_if<I18nError>(&written_catalogs)) return std::move(*error);
  parts.packages = std::move(std::get<std::string>(written_packages));
  parts.catalogs = std::move(std::get<std::string>(written_catalogs));
  return parts;
}

// Hashes the text ["version",packages,catalogs] with the version of the running compiler, not the
// one stored in a unit. The schema version is not part of it.
std::string revision_of(const WrittenParts& parts) {
  std::string input = "[\"";
  input += kCompilerVersion;
  input += "\",";
  input += parts.packages;
  input += ',';
  input += parts.catalogs;
  input += ']';
  return support::sha256_hex(input);
}

// ---------------------------------------------------------------------------
// Reading: the records through the strict reader, the trees kept as read
// and then taken apart here.

using namespace json_fields;

// The trees stay as JSON nodes at this stage, keyed by entry id, until read_trees takes them
// apart.
struct RawParsed {
  std::string digest;
  std::map<std::string, JsonNode, std::less<>> messages;
  std::map<std::string, JsonNode, std::less<>> terms;
};

// Holds the members of a LinkCatalog as read, with the trees still raw. accept_link_unit moves
// them over one by one, so a new member has to be added there, in the field table and in the
// writer.
struct RawCatalog {
  std::string path;
  std::string package;
  std::string locale;
  std::string source_digest;
  std::string diagnostic_layout;
  MissingParamType missing_param_type = MissingParamType::kWarning;
  RawParsed parsed;
};

struct RawUnit {
  uint32_t schema_version = 0;
  std::string compiler_version;
  std::string revision;
  std::vector<PackageSpec> packages;
  std::vector<RawCatalog> catalogs;
};

// Describes a value that is kept as a tree instead of being decoded into a record.
JsonValueDescription node_description() {
  JsonValueDescription d;
  d.kind = JsonKind::kNode;
  return d;
}

// Objects in one file are initialised from top to bottom, and each description here is built from
// the ones above it, so the order of these definitions matters.
const JsonValueDescription kNode = node_description();
const JsonValueDescription kNodes = map_of<std::map<std::string, JsonNode, std::less<>>>(kNode);

const JsonFieldDescription kParsedFields[] = {
    {"digest", &kText, kReq, member_of<RawParsed, &RawParsed::digest>},
    {"messages", &kNodes, kReq, member_of<RawParsed, &RawParsed::messages>},
    {"terms", &kNodes, kReq, member_of<RawParsed, &RawParsed::terms>},
};
const JsonValueDescription kParsed = record("ParsedCatalog", kParsedFields, true);

using RC = RawCatalog;
const JsonFieldDescription kLinkCatalogFields[] = {
    {"path", &kText, kReq, member_of<RC, &RC::path>},
    {"package", &kText, kReq, member_of<RC, &RC::package>},
    {"locale", &kText, kReq, member_of<RC, &RC::locale>},
    {"source_digest", &kText, kReq, member_of<RC, &RC::source_digest>},
    {"diagnostic_layout", &kText, kReq, member_of<RC, &RC::diagnostic_layout>},
    {"missing_param_type", &missing_param_type_description(), kReq, member_of<RC, &RC::missing_param_type>},
    {"parsed", &kParsed, kReq, member_of<RC, &RC::parsed>},
};
const JsonValueDescription kLinkCatalog = record("LinkCatalog", kLinkCatalogFields, false);
const JsonValueDescription kLinkCatalogs = sequence_of<std::vector<RC>>(kLinkCatalog);

using RU = RawUnit;
const JsonFieldDescription kLinkUnitRecordFields[] = {
    {"schema_version", &kU32, kReq, member_of<RU, &RU::schema_version>},
    {"compiler_version", &kText, kReq, member_of<RU, &RU::compiler_version>},
    {"revision", &kText, kReq, member_of<RU, &RU::revision>},
    {"packages", &package_specs_description(), kReq, member_of<RU, &RU::packages>},
    {"catalogs", &kLinkCatalogs, kReq, member_of<RU, &RU::catalogs>},
};
const JsonValueDescription kLinkUnitRecord = record("LinkUnit", kLinkUnitRecordFields, false);

// Names what was found for an "invalid type" message. Scalars show their value, while arrays and
// objects show only their kind. A string goes through the JSON writer, so quotes and control
// characters in it are escaped.
std::string describe_found(const JsonNode& node) {
  switch (node.type) {
    case JsonNode::Type::kNull: return "null";
    case JsonNode::Type::kBool: return node.boolean ? "boolean `true`" : "boolean `false`";
    case JsonNode::Type::kNumber: return "number `" + node.text + "`";
    case JsonNode::Type::kString: {
      std::string out = "string ";
      append_json_string(out, node.text);
      return out;
    }
    case JsonNode::Type::kArray: return "sequence";
    case JsonNode::Type::kObject: return "map";
  }
  return "value";
}

// Used where the JSON has the right shape but its content does not form valid Fluent, such as a
// select with two defaults.
constexpr std::string_view kSyntax = "invalid compiled Fluent syntax";
// Used where a text and its two offsets do not fit together.
constexpr std::string_view kRange = "invalid compiled Fluent source range";

// Turns the trees of one catalog into Fluent syntax, accepting only what
// the Fluent parser could have produced. The first failure is kept with the
// offset of the value it is about.
class TreeReader {
 public:
  // The texts of all slices read are added to `store`, so it has to live as long as the trees.
  // read_trees passes the store inside the catalog that owns them.
  explicit TreeReader(fluent::SourceStore& store) : store_(store) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  size_t offset() const { return offset_; }

  std::optional<fluent::Message> message(const JsonNode& node) {
    // Filled by object() in the order of the key list, so f[0] is the id, f[1] the value, f[2] the
    // attributes and f[3] the comment.
    const JsonNode* f[4];
    if (!object(node, {"id", "value", "attributes", "comment"}, {true, true, true, true}, f)) return std::nullopt;
    fluent::Message message;
    if (!identifier(*f[0], message.id.name)) return std::nullopt;
    if (f[1]->type != JsonNode::Type::kNull) {
      message.value.emplace();
      if (!pattern(*f[1], 0, *message.value)) return std::nullopt;
    }
    if (!attributes(*f[2], message.attributes) || !comment(*f[3], message.comment)) return std::nullopt;
    // A message needs a value or at least one attribute. The comma records the failure first and
    // then returns the empty result.
    if (!message.value && message.attributes.empty()) return fail(node, kSyntax), std::nullopt;
    return message;
  }

  std::optional<fluent::Term> term(const JsonNode& node) {
    const JsonNode* f[4];
    if (!object(node, {"id", "value", "attributes", "comment"}, {true, true, true, true}, f)) return std::nullopt;
    fluent::Term term;
    // Unlike a message, a term must have a value: a null there reaches pattern(), which rejects it
    // as not being an object.
    if (!identifier(*f[0], term.id.name) || !pattern(*f[1], 0, term.value) || !attributes(*f[2], term.attributes) ||
        !comment(*f[3], term.comment)) {
      return std::nullopt;
    }
    return term;
  }

 private:
  // Returns false, so that a caller can record a failure and leave in one statement. Later calls
  // change nothing, and an empty message text would count as no failure.
  bool fail(const JsonNode& node, std::string_view message) {
    if (error_.empty()) {
      error_ = message;
      offset_ = node.end;
    }
    return false;
  }

  // `node` must be an object whose keys are among `keys`, each at most
  // once, the required ones present; `found` receives the members (nullptr
  // when absent).
  bool object(const JsonNode& node, std::initializer_list<std::string_view> keys,
              std::initializer_list<bool> required, const JsonNode** found) {
    // `keys`, `required` and `found` go together by position, so `found` needs at least as many
    // places as there are keys, and `required` must not be longer than `keys`.
    if (node.type != JsonNode::Type::kObject) {
      return fail(node, "invalid type: " + describe_found(node) + ", expected a Fluent syntax node");
    }
    const std::vector<std::string_view> names(keys);
    // Cleared first, since callers pass arrays without initial values, and a null pointer is how
    // both a duplicate and a missing member are recognised.
    std::fill(found, found + names.size(), nullptr);
    for (size_t m = 0; m < node.keys.size(); ++m) {
      auto at = std::find(names.begin(), names.end(), node.keys[m]);
      if (at == names.end()) {
        return fail(node.items[m], "unknown field `" + node.keys[m] + "`, expected " + support::expected_list(names));
      }
      const size_t i = static_cast<size_t>(at - names.begin());
      if (found[i] != nullptr) return fail(node.items[m], "duplicate field `" + node.keys[m] + "`");
      found[i] = &node.items[m];
    }
    size_t i = 0;
    // Runs after all members were looked at, so an unknown or duplicate field is reported before a
    // missing one.
    for (bool needed : required) {
      if (needed && found[i] == nullptr) return fail(node, "missing field `" + std::string(names[i]) + "`");
      ++i;
    }
    return true;
  }

  // The "type" tag of a node object, or nullptr after a failure.
  const std::string* tag(const JsonNode& node) {
    if (node.type != JsonNode::Type::kObject) {
      fail(node, "invalid type: " + describe_found(node) + ", expected a Fluent syntax node");
      return nullptr;
    }
    // Takes the first "type" member. A second one is caught afterwards by object(), which the
    // callers run on the same node for each tag they know.
    for (size_t m = 0; m < node.keys.size(); ++m) {
      if (node.keys[m] != "type") continue;
      if (node.items[m].type != JsonNode::Type::kString) {
        fail(node.items[m], "invalid type: " + describe_found(node.items[m]) + ", expected a string");
        return nullptr;
      }
      return &node.items[m].text;
    }
    fail(node, "missing field `type`");
    return nullptr;
  }

  bool unknown_tag(const JsonNode& node, const std::string& tag, std::vector<std::string_view> expected) {
    return fail(node, "unknown variant `" + tag + "`, expected " + support::expected_list(expected));
  }

  // The whole number text must be used up, so 12 is accepted while 12.0 and 1e3 are not. A
  // negative number or one beyond 32 bits fails in from_chars.
  static bool parse_offset(const JsonNode& node, uint32_t& value) {
    if (node.type != JsonNode::Type::kNumber) return false;
    const std::string& raw = node.text;
    auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    return ec == std::errc() && end == raw.data() + raw.size();
  }

  bool slice(const JsonNode& node, fluent::SourceSlice& out) {
    uint32_t start = 0;
    uint32_t end = 0;
    // The order of the tests matters. The count of items is checked before they are indexed, and
    // end < start before the subtraction, which would wrap for unsigned values. ["name",10,14]
    // passes because 14 - 10 is the length 4, while ["name",10,13] fails.
    if (node.type != JsonNode::Type::kArray || node.items.size() != 3 ||
        node.items[0].type != JsonNode::Type::kString || !parse_offset(node.items[1], start) ||
        !parse_offset(node.items[2], end) || end < start || end - start != node.items[0].text.size() ||
        !fluent::fits_slice_offsets(node.items[0].text.size(), start)) {
      return fail(node, kRange);
    }
    out = fluent::SourceStore::whole(store_.add(node.items[0].text, start));
    return true;
  }

  // Checks first that the slice is sound and then that its text has the form its place in the tree
  // calls for.
  bool name(const JsonNode& node, fluent::SourceSlice& out, bool (*form)(std::string_view)) {
    if (!slice(node, out)) return false;
    return form(out.text()) || fail(node, kSyntax);
  }

  // The form can be replaced because the name of a function follows its own rule, is_callee.
  bool identifier(const JsonNode& node, fluent::SourceSlice& out, bool (*form)(std::string_view) = fluent::is_identifier) {
    const JsonNode* f[1];
    return object(node, {"name"}, {true}, f) && name(*f[0], out, form);
  }

  // Null is a valid answer and leaves `out` empty. Otherwise the identifier is created first and
  // filled in place.
  bool optional_identifier(const JsonNode& node, std::optional<fluent::Identifier>& out) {
    if (node.type == JsonNode::Type::kNull) return true;
    out.emplace();
    return identifier(node, out->name);
  }

  bool attributes(const JsonNode& node, fluent::NodeList<fluent::Attribute>& out) {
    if (node.type != JsonNode::Type::kArray) {
      return fail(node, "invalid type: " + describe_found(node) + ", expected a sequence");
    }
    for (const auto& item : node.items) {
      const JsonNode* f[2];
      fluent::Attribute attribute;
      // Nesting starts again at 0 for the pattern of an attribute, as it does for the value of a
      // message or term.
      if (!object(item, {"id", "value"}, {true, true}, f) || !identifier(*f[0], attribute.id.name) ||
          !pattern(*f[1], 0, attribute.value)) {
        return false;
      }
      out.push_back(std::move(attribute));
    }
    return true;
  }

  bool comment(const JsonNode& node, std::optional<fluent::Comment>& out) {
    if (node.type == JsonNode::Type::kNull) return true;
    const JsonNode* f[1];
    if (!object(node, {"content"}, {true}, f)) return false;
    out.emplace();
    const JsonNode& content = *f[0];
    // Two forms are accepted: one slice directly, as in ["text",0,4], or an array of slices. A
    // string as the first item marks the single slice. An empty array gives a comment without
    // lines. The writer uses only the array of slices.
    if (content.type == JsonNode::Type::kArray && !content.items.empty() &&
        content.items[0].type == JsonNode::Type::kString) {
      return slice(content, out->content.emplace_back());
    }
    if (content.type != JsonNode::Type::kArray) return fail(content, kRange);
    for (const auto& line : content.items) {
      if (!slice(line, out->content.emplace_back())) return false;
    }
    return true;
  }

  // `depth` is the number of placeables and argument lists open around this pattern. It bounds the
  // recursion here and in the methods called from here.
  bool pattern(const JsonNode& node, uint32_t depth, fluent::Pattern& out) {
    const JsonNode* f[1];
    if (!object(node, {"elements"}, {true}, f)) return false;
    const JsonNode& elements = *f[0];
    if (elements.type != JsonNode::Type::kArray) {
      return fail(elements, "invalid type: " + describe_found(elements) + ", expected a sequence");
    }
    if (elements.items.empty()) return fail(node, kSyntax);
    // True when the element before was text that ended in a newline. The check of a text element
    // needs this and whether it is the last element, so each element has to be read in order.
    bool line_head = false;
    for (size_t i = 0; i < elements.items.size(); ++i) {
      const JsonNode& item = elements.items[i];
      const std::string* type = tag(item);
      if (type == nullptr) return false;
      fluent::PatternElement element;
      if (*type == "TextElement") {
        const JsonNode* g[2];
        if (!object(item, {"type", "value"}, {true, true}, g) || !slice(*g[1], element.text)) return false;
        const std::string_view text = element.text.text();
        if (!fluent::is_text_element(text, line_head, i + 1 == elements.items.size())) return fail(*g[1], kSyntax);
        line_head = text.back() == '\n';
      } else if (*type == "Placeable") {
        const JsonNode* g[2];
        if (!object(item, {"type", "expression"}, {true, true}, g)) return false;
        // Tested before going deeper. A placeable met at depth kMaxNesting - 1 is read with its
        // content at kMaxNesting, and one more placeable inside it is refused.
        if (depth >= fluent::kMaxNesting) return fail(item, kSyntax);
        element.is_text = false;
        element.expression = fluent::make_node<fluent::Expression>();
        if (!expression(*g[1], depth + 1, *element.expression)) return false;
        line_head = false;
      } else {
        return unknown_tag(item, *type, {"TextElement", "Placeable"});
      }
      out.elements.push_back(std::move(element));
    }
    return true;
  }

  // A node that is not an object goes to inline_expression too, where tag() reports the wrong
  // type.
  bool expression(const JsonNode& node, uint32_t depth, fluent::Expression& out) {
    bool select = false;
    if (node.type == JsonNode::Type::kObject) {
      select = std::find(node.keys.begin(), node.keys.end(), "selector") != node.keys.end();
    }
    if (!select) return inline_expression(node, depth, out.inline_expression);
    const JsonNode* f[2];
    if (!object(node, {"selector", "variants"}, {true, true}, f) ||
        !inline_expression(*f[0], depth, out.inline_expression)) {
      return false;
    }
    const JsonNode& variants = *f[1];
    if (variants.type != JsonNode::Type::kArray) {
      return fail(variants, "invalid type: " + describe_found(variants) + ", expected a sequence");
    }
    size_t defaults = 0;
    for (const auto& item : variants.items) {
      const JsonNode* g[4];
      if (!object(item, {"type", "key", "value", "default"}, {true, true, true, true}, g)) return false;
      if (g[0]->type != JsonNode::Type::kString || g[0]->text != "Variant") return fail(*g[0], kSyntax);
      if (g[3]->type != JsonNode::Type::kBool) {
        return fail(*g[3], "invalid type: " + describe_found(*g[3]) + ", expected a boolean");
      }
      fluent::Variant variant;
      variant.is_default = g[3]->boolean;
      // Counted over all variants and tested after the loop, as exactly one of them must be the
      // default.
      defaults += variant.is_default ? 1 : 0;
      const std::string* key_type = tag(*g[1]);
      if (key_type == nullptr) return false;
      const JsonNode* k[2];
      if (*key_type == "Identifier") {
        if (!object(*g[1], {"type", "name"}, {true, true}, k) || !name(*k[1], variant.key.value, fluent::is_identifier)) {
          return false;
        }
      } else if (*key_type == "NumberLiteral") {
        variant.key.is_number = true;
        if (!object(*g[1], {"type", "value"}, {true, true}, k) ||
            !name(*k[1], variant.key.value, fluent::is_number_literal)) {
          return false;
        }
      } else {
        return unknown_tag(*g[1], *key_type, {"Identifier", "NumberLiteral"});
      }
      // Variants keep the depth of the select, since the placeable around the select has already
      // been counted.
      if (!pattern(*g[2], depth, variant.value)) return false;
      out.variants.push_back(std::move(variant));
    }
    // The failure points at the whole variant list, because neither a missing default nor a second
    // one is tied to a single item here.
    if (out.variants.empty() || defaults != 1) return fail(variants, kSyntax);
    return true;
  }

  bool call_arguments(const JsonNode& node, uint32_t depth, fluent::NodePtr<fluent::CallArguments>& out) {
    // An argument list counts as one level of nesting, like a placeable, so calls inside calls are
    // bounded by the same limit.
    if (depth >= fluent::kMaxNesting) return fail(node, kSyntax);
    const JsonNode* f[3];
    if (!object(node, {"type", "positional", "named"}, {true, true, true}, f)) return false;
    if (f[0]->type != JsonNode::Type::kString || f[0]->text != "CallArguments") return fail(*f[0], kSyntax);
    if (f[1]->type != JsonNode::Type::kArray || f[2]->type != JsonNode::Type::kArray) {
      // When both lists have the wrong type, the positional one is reported.
      const JsonNode& wrong = f[1]->type != JsonNode::Type::kArray ? *f[1] : *f[2];
      return fail(wrong, "invalid type: " + describe_found(wrong) + ", expected a sequence");
    }
    out = fluent::make_node<fluent::CallArguments>();
    for (const auto& item : f[1]->items) {
      if (!inline_expression(item, depth + 1, out->positional.emplace_back())) return false;
    }
    std::set<std::string_view> names;
    for (const auto& item : f[2]->items) {
      const JsonNode* g[3];
      if (!object(item, {"type", "name", "value"}, {true, true, true}, g)) return false;
      if (g[0]->type != JsonNode::Type::kString || g[0]->text != "NamedArgument") return fail(*g[0], kSyntax);
      auto& argument = out->named.emplace_back();
      if (!identifier(*g[1], argument.name.name) || !inline_expression(*g[2], depth + 1, argument.value)) return false;
      // insert() returns false in its second part for a name seen before, so a call that gives the
      // same named argument twice is refused at the second name.
      if (!names.insert(argument.name.name.text()).second) return fail(*g[1], kSyntax);
    }
    return true;
  }

  bool inline_expression(const JsonNode& node, uint32_t depth, InlineExpression& out) {
    const std::string* type = tag(node);
    if (type == nullptr) return false;
    // Four places are enough for the widest node, a term reference. Each branch uses only as many
    // as it names keys.
    const JsonNode* f[4];
    if (*type == "StringLiteral" || *type == "NumberLiteral") {
      const bool string = *type == "StringLiteral";
      out.kind = string ? Kind::kStringLiteral : Kind::kNumberLiteral;
      return object(node, {"type", "value"}, {true, true}, f) &&
             name(*f[1], out.value, string ? fluent::is_string_literal_body : fluent::is_number_literal);
    }
    if (*type == "VariableReference") {
      out.kind = Kind::kVariableReference;
      return object(node, {"type", "id"}, {true, true}, f) && identifier(*f[1], out.value);
    }
    if (*type == "MessageReference") {
      out.kind = Kind::kMessageReference;
      return object(node, {"type", "id", "attribute"}, {true, true, true}, f) && identifier(*f[1], out.value) &&
             optional_identifier(*f[2], out.attribute);
    }
    if (*type == "TermReference") {
      out.kind = Kind::kTermReference;
      if (!object(node, {"type", "id", "attribute", "arguments"}, {true, true, true, true}, f) ||
          !identifier(*f[1], out.value) || !optional_identifier(*f[2], out.attribute)) {
        return false;
      }
      // Null means the term was referenced without an argument list, and `out.arguments` then
      // stays empty. A function reference has no such case.
      return f[3]->type == JsonNode::Type::kNull || call_arguments(*f[3], depth, out.arguments);
    }
    if (*type == "FunctionReference") {
      out.kind = Kind::kFunctionReference;
      return object(node, {"type", "id", "arguments"}, {true, true, true}, f) &&
             identifier(*f[1], out.value, fluent::is_callee) && call_arguments(*f[2], depth, out.arguments);
    }
    if (*type == "Placeable") {
      out.kind = Kind::kPlaceable;
      if (!object(node, {"type", "expression"}, {true, true}, f)) return false;
      // A placeable directly inside another one uses up nesting just as one in a pattern does.
      if (depth >= fluent::kMaxNesting) return fail(node, kSyntax);
      out.expression = fluent::make_node<fluent::Expression>();
      return expression(*f[1], depth + 1, *out.expression);
    }
    return unknown_tag(node, *type,
                       {"StringLiteral", "NumberLiteral", "FunctionReference", "MessageReference", "TermReference",
                        "VariableReference", "Placeable"});
  }

  fluent::SourceStore& store_;
  std::string error_;
  size_t offset_ = 0;
};

// Gives failures of the table-driven pass and of the tree reader the same wording and error code,
// with line and column.
I18nError link_unit_read_error(const support::JsonFailure& failure) {
  return make_i18n_error(kJsonCode, "invalid compiled link unit: " + failure.description + " at line " +
                                        std::to_string(failure.line) + " column " + std::to_string(failure.column));
}

// The checked catalog of one link catalog's trees.
std::variant<std::shared_ptr<const CheckedCatalog>, I18nError> read_trees(std::string_view text, RawParsed& raw) {
  // Filled in place and handed out as const only when complete. The reader below writes into its
  // source store, which keeps the slice texts together with the trees that use them.
  auto checked = std::make_shared<CheckedCatalog>();
  checked->digest = std::move(raw.digest);
  TreeReader reader(checked->sources);
  for (auto& [id, node] : raw.messages) {
    auto message = reader.message(node);
    // Leaves the loop without an error of its own. The reader remembers the failure, which also
    // stops the loop over the terms and is reported after it.
    if (!message) break;
    checked->messages.emplace(id, std::move(*message));
  }
  for (auto& [id, node] : raw.terms) {
    if (reader.failed()) break;
    auto term = reader.term(node);
    if (!term) break;
    checked->terms.emplace(id, std::move(*term));
  }
  // The offset counts from the start of the JSON the nodes were read from, so `text` must be that
  // same JSON for line and column to be right.
  if (reader.failed()) return link_unit_read_error(support::json_failure_at(text, reader.offset(), reader.error()));
  // Runs after both loops, when all entries are in place.
  index_attributes(*checked);
  return std::shared_ptr<const CheckedCatalog>(std::move(checked));
}

// Checks what the tree reader cannot see from a single node: that both digests agree, that each
// entry is stored under its own id, and that its text passes the bidi check. The ids are compared
// first, so the later messages can rely on the map key.
std::optional<I18nError> check_link_catalog(const LinkCatalog& catalog) {
  const std::string path = quoted(catalog.path);
  if (catalog.source_digest != catalog.parsed->digest) {
    return make_i18n_error("I18N_LINK_UNIT_SOURCE_DIGEST", "link catalog " + path + " has inconsistent source digests");
  }
  for (const auto& [id, message] : catalog.parsed->messages) {
    if (message.id.name.text() != id) {
      return make_i18n_error("I18N_LINK_UNIT_MESSAGE_ID", "link catalog " + path + " has inconsistent message metadata");
    }
  }
  for (const auto& [id, term] : catalog.parsed->terms) {
    if (term.id.name.text() != id) {
      return make_i18n_error("I18N_LINK_UNIT_TERM_ID", "link catalog " + path + " has inconsistent term metadata");
    }
  }
  // The unit carries a layout in place of the Fluent source. It has the same byte length and line
  // breaks, so offsets still lead to the right line.
  CatalogSpec spec = make_catalog_spec(catalog.path, catalog.diagnostic_layout);
  spec.package = catalog.package;
  spec.locale = catalog.locale;
  spec.definition_index = index_catalog_entries(*catalog.parsed);
  auto check_entry = [&](const auto& entry, const fluent::Pattern* value, const std::string& id) {
    if (value != nullptr) {
      if (auto error = check_compiled_text_bidi(*value, spec, id)) return error;
    }
    for (const auto& attribute : entry.attributes) {
      if (auto error = check_compiled_text_bidi(attribute.value, spec, id)) return error;
    }
    // The type is spelled out because a lambda must return the same type everywhere, and nullopt
    // has a type of its own.
    return std::optional<I18nError>();
  };
  for (const auto& [id, message] : catalog.parsed->messages) {
    if (auto error = check_entry(message, message.value ? &*message.value : nullptr, id)) return error;
  }
  for (const auto& [id, term] : catalog.parsed->terms) {
    // The dash keeps a term apart from a message of the same name in the error.
    if (auto error = check_entry(term, &term.value, "-" + id)) return error;
  }
  return std::nullopt;
}

}  // namespace

// Keeps the shape of the source without its text. Line breaks stay, other ASCII becomes a space,
// and each longer character becomes a fixed one of the same UTF-8 length. So "ab\nc" gives two
// spaces, a newline and a space, and byte offsets, lines and columns stay the same for valid
// UTF-8.
std::string diagnostic_layout(std::string_view source) {
  std::string layout;
  layout.reserve(source.size());
  size_t i = 0;
  while (i < source.size()) {
    const auto lead = static_cast<unsigned char>(source[i]);
    if (lead < 0x80) {
      layout += (lead == '\n' || lead == '\r') ? static_cast<char>(lead) : ' ';
      ++i;
    } else if (lead >= 0xF0) {
      layout += "\xF0\x90\x80\x80";
      i += 4;
    } else if (lead >= 0xE0) {
      layout += "\xE2\x82\xAC";
      i += 3;
    } else {
      layout += "\xC3\xA9";
      i += 2;
    }
  }
  // Without this, a source that ends in the first byte of a three-byte character would give a
  // layout two bytes too long.
  layout.resize(source.size(), ' ');  // a cut last character (never in valid UTF-8)
  return layout;
}

// Returns positions in the input rather than sorted catalogs: the identities "b", "a" give 1, 0.
// The identity texts are built once up front instead of in each comparison, and catalogs with
// equal identities keep their input order.
std::vector<size_t> link_catalog_order(const std::vector<CatalogSpec>& catalogs) {
  std::vector<std::string> keys;
  keys.reserve(catalogs.size());
  for (const auto& catalog : catalogs) keys.push_back(catalog_identity_text(catalog));
  std::vector<size_t> order(catalogs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  return order;
}

LinkCatalog make_link_catalog(const CatalogSpec& catalog, std::shared_ptr<const CheckedCatalog> checked) {
  LinkCatalog link;
  link.path = catalog.path;
  link.package = catalog.package;
  link.locale = catalog.locale;
  // The digest is read here, before `checked` is moved into the link catalog below. Taking it from
  // the tree's own digest is what makes the later comparison of the two hold.
  link.source_digest = checked->digest;
  link.diagnostic_layout = diagnostic_layout(catalog.source);
  link.missing_param_type = catalog.missing_param_type;
  link.parsed = std::move(checked);
  return link;
}

// The result depends on the order of both lists, so equal content in another order gives another
// revision.
std::variant<std::string, I18nError> link_unit_revision(const std::vector<PackageSpec>& packages,
                                                        const std::vector<LinkCatalog>& catalogs) {
  auto parts = write_parts(packages, catalogs);
  if (auto* error = std::get_if<I18nError>(&parts)) return std::move(*error);
  return revision_of(std::get<WrittenParts>(parts));
}

// Writes the stored revision and compiler version as they are. For the unit to be accepted later,
// the revision must come from link_unit_revision over the same packages and catalogs.
std::variant<std::string, I18nError> write_link_unit(const LinkUnit& unit) {
  auto written = write_parts(unit.packages, unit.catalogs);
  if (auto* error = std::get_if<I18nError>(&written)) return std::move(*error);
  const auto& parts = std::get<WrittenParts>(written);
  std::string out = "{\"schema_version\":" + std::to_string(unit.schema_version) + ",\"compiler_version\":";
  append_json_string(out, unit.compiler_version);
  out += ",\"revision\":";
  append_json_string(out, unit.revision);
  out += ",\"packages\":";
  out += parts.packages;
  out += ",\"catalogs\":";
  out += parts.catalogs;
  out += '}';
  return out;
}

// Goes from form to meaning: JSON structure, syntax trees, schema, compiler, revision, and last
// the checks of each catalog. The first failure is returned, so a malformed tree is reported even
// when the schema version is wrong too.
std::variant<LinkUnit, I18nError> accept_link_unit(std::string_view artifact_json) {
  RawUnit raw;
  auto read = support::read_json(artifact_json, kLinkUnitRecord, &raw);
  if (auto* failure = std::get_if<support::JsonFailure>(&read)) return link_unit_read_error(*failure);
  LinkUnit unit;
  unit.schema_version = raw.schema_version;
  unit.compiler_version = std::move(raw.compiler_version);
  unit.revision = std::move(raw.revision);
  unit.packages = std::move(raw.packages);
  for (auto& catalog : raw.catalogs) {
    // Gets the whole JSON text as well, to turn a failure's offset into line and column. It also
    // moves the digest out of the raw record.
    auto trees = read_trees(artifact_json, catalog.parsed);
    if (auto* error = std::get_if<I18nError>(&trees)) return std::move(*error);
    LinkCatalog& link = unit.catalogs.emplace_back();
    link.path = std::move(catalog.path);
    link.package = std::move(catalog.package);
    link.locale = std::move(catalog.locale);
    link.source_digest = std::move(catalog.source_digest);
    link.diagnostic_layout = std::move(catalog.diagnostic_layout);
    link.missing_param_type = catalog.missing_param_type;
    link.parsed = std::move(std::get<std::shared_ptr<const CheckedCatalog>>(trees));
  }
  if (unit.schema_version != kSchemaVersion) {
    return make_i18n_error("I18N_LINK_UNIT_SCHEMA", "expected link-unit schema " + std::to_string(kSchemaVersion) +
                                                        ", got " + std::to_string(unit.schema_version));
  }
  // Has to come before the revision check, which hashes the running compiler's version. A unit
  // from another compiler would otherwise be reported as having changed contents.
  if (unit.compiler_version != kCompilerVersion) {
    return make_i18n_error("I18N_LINK_UNIT_COMPILER", "link unit uses compiler " + quoted(unit.compiler_version) +
                                                          ", expected " + quoted(kCompilerVersion));
  }
  // Recomputed by writing the rebuilt trees again, so spacing and member order in the JSON that
  // was read make no difference, while a changed text or offset does.
  auto revision = link_unit_revision(unit.packages, unit.catalogs);
  if (auto* error = std::get_if<I18nError>(&revision)) return std::move(*error);
  if (std::get<std::string>(revision) != unit.revision) {
    return make_i18n_error("I18N_LINK_UNIT_REVISION", "link-unit semantic revision does not match its contents");
  }
  // Runs only on contents that match their revision.
  for (const auto& catalog : unit.catalogs) {
    if (auto error = check_link_catalog(catalog)) return std::move(*error);
  }
  return unit;
}

}  // namespace zarvo::i18n
