// Properties of the parser over generated resources: they parse cleanly,
// print back to the same text, every slice equals the source at its
// offsets, the marks before identifier and literal slices stand where
// diagnostics look for them, and corrupting one entry yields exactly one
// Junk and leaves the other entries alone.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "i18n/fluent/parser.hpp"
#include "tree_dump.hpp"

namespace {

using namespace zarvo::i18n::fluent;

// --- a test-only printer in the layout the generator writes --------------

void print_pattern(std::string& out, const Pattern& pattern, int indent);

// Prints one expression as the generator writes it. Kinds that cannot carry an attribute or
// arguments return inside the switch; references break out of it and get both appended below. The
// indent is only handed on, since nothing here starts a new line.
void print_inline(std::string& out, const InlineExpression& e, int indent) {
  using K = InlineExpression::Kind;
  switch (e.kind) {
    case K::kStringLiteral: out += "\"" + std::string(e.value.text()) + "\""; return;
    case K::kNumberLiteral: out += e.value.text(); return;
    case K::kVariableReference: out += "$" + std::string(e.value.text()); return;
    case K::kMessageReference: out += e.value.text(); break;
    case K::kTermReference: out += "-" + std::string(e.value.text()); break;
    case K::kFunctionReference: out += e.value.text(); break;
    case K::kPlaceable: {
      out += "{ ";
      // Only the inner inline expression is printed. That is enough for the generator, which never
      // puts a select inside a nested placeable; a select there would lose its variants.
      print_inline(out, e.expression->inline_expression, indent);
      out += " }";
      return;
    }
  }
  if (e.attribute) out += "." + std::string(e.attribute->name.text());
  if (e.arguments) {
    out += '(';
    // Shared by both loops, so the comma between the last positional and the first named argument
    // comes out too, as in NUMBER(7, profile: $a). Positional arguments are printed first, the
    // order in which the generator writes them.
    bool first = true;
    for (const auto& a : e.arguments->positional) {
      if (!first) out += ", ";
      first = false;
      print_inline(out, a, indent);
    }
    for (const auto& a : e.arguments->named) {
      if (!first) out += ", ";
      first = false;
      out += std::string(a.name.name.text()) + ": ";
      print_inline(out, a.value, indent);
    }
    out += ')';
  }
}

// Puts back the indentation that is not part of the parsed text. After a text ending in a line
// break, the next element gets the indent first, be it text or a placeable.
void print_pattern(std::string& out, const Pattern& pattern, int indent) {
  bool line_start = false;
  for (const auto& element : pattern.elements) {
    // A text that is only a line break is a blank line, and the generator writes no spaces on
    // those; indenting it would break the comparison with the source.
    const bool blank_line = element.is_text && (element.text.text() == "\n" || element.text.text() == "\r\n");
    if (line_start && !blank_line) out.append(static_cast<size_t>(indent), ' ');
    if (element.is_text) {
      out += element.text.text();
      line_start = !element.text.text().empty() && element.text.text().back() == '\n';
      continue;
    }
    line_start = false;
    const Expression& e = *element.expression;
    out += "{ ";
    print_inline(out, e.inline_expression, indent);
    if (e.is_select()) {
      out += " ->\n";
      for (const auto& v : e.variants) {
        // Three spaces and then "*[" or " [" put the brackets of all variants in one column. With
        // an indent of 4 the bracket follows eight characters, and the variant's own further lines
        // are indented by 12.
        out.append(static_cast<size_t>(indent + 3), ' ');
        out += v.is_default ? "*[" : " [";
        out += std::string(v.key.value.text()) + "] ";
        print_pattern(out, v.value, indent + 8);
        out += '\n';
      }
      out.append(static_cast<size_t>(indent), ' ');
      out += '}';
    } else {
      out += " }";
    }
  }
}

// Prints entries in order, each with its attached comment directly above it. Junk matches none of
// the branches and leaves no text, so only a resource that parsed without errors can come back
// whole.
std::string print_resource(const Resource& resource) {
  std::string out;
  auto comment = [&](const std::optional<Comment>& c) {
    // An empty comment line is a bare "#", since a space after it would not be in the source.
    if (c) for (const auto& line : c->content) out += line.empty() ? "#\n" : "# " + std::string(line.text()) + "\n";
  };
  auto attributes = [&](const NodeList<Attribute>& list) {
    for (const auto& a : list) {
      out += "    ." + std::string(a.id.name.text()) + " = ";
      print_pattern(out, a.value, 8);
      out += '\n';
    }
  };
  for (const auto& entry : resource.entries) {
    if (const auto* m = std::get_if<Message>(&entry)) {
      comment(m->comment);
      out += std::string(m->id.name.text()) + " =";
      // The space after the equals sign belongs to the value. A message with attributes alone ends
      // its first line right at the sign.
      if (m->value) {
        out += ' ';
        print_pattern(out, *m->value, 4);
      }
      out += '\n';
      attributes(m->attributes);
    } else if (const auto* t = std::get_if<Term>(&entry)) {
      comment(t->comment);
      out += "-" + std::string(t->id.name.text()) + " = ";
      print_pattern(out, t->value, 4);
      out += '\n';
      attributes(t->attributes);
    } else if (const auto* c = std::get_if<StandaloneComment>(&entry)) {
      for (const auto& line : c->comment.content) {
        out += std::string(c->level, '#');
        out += line.empty() ? "\n" : " " + std::string(line.text()) + "\n";
      }
      out += '\n';
    }
  }
  return out;
}

// --- the generator ---------------------------------------------------------

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  // Entries one per line group; `messages` collects the start of every
  // message line that carries no comment (candidates for corruption).
  std::string resource(std::vector<size_t>* plain_messages) {
    std::string out;
    const int entries = 1 + pick(8);
    for (int i = 0; i < entries; ++i) {
      // Of six kinds, 0 is a standalone comment, 1 a term, and the other four are messages, so
      // messages are the most frequent.
      const int kind = pick(6);
      if (kind == 0) {
        const int level = 1 + pick(3);
        out += std::string(static_cast<size_t>(level), '#') + " " + text() + "\n";
        if (pick(2) == 0) out += std::string(static_cast<size_t>(level), '#') + "\n";
        // The blank line keeps the comment standalone; without it, a comment with one "#" would
        // attach to the message or term that follows.
        out += '\n';
        continue;
      }
      const bool commented = pick(3) == 0;
      if (commented) out += "# " + text() + "\n";
      if (kind == 1) {
        out += "-" + identifier() + " = " + pattern(4, 0) + "\n";
      } else {
        // Recorded before the line is added, so the offset is that of the identifier's first byte.
        // Commented messages are left out because their comment would become an entry of its own
        // once the message turns into junk, and the entry counts would no longer agree.
        if (!commented && plain_messages != nullptr) plain_messages->push_back(out.size());
        // One message in five has no value and then needs an attribute to be valid, so exactly one
        // is written here.
        if (pick(5) == 0) {
          out += identifier() + " =\n";
          out += "    ." + identifier() + " = " + pattern(8, 0) + "\n";
          continue;
        }
        out += identifier() + " = " + pattern(4, 0) + "\n";
      }
      for (int a = pick(3); a > 0; --a) out += "    ." + identifier() + " = " + pattern(8, 0) + "\n";
    }
    return out;
  }

