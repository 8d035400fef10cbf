// F-string and t-string rewriting; see interpolated.hpp for the shapes.
#include "python_safe_eval/interpolated.hpp"

#include <array>
#include <string>

#include "support/internal_failure.hpp"

namespace zarvo::python_safe_eval {

namespace ast = vesk::python_ast;
using vesk::TextRange;

namespace {

// Deeper than the parser's nesting budget ever lets a format spec go.
constexpr int kMaxSpecDepth = 256;

void check_depth(int depth) {
  zarvo::support::check_invariant(depth <= kMaxSpecDepth, "safe-eval: format spec nested past the parser's budget");
}

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
}

template <class Visit>
void for_each_fstring_part(const ast::FStringValue& value, Visit&& visit) {
  if (const auto* single = std::get_if<ast::FStringPart>(&value.inner)) {
    visit(*single);
  } else {
    for (const ast::FStringPart& part : std::get<ast::NodeList<ast::FStringPart>>(value.inner)) visit(part);
  }
}

template <class Visit>
void for_each_tstring_part(const ast::TStringValue& value, Visit&& visit) {
  if (const auto* single = std::get_if<ast::TString>(&value.inner)) {
    visit(*single);
  } else {
    for (const ast::TString& part : std::get<ast::NodeList<ast::TString>>(value.inner)) visit(part);
  }
}

size_t field_count(ast::NodeList<ast::InterpolatedStringElement> elements) {
  size_t count = 0;
  for (const ast::InterpolatedStringElement& element : elements) {
    count += std::holds_alternative<ast::InterpolatedElement>(element) ? 1 : 0;
  }
  return count;
}

// Whether field `index` of `count` in one `format` call is formatted by a
// `format` call of its own, which its tuple then holds as a string: every
// field but the last, so that each is formatted before the next one's value
// is evaluated, as Python does.
bool formatted_first(size_t index, size_t count) { return index + 1 < count; }

// A field formatted first sits two levels deeper: in its own call's tuple.
uint32_t fstring_field_levels(int spec_depth, bool first) { return (spec_depth == 0 ? 2 : 3) + (first ? 2 : 0); }
uint32_t tstring_field_levels(int spec_depth, bool first) {
  return (spec_depth == 0 ? 2 : spec_depth == 1 ? 4 : 5) + (first ? 2 : 0);
}

// How one kind of string nests its fields in the rewrite: their levels by
// spec depth and by whether they are formatted first, and which depth's
// fields are the arguments of one `format` call (an f-string's own fields;
// the fields of a t-string's spec).
struct FieldNesting {
  uint32_t (*levels)(int spec_depth, bool first);
  int call_depth;
};

// `spec_depth` is 0 for the string's own fields, 1 for those of their
// specs, and so on. A field sits deeper when it is formatted first, or when
// the field whose spec holds it is (`first`); `index` counts the fields of
// one `format` call, `count` of them in all.
void gather_elements(ast::NodeList<ast::InterpolatedStringElement> elements, std::vector<InterpolatedField>& out,
                     int spec_depth, const FieldNesting& nesting, bool first, size_t& index, size_t count) {
  check_depth(spec_depth);
  for (ast::InterpolatedStringElement& element : elements) {
    auto* field = std::get_if<ast::InterpolatedElement>(&element);
    if (field == nullptr) continue;
    const bool own = first || (spec_depth == nesting.call_depth && formatted_first(index, count));
    ++index;
    out.push_back({field->expression, nesting.levels(spec_depth, own)});
    if (field->format_spec != nullptr) {
      size_t spec_index = 0;
      gather_elements(field->format_spec->elements, out, spec_depth + 1, nesting, own, spec_index,
                      field_count(field->format_spec->elements));
    }
  }
}

// A self-documenting field with neither conversion nor spec shows its repr.
ast::ConversionFlag effective_conversion(const ast::InterpolatedElement& field) {
  if (field.conversion == ast::ConversionFlag::None && field.debug_text.has_value() && field.format_spec == nullptr) {
    return ast::ConversionFlag::Repr;
  }
  return field.conversion;
}

ast::PythonExpr conversion_value(const NodeFactory& nodes, ast::ConversionFlag conversion, TextRange at) {
  switch (conversion) {
    case ast::ConversionFlag::Str:
      return nodes.string("s", at);
    case ast::ConversionFlag::Repr:
      return nodes.string("r", at);
    case ast::ConversionFlag::Ascii:
      return nodes.string("a", at);
    case ast::ConversionFlag::None:
      break;
  }
  return nodes.none(at);
}

bool has_fields(const ast::InterpolatedStringFormatSpec& spec) {
  for (const ast::InterpolatedStringElement& element : spec.elements) {
    if (std::holds_alternative<ast::InterpolatedElement>(element)) return true;
  }
  return false;
}

// The literal text of a spec without fields, as one string.
ast::PythonExpr literal_spec(const NodeFactory& nodes, const ast::InterpolatedStringFormatSpec& spec) {
  if (spec.elements.size() == 1) {
    return nodes.string(std::get<ast::InterpolatedStringLiteralElement>(spec.elements[0]).value, spec.range);
  }
  std::string text;
  for (const ast::InterpolatedStringElement& element : spec.elements) {
    text += std::get<ast::InterpolatedStringLiteralElement>(element).value;
  }
  return nodes.owned_string(text, spec.range);
}

// A spec template: literals brace-escaped, each field "{" [!c] [":" spec] "}"
// with its value appended to `values` before those of its own spec (the
// order in which `str.format` numbers them).
void append_spec_template(ast::NodeList<ast::InterpolatedStringElement> elements, std::string& out,
                          std::vector<ast::PythonExpr>& values, int depth) {
  check_depth(depth);
  for (const ast::InterpolatedStringElement& element : elements) {
    if (const auto* literal = std::get_if<ast::InterpolatedStringLiteralElement>(&element)) {
      append_escaped(out, literal->value);
      continue;
    }
    const auto& field = std::get<ast::InterpolatedElement>(element);
    if (field.debug_text.has_value()) append_escaped(out, field.debug_text->text);
    out += '{';
    const ast::ConversionFlag conversion = effective_conversion(field);
    if (conversion != ast::ConversionFlag::None) {
      out += '!';
      out += static_cast<char>(conversion);
    }
    values.push_back(*field.expression);
    if (field.format_spec != nullptr) {
      out += ':';
      append_spec_template(field.format_spec->elements, out, values, depth + 1);
    }
    out += '}';
  }
}

// Whether a written-out tree takes the field in its string's text: a plain
// value and a spec that is absent or literal.
bool plain_field(const ast::InterpolatedElement& field, const NodeFactory& nodes) {
  return nodes.is_plain(*field.expression) && (field.format_spec == nullptr || !has_fields(*field.format_spec));
}

bool all_plain(ast::NodeList<ast::InterpolatedStringElement> elements, const NodeFactory& nodes) {
  for (const ast::InterpolatedStringElement& element : elements) {
    const auto* field = std::get_if<ast::InterpolatedElement>(&element);
    if (field != nullptr && !plain_field(*field, nodes)) return false;
  }
  return true;
}

// The (value, conversion, spec) items of an f-string field, as both paths
// write them.
std::array<ast::PythonExpr, 3> fstring_field_items(const ast::InterpolatedElement& field, const NodeFactory& nodes) {
  const TextRange at = TextRange::empty_at(field.range.start());
  const ast::InterpolatedStringFormatSpec* spec = field.format_spec;
  return {*field.expression, conversion_value(nodes, effective_conversion(field), at),
          spec == nullptr ? nodes.string("", TextRange::empty_at(field.range.end())) : literal_spec(nodes, *spec)};
}

// Builds format(template, (value, conversion, spec)...) over `fields`
// replacement fields, whose arguments go straight into the call's list.
class FormatCallBuilder {
 public:
  FormatCallBuilder(const NodeFactory& nodes, size_t fields)
      : nodes_(nodes), fields_(fields), arguments_(nodes.call_arguments(1 + fields)) {}

