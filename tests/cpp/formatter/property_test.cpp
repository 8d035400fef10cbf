// Properties of random documents written with the builders, printed at
// widths 1, 40 and 100: every text comes out once and in order; no line is
// wider than the width unless it is one unbreakable run; printing is
// repeatable, also from a deep copy; and broken documents (tags dropped or
// swapped) give a document error or a fixed internal failure, never a
// crash (run this under ASan and UBSan).
#include <random>
#include <set>

#include "doc.hpp"
#include "formatter/best_fitting_variants.hpp"
#include "formatter/builders.hpp"
#include "formatter/element_will_break.hpp"
#include "formatter/propagate_expand.hpp"

namespace formatter_test {
namespace {

namespace b = vesk::formatter;

// A plain tree that describes a document. The tests write it with the builders and also read the
// expected texts from it, so the expectation does not depend on the elements written.
struct Node {
  enum class Kind { Text, Soft, SoftOrSpace, Group, GroupWithId, Indent, Align, Fill, Suffix, BestFitting, Shared,
                    Position };
  Kind kind = Kind::Text;
  std::string text;     // Text: "[n]", or "{n}" inside a line suffix
  // It is also the reserved width of a line suffix, and for a best fitting an even number selects
  // first line only, an odd one every line.
  uint32_t number = 0;  // Align count, Position offset
  // For a fill these are the items alone; the writer adds the separators.
  std::vector<Node> children;
};

struct Children;

// Writes one node with the builders.
struct NodeWriter {
  const Node* node;
  // Defined after Children, because the two call each other and the body needs the complete type.
  // Both hold plain pointers, so the tree has to outlive them.
  FormatResult fmt(BufferRef& f) const;
};

struct Children {
  const std::vector<Node>* nodes;
  FormatResult fmt(BufferRef& f) const {
    for (const Node& child : *nodes) {
      // The first failing child stops the loop, and its result goes up unchanged through all
      // enclosing nodes.
      if (FormatResult result = NodeWriter{&child}.fmt(f); !result) return result;
    }
    return {};
  }
};

FormatResult NodeWriter::fmt(BufferRef& f) const {
  const Children children{&node->children};
  switch (node->kind) {
    case Node::Kind::Text:
      f.write_element(FormatElement::dynamic_text(node->text, text_width_of(node->text, f.state().indent_width())));
      return {};
    case Node::Kind::Soft:
      return f.write({b::soft_line_break()});
    case Node::Kind::SoftOrSpace:
      return f.write({b::soft_line_break_or_space()});
    case Node::Kind::Group:
      return f.write({b::group(children)});
    case Node::Kind::GroupWithId:
      // The id is made at each write, not stored in the node. A best fitting writes its children
      // once per variant, so a group inside it gets a separate id in each.
      return f.write({b::group(children, b::new_group_id(f))});
    case Node::Kind::Indent:
      return f.write({b::indent(children)});
    case Node::Kind::Align:
      // The start and end tags are written by hand around the children and must stay paired. The
      // generator keeps the count between 1 and 4, so the cast loses nothing.
      f.write_element(FormatElement::start_align(static_cast<uint8_t>(node->number)));
      if (FormatResult result = children.fmt(f); !result) return result;
      f.write_element(FormatElement::end_tag(TagKind::Align));
      return {};
    case Node::Kind::Fill: {
      f.write_element(FormatElement::start_tag(TagKind::Fill));
      // Item and separator entries must alternate, so n items give 2n - 1 entries: three items are
      // written with two separators between them.
      for (size_t i = 0; i < node->children.size(); ++i) {
        if (i > 0) {
          f.write_element(FormatElement::start_tag(TagKind::Entry));
          if (FormatResult result = f.write({b::soft_line_break_or_space()}); !result) return result;
          f.write_element(FormatElement::end_tag(TagKind::Entry));
        }
        f.write_element(FormatElement::start_tag(TagKind::Entry));
        if (FormatResult result = NodeWriter{&node->children[i]}.fmt(f); !result) return result;
        f.write_element(FormatElement::end_tag(TagKind::Entry));
      }
      f.write_element(FormatElement::end_tag(TagKind::Fill));
      return {};
    }
    case Node::Kind::Suffix:
      return f.write({b::line_suffix(children, node->number)});
    case Node::Kind::BestFitting: {
      // The same texts in every variant: flat, then broken and indented.
      const auto flat = b::group(children);
      const auto indented = b::indent(children);
      const auto broken = b::group(indented, std::nullopt, true);
      // The flattest variant comes first, and the last is the one that prints when none fits. Both
      // must hold the same texts, since the order test expects each text once whichever variant is
      // chosen.
      const FormatArgument variants[] = {flat, broken};
      return f.write({b::best_fitting(variants, node->number % 2 == 0 ? BestFittingMode::FirstLineOnly
                                                                       : BestFittingMode::EveryLine)});
    }
    case Node::Kind::Shared: {
      InternResult shared_list = b::interned(f, children);
      if (!shared_list) return shared_list.error();
      // A successful result can still hold no element, and then there is nothing to write.
      if (shared_list.value()) f.write_element(std::move(*shared_list.value()));
      return {};
    }
    case Node::Kind::Position:
      return f.write({b::source_position(TextSize(node->number))});
  }
  return {};
}

// What a document may hold.
struct Shape {
  // The width property turns these off. A suffix that reserves too little width is not fully
  // counted when a line is measured, and a last variant prints even if it overflows, so either
  // could pass the width legitimately.
  bool suffixes_and_alternatives = true;  // line suffixes, best fittings, shared lists, positions
};

// Makes a random tree from one engine, so the seed and shape fix the whole document and a failing
// seed can be run again.
class Generator {
 public:
  Generator(uint32_t seed, Shape shape) : random_(seed), shape_(shape) {}

