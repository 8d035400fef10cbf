/*
 * Turns a projection into text, on one line or indented, and turns projection errors into
 * messages. Rendering has two steps that share a PrintTree: build() lays the documents and bodies
 * out as nodes that name their children by index, then write() follows those indices from the root
 * and appends to a string. Nodes for documents and bodies have to exist before any contents are
 * filled in, because a tag refers to its body, and a template attribute to its document, by index.
 * A lone Python value skips the tree, so its hand-written text has to stay identical to what the
 * tree would give.
 */
#include "template_formatter/projection/projection_render.hpp"

#include <fmt/format.h>

#include "python_ast/comparable_debug.hpp"
#include "python_parser/cursor.hpp"
#include "vesk/python_literal/printable.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

// A node of the print tree.
struct PrintNode {
  // The shape decides the punctuation write() puts around the children: braces for Record,
  // parentheses for Variant and Pair, square brackets for List. A Leaf has its text copied as it
  // stands, so that text must already be quoted where quotes are wanted.
  enum class Shape : uint8_t { Record, Variant, List, Pair, Leaf };
  Shape shape = Shape::Leaf;
  std::string text;  // the name, or the leaf text
  // An empty field name marks a positional child, which write() prints without a "name: " prefix.
  // The number is an index into PrintTree::nodes, so a child can be attached before its own
  // children are filled in.
  std::vector<std::pair<std::string, uint32_t>> children;  // (field name, node)
};

std::string quoted(std::string_view text) {
  std::string out;
  vesk::python_ast::debug_comparable_text(text, out);
  return out;
}

std::string quoted_char(char32_t c) {
  switch (c) {
    case '\'':
      return "'\\''";
    case '\\':
      return "'\\\\'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    case 0:
      return "'\\0'";
    default:
      break;
  }
  if (!vesk::python_literal::is_printable_char(c)) return fmt::format("'\\u{{{:x}}}'", static_cast<uint32_t>(c));
  std::string out = "'";
  vesk::python_parser::append_utf8(out, c);
  return out + "'";
}

const char* kind_name(CommentKind kind) {
  switch (kind) {
    case CommentKind::Template:
      return "Template";
    case CommentKind::Html:
      return "Html";
    case CommentKind::Python:
      return "Python";
  }
  // Reached only when the value matches none of the enumerators above; without it the function
  // would run off its end.
  return "Python";
}

// Lays projection records out as print nodes. Bodies and documents of the
// arena get their nodes first, so records refer to them by index and no
// conversion recurses across nesting levels.
class PrintTree {
 public:
  std::vector<PrintNode> nodes;

  // Hands back an index rather than a reference, because push_back may move the whole vector and
  // leave earlier references dangling.
  uint32_t add(PrintNode::Shape shape, std::string text) {
    nodes.push_back({shape, std::move(text), {}});
    return static_cast<uint32_t>(nodes.size() - 1);
  }
  uint32_t leaf(std::string text) { return add(PrintNode::Shape::Leaf, std::move(text)); }
  // The arguments are evaluated before nodes[parent] is looked up, so a nested leaf() or add()
  // inside the call may grow the vector without harm. Children print in the order they are
  // attached, which makes the order of these calls part of the output.
  void child(uint32_t parent, std::string field, uint32_t node) { nodes[parent].children.emplace_back(std::move(field), node); }

  uint32_t text_list(const std::vector<std::string>& texts) {
    const uint32_t list = add(PrintNode::Shape::List, "");
    for (const std::string& text : texts) child(list, "", leaf(quoted(text)));
    return list;
  }
  // A text that is present, even an empty one, prints as Some(...) and an absent one as a bare
  // None, so the two stay distinct.
  uint32_t optional_text(const std::optional<std::string>& text) {
    if (!text) return leaf("None");
    const uint32_t some = add(PrintNode::Shape::Variant, "Some");
    child(some, "", leaf(quoted(*text)));
    return some;
  }
  uint32_t value_variant(const char* name, std::string value_text) {
    const uint32_t node = add(PrintNode::Shape::Variant, name);
    child(node, "", leaf(std::move(value_text)));
    return node;
  }