 private:
  // Returns 0 to n - 1, so n must be above zero. Callers that index an array pass its length by
  // hand: adding a word or a name means raising that number too.
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  std::string identifier() {
    static const char* names[] = {"a", "hello", "brand-name", "x_1", "Z9", "menu-item"};
    return names[pick(6)];
  }
  // The leading "w" and trailing "z" shield the words between them: a line never begins with "*",
  // "[" or ".", which would read as syntax, and never ends in a blank that the parser could trim.
  // The lone carriage return in one word is plain text, not a line end.
  std::string text() {
    static const char* words[] = {"hi", "é", "😀", "a b", "tab\there", "x.y", "[k]", "*", "=", "中文", "a\rb"};
    std::string out = "w";
    for (int i = pick(3); i > 0; --i) out += std::string(" ") + words[pick(11)];
    return out + "z";
  }
  std::string inline_expression(int depth) {
    // Past depth 2 only the first five cases remain, and none of them recurses, so nesting ends.
    // The selector of a select starts at depth 2 and can go one level deeper.
    switch (pick(depth > 2 ? 5 : 8)) {
      case 0: return "\"" + std::string(pick(2) ? "s \\\" \\\\ \\u00E9" : "") + "\"";
      case 1: return pick(2) ? "-12.50" : "7";
      case 2: return "$" + identifier();
      case 3: return identifier() + (pick(2) ? "." + identifier() : "");
      case 4: return "-" + identifier() + (pick(2) ? "." + identifier() : "");
      case 5: return "-" + identifier() + "(" + identifier() + ": " + inline_expression(depth + 1) + ")";
      case 6: {
        std::string call = "NUMBER(" + inline_expression(depth + 1);
        if (pick(2)) call += ", profile: " + inline_expression(depth + 1);
        return call + ")";
      }
      default: return "{ " + inline_expression(depth + 1) + " }";
    }
  }
  // Begins with text and puts text after each piece, so placeables never touch and no pattern
  // starts or ends in blanks. The indent must match what print_pattern is given for the same
  // place: 4 for values, 8 for attributes, 8 more in each variant.
  std::string pattern(int indent, int depth) {
    std::string out = text();
    for (int i = pick(4); i > 0; --i) {
      // From depth 2 on, only placeables and continuation lines are left, so selects nest at most
      // two deep.
      const int kind = pick(depth > 1 ? 2 : 4);
      if (kind == 0) {
        out += "{ " + inline_expression(depth) + " }" + text();
      } else if (kind == 1) {
        out += "\n" + std::string(static_cast<size_t>(indent), ' ') + text();
      } else if (kind == 2) {
        out += "{ " + inline_expression(2) + " ->\n";
        const int variants = 1 + pick(3);
        // Chosen before the loop so that exactly one variant carries the star, which a select
        // needs.
        const int default_index = pick(variants);
        for (int v = 0; v < variants; ++v) {
          out += std::string(static_cast<size_t>(indent + 3), ' ') + (v == default_index ? "*[" : " [");
          out += (pick(2) ? identifier() : std::to_string(v)) + "] " + pattern(indent + 8, depth + 1) + "\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + "}" + text();
      } else {
        out += "\n\n" + std::string(static_cast<size_t>(indent), ' ') + text();
      }
    }
    return out;
  }