  std::vector<Node> document() {
    std::vector<Node> nodes;
    const int count = 1 + pick(8);
    for (int i = 0; i < count; ++i) nodes.push_back(node(0, false));
    return nodes;
  }

 private:
  // Takes the engine's raw output modulo n, giving 0 to n - 1. The engine's sequence is fixed by
  // the C++ standard, while the results of the library's distributions are not, so seeds mean the
  // same everywhere. `n` must be positive.
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  Node text_node(bool in_suffix) {
    Node node;
    // The serial runs through the whole document and makes every text unique, so a lost, repeated
    // or moved text changes the comparison.
    const int serial = next_text_++;
    // Some texts are CJK: two columns per character.
    const std::string body = pick(6) == 0 ? std::string("\xe4\xb8\xad") + std::to_string(serial)
                                          : std::string(static_cast<size_t>(pick(12)), 'w') + std::to_string(serial);
    // The brackets mark where a text starts and ends in the output, and their kind tells suffix
    // texts from the rest. The body holds no bracket or blank that could confuse the reader below.
    node.text = (in_suffix ? "{" : "[") + body + (in_suffix ? "}" : "]");
    return node;
  }

  // Mostly with a line break chance between two children.
  std::vector<Node> children(int depth, bool in_suffix) {
    std::vector<Node> nodes;
    const int count = 1 + pick(5);
    for (int i = 0; i < count; ++i) {
      // Suffix content gets no line breaks, only texts side by side.
      if (i > 0 && !in_suffix && pick(3) != 0) {
        Node line;
        line.kind = pick(3) == 0 ? Node::Kind::Soft : Node::Kind::SoftOrSpace;
        nodes.push_back(std::move(line));
      }
      nodes.push_back(node(depth + 1, in_suffix));
    }
    return nodes;
  }