  void literal(std::string_view text) { append_escaped(template_, text); }

  void field(const ast::InterpolatedElement& field, int depth) {
    if (field.debug_text.has_value()) append_escaped(template_, field.debug_text->text);
    template_ += "{}";
    const TextRange at = TextRange::empty_at(field.range.start());
    const ast::PythonExpr items[3] = {*field.expression, conversion_value(nodes_, effective_conversion(field), at),
                                      spec_value(field, depth)};
    zarvo::support::check_invariant(placed_ < fields_, "safe-eval: more replacement fields than counted");
    ast::PythonExpr tuple = nodes_.tuple_or_written(items, field.range);
    if (formatted_first(placed_, fields_)) {
      const ast::PythonExpr inner[2] = {nodes_.string("{}", at), tuple};
      const ast::PythonExpr outer[3] = {nodes_.call_or_written("format", field.range, inner), nodes_.none(at),
                                        nodes_.string("", at)};
      tuple = nodes_.tuple_or_written(outer, field.range);
    }
    ::new (arguments_ + NodeFactory::kLeadingArguments + 1 + placed_++) ast::PythonExpr(tuple);
  }

  void elements(ast::NodeList<ast::InterpolatedStringElement> elements, int depth) {
    for (const ast::InterpolatedStringElement& element : elements) {
      if (const auto* text = std::get_if<ast::InterpolatedStringLiteralElement>(&element)) {
        literal(text->value);
      } else {
        field(std::get<ast::InterpolatedElement>(element), depth);
      }
    }
  }