  std::mt19937 random_;
};

// The marks that diagnostics find one byte before a slice.
void check_marks(const std::string& source, const InlineExpression& e) {
  using K = InlineExpression::Kind;
  // Offsets are used directly as indexes into the source, so the resource must have been parsed
  // with base 0.
  const uint32_t start = e.value.start();
  if (e.kind == K::kVariableReference) {
    EXPECT_EQ(source[start - 1], '$');
  }
  if (e.kind == K::kTermReference) {
    EXPECT_EQ(source[start - 1], '-');
  }
  if (e.kind == K::kStringLiteral) {
    EXPECT_EQ(source[start - 1], '"');
    // The end is one past the last byte, which is where the closing quote stands. For an empty
    // literal start and end are equal, and the two checks look at the bytes on either side of that
    // point.
    EXPECT_EQ(source[e.value.end()], '"');
  }
  if (e.attribute) {
    EXPECT_EQ(source[e.attribute->name.start() - 1], '.');
  }
  if (e.arguments) {
    for (const auto& a : e.arguments->positional) check_marks(source, a);
    for (const auto& a : e.arguments->named) check_marks(source, a.value);
  }
  if (e.expression) {
    check_marks(source, e.expression->inline_expression);
    for (const auto& v : e.expression->variants) {
      for (const auto& element : v.value.elements) {
        if (!element.is_text) check_marks(source, element.expression->inline_expression);
      }
    }
  }
}

// Takes the outer expression of each placeable and then goes into its variants at any depth. An
// expression without a select has no variants, so the loop ends at once.
void check_pattern_marks(const std::string& source, const Pattern& pattern) {
  for (const auto& element : pattern.elements) {
    if (element.is_text) continue;
    check_marks(source, element.expression->inline_expression);
    for (const auto& v : element.expression->variants) check_pattern_marks(source, v.value);
  }
}