  Node node(int depth, bool in_suffix) {
    using K = Node::Kind;
    // This ends the recursion. From depth 5 on, and everywhere in a suffix, only texts are made.
    if (in_suffix || depth >= 5) return text_node(in_suffix);
    // Choices 12 to 15 are the suffix, best fitting, shared list and position, so picking from 12
    // leaves exactly those out.
    const int choice = pick(shape_.suffixes_and_alternatives ? 16 : 12);
    Node node;
    switch (choice) {
      case 0: case 1: case 2: return text_node(false);
      case 3: node.kind = K::Soft; return node;
      case 4: case 5: node.kind = K::SoftOrSpace; return node;
      case 6: node.kind = K::Group; break;
      case 7: node.kind = K::GroupWithId; break;
      case 8: node.kind = K::Indent; break;
      case 9: node.kind = K::Align; node.number = 1 + static_cast<uint32_t>(pick(4)); break;
      case 10: case 11: {
        // A fill is followed by a line break chance: its measurement ends
        // with its last item.
        node.kind = K::Group;
        Node fill;
        fill.kind = K::Fill;
        fill.children = children(depth + 1, false);
        Node line;
        line.kind = K::SoftOrSpace;
        node.children.push_back(std::move(fill));
        node.children.push_back(std::move(line));
        return node;
      }
      case 12:
        node.kind = K::Suffix;
        node.number = static_cast<uint32_t>(pick(3));
        node.children = children(depth, true);
        return node;
      case 13: node.kind = K::BestFitting; node.number = static_cast<uint32_t>(pick(2)); break;
      case 14: node.kind = K::Shared; break;
      default: node.kind = K::Position; node.number = static_cast<uint32_t>(pick(100)); return node;
    }
    // Only the kinds that break out of the switch get here; those that return have no children or
    // have filled them in already.
    node.children = children(depth, false);
    return node;
  }