  ast::PythonExpr finish(TextRange range) {
    zarvo::support::check_invariant(placed_ == fields_, "safe-eval: fewer replacement fields than counted");
    ::new (arguments_ + NodeFactory::kLeadingArguments)
        ast::PythonExpr(nodes_.owned_string(template_, TextRange::empty_at(range.start())));
    return nodes_.sandbox_call_at("format", range, arguments_, 1 + fields_);
  }

 private:
  ast::PythonExpr spec_value(const ast::InterpolatedElement& field, int depth) const {
    const ast::InterpolatedStringFormatSpec* spec = field.format_spec;
    if (spec == nullptr || !has_fields(*spec)) return fstring_field_items(field, nodes_)[2];
    std::string spec_template;
    std::vector<ast::PythonExpr> items(1);
    append_spec_template(spec->elements, spec_template, items, depth + 1);
    items[0] = nodes_.owned_string(spec_template, TextRange::empty_at(spec->range.start()));
    return nodes_.tuple_or_written(items, spec->range);
  }

  const NodeFactory& nodes_;
  size_t fields_;
  size_t placed_ = 0;
  ast::PythonExpr* arguments_;
  std::string template_;
};

}  // namespace

void gather_interpolated_fields(ast::PythonExpr& expr, std::vector<InterpolatedField>& out) {
  size_t index = 0;
  if (auto* fstring = expr.as<ast::ExprFString>()) {
    size_t count = 0;
    for_each_fstring_part(fstring->value, [&](const ast::FStringPart& part) {
      if (const auto* f = std::get_if<ast::FString>(&part)) count += field_count(f->elements);
    });
    const FieldNesting nesting{fstring_field_levels, 0};
    for_each_fstring_part(fstring->value, [&](const ast::FStringPart& part) {
      if (const auto* f = std::get_if<ast::FString>(&part)) {
        gather_elements(f->elements, out, 0, nesting, false, index, count);
      }
    });
  } else if (auto* tstring = expr.as<ast::ExprTString>()) {
    const FieldNesting nesting{tstring_field_levels, 1};
    for_each_tstring_part(tstring->value, [&](const ast::TString& part) {
      gather_elements(part.elements, out, 0, nesting, false, index, 0);
    });
  }
}

