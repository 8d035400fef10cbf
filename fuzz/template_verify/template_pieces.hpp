// The pieces of a template that the formatter lays out where they stand:
// its Python values (`{{ }}` values and quoted Python-valued attributes) and
// its templates nested in attribute values, in the document and in every
// nested template, in one fixed order, so that the pieces of two texts of
// the same tree (an input and its output, or two placements of it) pair up
// by their index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/template_tree.hpp"

namespace template_verify {

struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
};

bool overlaps_any(const std::vector<Span>& spans, uint64_t start, uint64_t end);

enum class PieceKind : uint8_t { Python, NestedTemplate, Text };

struct Piece {
  Span span;  // in the document
  PieceKind kind = PieceKind::Python;
  // A quoted attribute value, or a `{{ }}` value, without a comment: the
  // formatter gives it a layout of its own (unless a protected range or a
  // verbatim body holds it).
  bool laid_out = false;
};

// The document's tree and the trees of its nested templates (parsed here,
// as the formatter parses them: the inside of a `<>` fragment, else the
// value), walked with a stack of their own.
class TemplatePieces {
 public:
  explicit TemplatePieces(const zarvo::template_parser::Template& tree);

  // Python values and nested templates, in walk order; the texts of the
  // document and its nested templates that hold more than blanks, last.
  const std::vector<Piece>& pieces() const { return pieces_; }
  // False when a nested template did not parse (a tree that the formatter
  // would refuse).
  bool ok() const { return ok_; }

 private:
  std::vector<std::unique_ptr<zarvo::template_parser::Template>> nested_;
  std::vector<Piece> pieces_;
  bool ok_ = true;
};

// How a laid-out piece reads in a formatted text: its text without blanks
// and trailing commas (which names the piece, whatever its layout), the
// blanks that begin the
// line it starts on, its first line and its further lines.
struct PieceLines {
  std::string name;
  std::string_view indentation;
  std::string_view first;
  std::string_view rest;
};

PieceLines piece_lines(std::string_view text, Span span);

}  // namespace template_verify