TEST(FluentParserProperty, GeneratedResourcesRoundTrip) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    Generator generator(seed);
    const std::string source = generator.resource(nullptr);
    const Resource resource = parse_resource(source, 0);
    ASSERT_TRUE(resource.errors.empty()) << source << "\n" << i18n_test::dump_resource(resource);
    // Standalone comments are printed with a blank line after them, as
    // generated; attached ones directly above their entry.
    EXPECT_EQ(print_resource(resource), source) << "seed " << seed;
    i18n_test::for_each_slice(resource, [&](const SourceSlice& slice) {
      // Guards the substr below, which throws when the start lies past the end. In a lambda a
      // failed ASSERT leaves only this call, and the walk goes on with the next slice.
      ASSERT_LE(slice.end(), source.size());
      EXPECT_EQ(slice.text(), std::string_view(source).substr(slice.start(), slice.size()));
    });
    for (const auto& entry : resource.entries) {
      if (const auto* m = std::get_if<Message>(&entry)) {
        if (m->value) check_pattern_marks(source, *m->value);
        for (const auto& a : m->attributes) check_pattern_marks(source, a.value);
      } else if (const auto* t = std::get_if<Term>(&entry)) {
        EXPECT_EQ(source[t->id.name.start() - 1], '-');
        check_pattern_marks(source, t->value);
      }
    }
  }
}

TEST(FluentParserProperty, SlicesKeepDocumentOffsets) {
  Generator generator(7);
  const std::string source = generator.resource(nullptr);
  const Resource shifted = parse_resource(source, 1000);
  const Resource plain = parse_resource(source, 0);
  // Both resources come from the same text and are walked in the same order, so the slices pair up
  // by position. The at() call throws if the shifted tree has more slices than the plain one.
  std::vector<uint32_t> starts;
  i18n_test::for_each_slice(plain, [&](const SourceSlice& s) { starts.push_back(s.start()); });
  size_t index = 0;
  i18n_test::for_each_slice(shifted, [&](const SourceSlice& s) {
    EXPECT_EQ(s.start(), starts.at(index++) + 1000);
    EXPECT_EQ(s.base(), 1000u);
  });
}

TEST(FluentParserProperty, OneCorruptedEntryIsOneJunk) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    Generator generator(seed);
    std::vector<size_t> messages;
    const std::string source = generator.resource(&messages);
    if (messages.empty()) continue;
    // The seed also chooses the message, so a failing seed picks the same one again in a rerun.
    const size_t victim = messages[seed % messages.size()];
    std::string corrupted = source;
    // Identifiers hold no spaces, so the first " =" from the victim on is that message's own, and
    // "hello = w" becomes "hello ! w".
    const size_t equals = corrupted.find(" =", victim);
    corrupted[equals + 1] = '!';  // same length: every other offset stays
    const Resource before = parse_resource(source);
    const Resource after = parse_resource(corrupted);
    ASSERT_EQ(after.errors.size(), 1u) << corrupted;
    // The junk takes the place of the message and swallows its indented lines, attributes
    // included, so the number of entries stays the same.
    ASSERT_EQ(after.entries.size(), before.entries.size()) << corrupted;
    std::istringstream lines_before(i18n_test::dump_resource(before));
    std::istringstream lines_after(i18n_test::dump_resource(after));
    std::string a;
    std::string b;
    int junk = 0;
    while (std::getline(lines_before, a) && std::getline(lines_after, b)) {
      if (b.rfind("J\"", 0) == 0) {
        ++junk;
        // The first "@" in the junk's line must be followed by the victim's offset, so the junk
        // starts where the message did. The space after the number keeps 12 from matching 120.
        EXPECT_EQ(b.find("@" + std::to_string(victim) + " "), b.find('@')) << b;
      } else {
        EXPECT_EQ(a, b);
      }
    }
    EXPECT_EQ(junk, 1);
  }
}

}  // namespace