  // `document_nodes` maps a document's index in the projection to its print node. It is empty when
  // a value is rendered on its own, outside a projection.
  uint32_t attr_value(const AttrValueProjection& value, const std::vector<uint32_t>& document_nodes) {
    using Kind = AttrValueProjection::Kind;
    switch (value.kind) {
      case Kind::None:
        return leaf("None");
      case Kind::Exact:
        return value_variant("Exact", quoted(value.text));
      case Kind::Template: {
        const uint32_t node = add(PrintNode::Shape::Record, "Template");
        child(node, "prefix", leaf(quoted(value.prefix)));
        // Without document nodes the nested document cannot be looked up, and "?" stands in its
        // place. Otherwise value.document must be a valid index, since the lookup has no bounds
        // check.
        child(node, "document", document_nodes.empty() ? leaf("?") : document_nodes[value.document]);
        child(node, "suffix", leaf(quoted(value.suffix)));
        return node;
      }
      case Kind::Python: {
        const uint32_t node = add(PrintNode::Shape::Record, "Python");
        child(node, "syntax", leaf(quoted(value.syntax)));
        child(node, "comments", text_list(value.comments));
        return node;
      }
      case Kind::FillData: {
        const uint32_t node = add(PrintNode::Shape::Record, "FillData");
        child(node, "whole", optional_text(value.whole));
        const uint32_t fields = add(PrintNode::Shape::List, "");
        // Each entry becomes a Pair of two unnamed leaves, so source a with target b prints as
        // ("a", "b").
        for (const auto& [source, target] : value.fields) {
          const uint32_t pair = add(PrintNode::Shape::Pair, "");
          child(pair, "", leaf(quoted(source)));
          child(pair, "", leaf(quoted(target)));
          child(fields, "", pair);
        }
        child(node, "fields", fields);
        child(node, "rest", optional_text(value.rest));
        return node;
      }
    }
    return leaf("None");
  }

  uint32_t start_tag(const StartTagProjection& tag, const std::vector<uint32_t>& document_nodes) {
    const uint32_t node = add(PrintNode::Shape::Record, "StartTagProjection");
    child(node, "name", leaf(quoted(tag.name)));
    const uint32_t attrs = add(PrintNode::Shape::List, "");
    for (const AttrProjection& attr : tag.attrs) {
      const uint32_t record = add(PrintNode::Shape::Record, "AttrProjection");
      child(record, "key", leaf(quoted(attr.key)));
      child(record, "kind", leaf(tp::html_attr_kind_name(attr.kind)));
      // A double quote prints as Some('"') and a single quote as Some('\''), the latter escaped by
      // quoted_char(); an attribute without a quote character prints None.
      if (attr.quote_char) {
        child(record, "quote_char", value_variant("Some", quoted_char(*attr.quote_char)));
      } else {
        child(record, "quote_char", leaf("None"));
      }
      child(record, "value", attr_value(attr.value, document_nodes));
      child(attrs, "", record);
    }
    child(node, "attrs", attrs);
    child(node, "is_self_closing", leaf(tag.is_self_closing ? "true" : "false"));
    // The attrs list holds no comments. This second list gives attributes and comments together by
    // their text, which is what shows where a comment stands among the attributes.
    const uint32_t order = add(PrintNode::Shape::List, "");
    for (const StartTagItemProjection& item : tag.item_order) {
      child(order, "", value_variant(item.is_comment ? "Comment" : "Attr", quoted(item.text)));
    }
    child(node, "item_order", order);
    return node;
  }