namespace {

// Writes the `format` call of an f-string whose fields are all plain: what
// the generator writes for the call's nodes.
void write_fstring_call(const ast::ExprFString& node, const NodeFactory& nodes, std::string& out) {
  std::string template_text;
  for_each_fstring_part(node.value, [&](const ast::FStringPart& part) {
    if (const auto* literal = std::get_if<ast::StringLiteral>(&part)) {
      append_escaped(template_text, literal->value);
      return;
    }
    for (const ast::InterpolatedStringElement& element : std::get<ast::FString>(part).elements) {
      if (const auto* text = std::get_if<ast::InterpolatedStringLiteralElement>(&element)) {
        append_escaped(template_text, text->value);
      } else {
        const auto& field = std::get<ast::InterpolatedElement>(element);
        if (field.debug_text.has_value()) append_escaped(template_text, field.debug_text->text);
        template_text += "{}";
      }
    }
  });
  nodes.write_call_head("format", node.range, out);
  const ast::PythonExpr template_literal = nodes.string(template_text, TextRange::empty_at(node.range.start()));
  nodes.append_plain_arguments({&template_literal, 1}, out);
  size_t count = 0;
  for_each_fstring_part(node.value, [&](const ast::FStringPart& part) {
    if (const auto* f = std::get_if<ast::FString>(&part)) count += field_count(f->elements);
  });
  size_t index = 0;
  for_each_fstring_part(node.value, [&](const ast::FStringPart& part) {
    const auto* f = std::get_if<ast::FString>(&part);
    if (f == nullptr) return;
    for (const ast::InterpolatedStringElement& element : f->elements) {
      if (const auto* field = std::get_if<ast::InterpolatedElement>(&element)) {
        const bool first = formatted_first(index++, count);
        if (first) {
          out += ", (";
          nodes.write_call_head("format", field->range, out);
          out += ", '{}'";
        }
        const std::array<ast::PythonExpr, 3> items = fstring_field_items(*field, nodes);
        out += ", (";
        for (size_t i = 0; i < items.size(); ++i) {
          if (i > 0) out += ", ";
          nodes.plain_source(items[i], out);
        }
        out += ')';
        if (first) out += "), None, '')";
      }
    }
  });
  out += ')';
}

}  // namespace

ast::PythonExpr rewrite_fstring(const ast::ExprFString& node, const NodeFactory& nodes) {
  size_t fields = 0;
  for_each_fstring_part(node.value, [&](const ast::FStringPart& part) {
    if (const auto* f = std::get_if<ast::FString>(&part)) fields += field_count(f->elements);
  });
  FormatCallBuilder builder(nodes, fields);
  for_each_fstring_part(node.value, [&](const ast::FStringPart& part) {
    if (const auto* literal = std::get_if<ast::StringLiteral>(&part)) {
      builder.literal(literal->value);
    } else {
      builder.elements(std::get<ast::FString>(part).elements, 0);
    }
  });
  return builder.finish(node.range);
}

namespace {

// The interpolation(value, '', conversion, spec) items of a t-string field
// whose spec has no fields.
std::array<ast::PythonExpr, 4> tstring_field_items(const ast::InterpolatedElement& field, const NodeFactory& nodes) {
  const TextRange at = TextRange::empty_at(field.range.start());
  return {*field.expression, nodes.string("", at), conversion_value(nodes, effective_conversion(field), at),
          field.format_spec == nullptr ? nodes.string("", at) : literal_spec(nodes, *field.format_spec)};
}

// Writes the `template` call of a t-string whose fields are all plain: what
// the generator writes for the call's nodes.
void write_tstring_call(const ast::ExprTString& node, const NodeFactory& nodes, std::string& out) {
  nodes.write_call_head("template", node.range, out);
  for_each_tstring_part(node.value, [&](const ast::TString& part) {
    for (const ast::InterpolatedStringElement& element : part.elements) {
      if (const auto* literal = std::get_if<ast::InterpolatedStringLiteralElement>(&element)) {
        const ast::PythonExpr string = nodes.string(literal->value, literal->range);
        nodes.append_plain_arguments({&string, 1}, out);
        continue;
      }
      const auto& field = std::get<ast::InterpolatedElement>(element);
      if (field.debug_text.has_value()) {
        const ast::PythonExpr debug = nodes.string(field.debug_text->text, TextRange::empty_at(field.range.start()));
        nodes.append_plain_arguments({&debug, 1}, out);
      }
      out += ", ";
      nodes.write_call_head("interpolation", field.range, out);
      nodes.append_plain_arguments(tstring_field_items(field, nodes), out);
      out += ')';
    }
  });
  out += ')';
}

// About the length of a deferred string's call: the string's text and, per
// field, the call or tuple around it (and the `format` call formatting it
// first) and a name's `variable` call.
size_t deferred_bytes(const ast::PythonExpr& expr, size_t fields) {
  return 48 + expr.range().len().raw + 192 * fields;
}

}  // namespace

