// String parts and f-/t-string elements as JSON (see json_dump_strings.hpp).
// Format specs nest through replacement fields only as deep as the parser's
// nesting budget allows.
#include "json_dump_strings.hpp"

#include <fmt/format.h>

#include "json_dump.hpp"

namespace pyast_dump {

namespace ast = vesk::python_ast;

namespace {

// The code points of `text`, surrogates in their three-byte form included;
// empty when the text holds no surrogate.
std::vector<uint32_t> code_points_if_surrogate(std::string_view text) {
  std::vector<uint32_t> out;
  bool surrogate = false;
  for (size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    uint32_t c = b0;
    size_t n = 1;
    // The lead byte alone sets the length and the bits to keep. A byte below 0xC0 stands for
    // itself, so a stray continuation byte is taken like ASCII.
    if (b0 >= 0xF0) {
      n = 4;
      c = b0 & 0x07u;
    } else if (b0 >= 0xE0) {
      n = 3;
      c = b0 & 0x0Fu;
    } else if (b0 >= 0xC0) {
      n = 2;
      c = b0 & 0x1Fu;
    }
    // A sequence cut off by the end of the text becomes U+FFFD and uses up one byte. Setting n to
    // 1 also keeps the loop below from reading past the end.
    if (i + n > text.size()) n = 1, c = 0xFFFD;
    // Each further byte adds six bits. ED A0 80 starts as 0xD, becomes 0x360 after A0 and 0xD800
    // after 80, which is a surrogate.
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    surrogate = surrogate || (c >= 0xD800 && c <= 0xDFFF);
    out.push_back(c);
    i += n;
  }
  // An empty result tells text_field to leave the extra field out.
  if (!surrogate) out.clear();
  return out;
}

// Appends string parts to a shared string. parts walks the literals of one expression, and
// elements walks the pieces of an f- or t-string, calling itself for format specs and the callback
// for embedded expressions.
class StringWriter {
 public:
  StringWriter(std::string& out, const std::function<void(const ast::PythonExpr&)>& expr) : out_(out), expr_(expr) {}

  // Writes only a key and its list, with no comma in front, so the caller must already be inside
  // an object and have written the separator.
  void parts(const ast::PythonExpr& e) {
    out_ += "\"parts\":[";
    bool first = true;
    for (const ast::StringPart& part : ast::string_parts(e)) {
      if (!first) out_ += ',';
      first = false;
      if (const auto* const* s = std::get_if<const ast::StringLiteral*>(&part.part)) {
        open("StringLiteral", (*s)->range);
        text_field("value", (*s)->value);
        // Has to be the last call for a part, since flags also closes the object that open began.
        flags((*s)->flags.bits);
      } else if (const auto* const* b = std::get_if<const ast::BytesLiteral*>(&part.part)) {
        open("BytesLiteral", (*b)->range);
        // Bytes are listed as numbers, so none needs text escaping: the value ab gives [97,98].
        out_ += ",\"value\":[";
        for (size_t i = 0; i < (*b)->value.size(); ++i) {
          if (i > 0) out_ += ',';
          out_ += std::to_string((*b)->value[i]);
        }
        out_ += ']';
        flags((*b)->flags.bits);
      } else if (const auto* const* f = std::get_if<const ast::FString*>(&part.part)) {
        open("FStringPart", (*f)->range);
        elements((*f)->elements);
        flags((*f)->flags.bits);
      } else {
        // Unlike the get_if tests above, std::get throws std::bad_variant_access if the part holds
        // another alternative.
        const ast::TString* t = std::get<const ast::TString*>(part.part);
        open("TStringPart", t->range);
        elements(t->elements);
        flags(t->flags.bits);
      }
    }
    out_ += ']';
  }

 private:
  void open(std::string_view type, vesk::TextRange range) {
    out_ += fmt::format("{{\"_type\":\"{}\",\"range\":[{},{}]", type, range.start().raw, range.end().raw);
  }
  // The doubled brace in the format is fmt's escape for one literal brace, which ends the object.
  void flags(uint8_t bits) { out_ += fmt::format(",\"flags\":{}}}", bits); }
  void text_field(std::string_view name, std::string_view value) {
    out_ += fmt::format(",\"{}\":", name);
    write_json_string(out_, value);
    const std::vector<uint32_t> code_points = code_points_if_surrogate(value);
    // The field takes its name from the one beside it: a "value" holding just U+D800 also gets
    // "value_code_points":[55296].
    if (!code_points.empty()) out_ += fmt::format(",\"{}_code_points\":[{}]", name, fmt::join(code_points, ","));
  }

  void elements(const ast::NodeList<ast::InterpolatedStringElement>& list) {
    out_ += ",\"elements\":[";
    for (uint32_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ',';
      if (const auto* literal = std::get_if<ast::InterpolatedStringLiteralElement>(&list[i])) {
        open("Literal", literal->range);
        text_field("value", literal->value);
        out_ += '}';
        continue;
      }
      const auto& field = std::get<ast::InterpolatedElement>(list[i]);
      open("Interpolation", field.range);
      out_ += ",\"expression\":";
      expr_(*field.expression);
      out_ += ",\"debug_text\":";
      // Present only when the field kept its debug text; its three pieces are written apart, each
      // with its own surrogate check.
      if (field.debug_text) {
        out_ += '{';
        out_ += "\"_type\":\"DebugText\"";
        text_field("leading", field.debug_text->leading());
        text_field("expression", field.debug_text->expression());
        text_field("trailing", field.debug_text->trailing());
        out_ += '}';
      } else {
        out_ += "null";
      }
      out_ += fmt::format(",\"conversion\":\"{}\"", ast::variant_name(field.conversion));
      out_ += ",\"format_spec\":";
      if (field.format_spec != nullptr) {
        open("FormatSpec", field.format_spec->range);
        // The spec has elements of its own, which may be replacement fields again, so this
        // recurses.
        elements(field.format_spec->elements);
        out_ += '}';
      } else {
        out_ += "null";
      }
      out_ += '}';
    }
    out_ += ']';
  }

  std::string& out_;
  const std::function<void(const ast::PythonExpr&)>& expr_;
};

}  // namespace

void write_string_parts(std::string& out, const ast::PythonExpr& e,
                        const std::function<void(const ast::PythonExpr&)>& expr) {
  StringWriter(out, expr).parts(e);
}

}  // namespace pyast_dump