  // Adds the items and gaps to a Record node that build() has already created. `item.tags` is used
  // as an index into the projection's tags, and only for items of kind Node.
  void fill_body(uint32_t node, const DocumentProjection& projection, const BodyProjection& body,
                 const std::vector<uint32_t>& body_nodes, const std::vector<uint32_t>& document_nodes) {
    const std::vector<TagProjection>& tags = projection.tags;
    const uint32_t items = add(PrintNode::Shape::List, "");
    for (const NodeProjection& item : projection.items(body)) {
      switch (item.kind) {
        case NodeProjection::Kind::Expr:
          child(items, "", value_variant("Expr", quoted(item.text)));
          break;
        case NodeProjection::Kind::Text:
          child(items, "", value_variant("Text", quoted(item.text)));
          break;
        case NodeProjection::Kind::TemplateComment:
          child(items, "", value_variant("TemplateComment", quoted(item.text)));
          break;
        case NodeProjection::Kind::Node: {
          const uint32_t record = add(PrintNode::Shape::Record, "Node");
          const TagProjection& tag = tags[item.tags];
          child(record, "start_tag", start_tag(tag.start_tag, document_nodes));
          if (tag.end_tag) {
            const uint32_t end = add(PrintNode::Shape::Record, "EndTagProjection");
            child(end, "name", leaf(quoted(tag.end_tag->name)));
            child(end, "source", leaf(quoted(tag.end_tag->source)));
            child(end, "comments", text_list(tag.end_tag->comments));
            const uint32_t some = add(PrintNode::Shape::Variant, "Some");
            child(some, "", end);
            child(record, "end_tag", some);
          } else {
            child(record, "end_tag", leaf("None"));
          }
          if (item.body) {
            const uint32_t some = add(PrintNode::Shape::Variant, "Some");
            // The body's node may still be childless here if that body comes later in the arena.
            // Attaching it by index is enough, as build() fills every body before anything is
            // written.
            child(some, "", body_nodes[*item.body]);
            child(record, "body", some);
          } else {
            child(record, "body", leaf("None"));
          }
          child(items, "", record);
          break;
        }
      }
    }
    child(node, "items", items);
    const uint32_t gaps = add(PrintNode::Shape::List, "");
    for (const GapProjection& gap : projection.gaps(body)) {
      // A structural gap prints its kind without its text, so a difference in that text does not
      // show in the output; other gaps print theirs in full.
      child(gaps, "", gap.kind == GapProjection::Kind::Structural ? leaf("Structural")
                                                                  : value_variant("Exact", quoted(gap.text)));
    }
    child(node, "gaps", gaps);
  }

  // The node of documents[0].
  uint32_t build(const DocumentProjection& projection) {
    std::vector<uint32_t> document_nodes;
    std::vector<uint32_t> body_nodes;
    // This loop and the next create bare nodes, so that position i in `document_nodes` or
    // `body_nodes` is the node of document or body i. Both have to finish before the first
    // fill_body(), which may look up any index, including a later body or a document nested in an
    // attribute.
    for (size_t i = 0; i < projection.documents.size(); ++i) {
      document_nodes.push_back(add(PrintNode::Shape::Record, "DocumentProjection"));
    }
    for (size_t i = 0; i < projection.bodies.size(); ++i) {
      body_nodes.push_back(add(PrintNode::Shape::Record, "BodyProjection"));
    }
    for (size_t i = 0; i < projection.bodies.size(); ++i) {
      fill_body(body_nodes[i], projection, projection.bodies[i], body_nodes, document_nodes);
    }
    for (size_t i = 0; i < projection.documents.size(); ++i) {
      const DocumentRecord& document = projection.documents[i];
      child(document_nodes[i], "body", body_nodes[document.body]);
      const uint32_t comments = add(PrintNode::Shape::List, "");
      for (const CommentProjection& comment : document.comments) {
        const uint32_t record = add(PrintNode::Shape::Record, "CommentProjection");
        child(record, "kind", leaf(kind_name(comment.kind)));
        child(record, "content", leaf(quoted(comment.content)));
        child(comments, "", record);
      }
      child(document_nodes[i], "comments", comments);
    }
    // The remaining documents are printed where a Template value reachable from this root points
    // to them. A projection with no documents renders as None.
    return document_nodes.empty() ? leaf("None") : document_nodes[0];
  }
};