ast::PythonExpr rewrite_tstring(const ast::ExprTString& node, const NodeFactory& nodes) {
  // One argument per literal element and per field, one more per field's
  // debug text; they go straight into the call's list.
  size_t count = 0;
  for_each_tstring_part(node.value, [&](const ast::TString& part) {
    for (const ast::InterpolatedStringElement& element : part.elements) {
      const auto* field = std::get_if<ast::InterpolatedElement>(&element);
      count += field != nullptr && field->debug_text.has_value() ? 2 : 1;
    }
  });
  ast::PythonExpr* arguments = nodes.call_arguments(count);
  ast::PythonExpr* next = arguments + NodeFactory::kLeadingArguments;
  for_each_tstring_part(node.value, [&](const ast::TString& part) {
    for (const ast::InterpolatedStringElement& element : part.elements) {
      if (const auto* literal = std::get_if<ast::InterpolatedStringLiteralElement>(&element)) {
        ::new (next++) ast::PythonExpr(nodes.string(literal->value, literal->range));
        continue;
      }
      const auto& field = std::get<ast::InterpolatedElement>(element);
      const TextRange at = TextRange::empty_at(field.range.start());
      if (field.debug_text.has_value()) ::new (next++) ast::PythonExpr(nodes.string(field.debug_text->text, at));
      ast::PythonExpr spec = nodes.string("", at);
      if (field.format_spec != nullptr) {
        if (has_fields(*field.format_spec)) {
          FormatCallBuilder builder(nodes, field_count(field.format_spec->elements));
          builder.elements(field.format_spec->elements, 1);
          spec = builder.finish(field.format_spec->range);
        } else {
          spec = literal_spec(nodes, *field.format_spec);
        }
      }
      const std::array<ast::PythonExpr, 4> items = {*field.expression, nodes.string("", at),
                                                    conversion_value(nodes, effective_conversion(field), at), spec};
      ::new (next++) ast::PythonExpr(nodes.call_or_written("interpolation", field.range, items));
    }
  });
  zarvo::support::check_invariant(next == arguments + NodeFactory::kLeadingArguments + count,
                                  "safe-eval: t-string arguments miscounted");
  return nodes.sandbox_call_at("template", node.range, arguments, count);
}

bool defer_interpolated(ast::PythonExpr& expr, const NodeFactory& nodes) {
  if (!nodes.written_out()) return false;
  bool plain = true;
  size_t fields = 0;
  const auto take = [&](ast::NodeList<ast::InterpolatedStringElement> elements) {
    plain = plain && all_plain(elements, nodes);
    fields += field_count(elements);
  };
  if (const auto* fstring = expr.as<ast::ExprFString>()) {
    for_each_fstring_part(fstring->value, [&](const ast::FStringPart& part) {
      if (const auto* f = std::get_if<ast::FString>(&part)) take(f->elements);
    });
  } else if (const auto* tstring = expr.as<ast::ExprTString>()) {
    for_each_tstring_part(tstring->value, [&](const ast::TString& part) { take(part.elements); });
  } else {
    return false;
  }
  if (!plain) return false;
  nodes.defer(expr, deferred_bytes(expr, fields));
  return true;
}

bool WrittenOutSource::write(const ast::PythonExpr& expr, std::string& out) const {
  if (const auto* name = expr.as<ast::ExprName>()) {
    if (!NodeFactory::is_marked(*name)) return false;
    nodes_.write_variable(*name, out);
    return true;
  }
  if (!NodeFactory::is_deferred(expr)) return false;
  if (const auto* fstring = expr.as<ast::ExprFString>()) {
    write_fstring_call(*fstring, nodes_, out);
  } else {
    write_tstring_call(*expr.as<ast::ExprTString>(), nodes_, out);
  }
  return true;
}

}  // namespace zarvo::python_safe_eval