  std::mt19937 random_;
  Shape shape_;
  int next_text_ = 0;
};

std::vector<FormatElement> write_document(const std::vector<Node>& nodes) {
  FormatState state({}, 2);
  VecBuffer buffer(state);
  EXPECT_TRUE(buffer.write({Children{&nodes}}).ok());
  // The elements are moved out because the buffer and the state it refers to end with this
  // function.
  std::vector<FormatElement> document = buffer.take_elements();
  propagate_expand(document);
  return document;
}

// The texts of `nodes` in document order ("[n]" texts) and the suffix texts
// ("{n}") in theirs.
void expected_texts(const std::vector<Node>& nodes, std::string& plain, std::string& suffixes) {
  for (const Node& node : nodes) {
    if (node.kind == Node::Kind::Text) (node.text[0] == '[' ? plain : suffixes) += node.text;
    expected_texts(node.children, plain, suffixes);
  }
}

// Copies only what stands between brackets, so indentation and separators drop out: "[0]\n  [1]
// {2}" gives "[0][1]" and "{2}". The opening bracket selects the target before the copy and the
// closing one clears it afterwards, so both are kept.
void printed_texts(std::string_view output, std::string& plain, std::string& suffixes) {
  std::string* into = nullptr;
  for (const char c : output) {
    if (c == '[') into = &plain;
    if (c == '{') into = &suffixes;
    if (into != nullptr && c != ' ' && c != '\n') *into += c;
    if (c == ']' || c == '}') into = nullptr;
  }
}

constexpr uint16_t kWidths[] = {1, 40, 100};
// The tests start their seeds at 0, 1000, 2000 and 3000, which keeps their ranges apart; the
// longest runs from 3000 to 4799.
constexpr uint32_t kDocuments = 300;

TEST(Property, TextsArePreservedInOrder) {
  for (const uint16_t width : kWidths) {
    for (uint32_t seed = 0; seed < kDocuments; ++seed) {
      Generator generator(seed, Shape{true});
      const std::vector<Node> nodes = generator.document();
      const std::vector<FormatElement> document = write_document(nodes);
      const std::string output = print(document, width);
      // A document error comes back as text with this prefix. Searching backwards from position 0
      // compares only the start of the output.
      ASSERT_EQ(output.rfind("error:", 0), std::string::npos) << output;
      std::string plain, suffixes, printed_plain, printed_suffixes;
      expected_texts(nodes, plain, suffixes);
      printed_texts(output, printed_plain, printed_suffixes);
      EXPECT_EQ(printed_plain, plain) << "seed " << seed << " width " << width << "\n" << output;
      EXPECT_EQ(printed_suffixes, suffixes) << "seed " << seed << " width " << width << "\n" << output;
    }
  }
}

TEST(Property, LinesStayWithinTheWidth) {
  for (const uint16_t width : kWidths) {
    for (uint32_t seed = 0; seed < kDocuments; ++seed) {
      Generator generator(1000 + seed, Shape{false});
      const std::vector<FormatElement> document = write_document(generator.document());
      const std::string output = print(document, width);
      size_t start = 0;
      // The comparison includes the end, so the empty line after a final line ending is looked at
      // too. The last line sets `start` past the size, which ends the loop.
      while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string_view line = std::string_view(output).substr(start, end - start);
        if (text_width_of(line, 2).width() > width) {
          // Only one unbreakable run after the indentation may pass the width.
          const size_t indentation = line.find_first_not_of(' ');
          // At width 1, "  [0][1]" may overflow because nothing between the texts can break, but
          // "[0] [1]" may not, since its blank was a chance to break. For a line of blanks only,
          // both searches give npos and the check passes.
          EXPECT_EQ(line.find(' ', indentation), std::string_view::npos)
              << "seed " << 1000 + seed << " width " << width << ": \"" << line << "\"\n" << output;
        }
        start = end + 1;
      }
    }
  }
}

TEST(Property, PrintingIsRepeatable) {
  for (const uint16_t width : kWidths) {
    for (uint32_t seed = 0; seed < kDocuments / 3; ++seed) {
      Generator generator(2000 + seed, Shape{true});
      const std::vector<FormatElement> document = write_document(generator.document());
      const PrintResult first = print_document("", options(width), document);
      const PrintResult second = print_document("", options(width), document);
      // The copy holds its elements at other addresses, so a printer that relied on the identity
      // of an element or shared list would give a different result here.
      const std::vector<FormatElement> copy = copy_elements(document);
      const PrintResult from_copy = print_document("", options(width), copy);
      ASSERT_TRUE(first.ok() && second.ok() && from_copy.ok());
      EXPECT_EQ(first.value().code, second.value().code);
      EXPECT_EQ(first.value().code, from_copy.value().code);
      EXPECT_EQ(first.value().sourcemap, second.value().sourcemap);
      EXPECT_EQ(first.value().sourcemap, from_copy.value().sourcemap);
    }
  }
}

TEST(Property, BrokenDocumentsFailCleanly) {
  // An internal failure with any other text fails the test, so a new one that broken documents can
  // reach has to be added here.
  const std::set<std::string> fatal_texts = {
      "Missing end signal.", "Expected `stack` to never be empty.", kTooFewVariants, kVariantWithoutEntry,
      "assertion failed: measurer.fill_item_fits()?"};
  size_t errors = 0;
  size_t failures = 0;
  for (uint32_t seed = 0; seed < 6 * kDocuments; ++seed) {
    Generator generator(3000 + seed, Shape{true});
    std::vector<FormatElement> document = write_document(generator.document());
    // A second engine makes the damage repeatable by seed without changing the document the
    // generator builds.
    std::mt19937 random(seed);
    // Drop a tag, or swap one with another element; once to three times.
    const int mutations = 1 + static_cast<int>(random() % 3);
    for (int m = 0; m < mutations; ++m) {
      // Gathered anew in each round, since the change before it may have moved or removed tags.
      std::vector<size_t> tags;
      for (size_t i = 0; i < document.size(); ++i) {
        if (document[i].is_tag()) tags.push_back(i);
      }
      if (tags.empty()) break;
      const size_t victim = tags[random() % tags.size()];
      if (random() % 2 == 0) {
        document.erase(document.begin() + static_cast<std::ptrdiff_t>(victim));
      } else {
        // The partner can be any element, even the same one, so the document may stay valid. For
        // that reason a successful print is accepted below.
        std::swap(document[victim], document[random() % document.size()]);
      }
    }
    try {
      // Runs inside the try block because this pass also walks the damaged list and may fail on
      // it, as may the one after it.
      propagate_expand(document);
      (void)element_will_break(document);
      const PrintResult result = print_document("", options(kWidths[seed % 3]), document);
      if (!result) {
        ++errors;
        EXPECT_EQ(result.error().to_string().rfind("Invalid document: ", 0), 0u);
      }
    } catch (const zarvo::support::InternalFailure& failure) {
      ++failures;
      EXPECT_TRUE(fatal_texts.count(failure.what())) << failure.what();
    }
  }
  // Both outcomes have to occur at least once; otherwise the checks in the loop would pass without
  // having tested anything.
  EXPECT_GT(errors, 0u);
  EXPECT_GT(failures, 0u);
}

}  // namespace
}  // namespace formatter_test