// Writes the tree from `root` with an explicit stack.
std::string write(const PrintTree& tree, uint32_t root, bool pretty) {
  // `next` is the position of the child to print next, and `indent` is the indentation the closing
  // bracket returns to in pretty mode; children stand four columns deeper.
  struct Frame {
    uint32_t node;
    size_t next;
    size_t indent;
  };
  std::string out;
  std::vector<Frame> stack;
  // Writes a node's opening text and pushes a frame only when there is something left to close. A
  // leaf, or an empty list (written [] in both modes), is complete at once and leaves the stack as
  // it was.
  auto open = [&](uint32_t index, size_t indent) {
    const PrintNode& node = tree.nodes[index];
    switch (node.shape) {
      case PrintNode::Shape::Leaf:
        out += node.text;
        return;
      case PrintNode::Shape::Record:
        out += node.text;
        out += pretty ? " {" : " { ";
        break;
      case PrintNode::Shape::Variant:
        out += node.text;
        out += '(';
        break;
      case PrintNode::Shape::List:
        if (node.children.empty()) {
          out += "[]";
          return;
        }
        out += '[';
        break;
      case PrintNode::Shape::Pair:
        out += '(';
        break;
    }
    stack.push_back({index, 0, indent});
  };
  open(root, 0);
  while (!stack.empty()) {
    // `frame` points into the stack, and open() may push and so move its storage. That is why
    // `next` is advanced and the indent copied before open() is called, and `frame` is not touched
    // afterwards.
    Frame& frame = stack.back();
    const PrintNode& node = tree.nodes[frame.node];
    // On one line a comma goes between children only: for two children it is written when `next`
    // is 1, not when it is 2, giving [a, b]. In pretty mode it follows every child, the last
    // included, so the closing bracket comes after "b," on a line of its own.
    if (frame.next > 0 && !pretty && frame.next < node.children.size()) out += ", ";
    if (frame.next > 0 && pretty) out += ',';
    if (frame.next == node.children.size()) {
      if (pretty) {
        out += '\n';
        out.append(frame.indent, ' ');
      } else if (node.shape == PrintNode::Shape::Record) {
        out += ' ';
      }
      out += node.shape == PrintNode::Shape::Record ? "}" : node.shape == PrintNode::Shape::List ? "]" : ")";
      stack.pop_back();
      continue;
    }
    const auto& [field, child] = node.children[frame.next++];
    const size_t indent = frame.indent + 4;
    if (pretty) {
      out += '\n';
      out.append(indent, ' ');
    }
    if (!field.empty()) {
      out += field;
      out += ": ";
    }
    open(child, indent);
  }
  return out;
}

}  // namespace

std::string render_one_line(const DocumentProjection& projection) {
  PrintTree tree;
  const uint32_t root = tree.build(projection);
  return write(tree, root, false);
}

std::string render_pretty(const DocumentProjection& projection) {
  PrintTree tree;
  const uint32_t root = tree.build(projection);
  return write(tree, root, true);
}

std::string render_one_line(const AttrValueProjection& value) {
  // Syntax x without comments gives Python { syntax: "x", comments: [] }. A change to the field
  // order in attr_value() or to the punctuation in write() has to be repeated here, or the same
  // value would read differently inside a document and alone.
  if (value.kind == AttrValueProjection::Kind::Python) {
    // Every template expression of a projection is rendered so: written
    // directly, as the print tree would write it.
    std::string out = "Python { syntax: ";
    vesk::python_ast::debug_comparable_text(value.syntax, out);
    out += ", comments: [";
    for (size_t i = 0; i < value.comments.size(); ++i) {
      if (i > 0) out += ", ";
      vesk::python_ast::debug_comparable_text(value.comments[i], out);
    }
    out += "] }";
    return out;
  }
  PrintTree tree;
  const uint32_t root = tree.attr_value(value, {});
  return write(tree, root, false);
}

// Uses the records' own equality, so no text is built for the comparison.
bool projection_equal(const DocumentProjection& a, const DocumentProjection& b) { return a == b; }

// Which fields of the error are read depends on its kind. An InvalidSpan with label "comment",
// start 4, end 12 and source length 10 reads "invalid comment span 4..12 for a 10-byte source",
// while ItemOrder uses the start alone and Changed puts both renderings on lines of their own.
std::string projection_error_display(const ProjectionError& error) {
  using Kind = ProjectionError::Kind;
  switch (error.kind) {
    case Kind::ParseFailed:
      return "Zarvo parse failed while building the formatter contract projection: " + error.message;
    case Kind::InvalidSpan:
      return fmt::format("invalid {} span {}..{} for a {}-byte source", error.label, error.start, error.end,
                         error.source_len);
    case Kind::SpanMismatch:
      return fmt::format("{} span {}..{} does not match its token content", error.label, error.start, error.end);
    case Kind::ItemOrder:
      return fmt::format("body items overlap or are out of order at byte {}", error.start);
    case Kind::UnclaimedGap:
      return fmt::format("unclaimed non-whitespace source in body gap {}..{}", error.start, error.end);
    case Kind::Changed:
      return "formatter contract projection changed\nbefore: " + error.before + "\nafter: " + error.after;
    case Kind::PythonFailed:
      return "Python projection failed for " + error.label + ": " + error.message;
  }
  return error.message;
}

}  // namespace zarvo::template_formatter
