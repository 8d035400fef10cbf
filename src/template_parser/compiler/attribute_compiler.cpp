// Attribute calls and name lists (see the header for the rules).
#include "template_parser/compiler/attribute_compiler.hpp"

#include <fmt/format.h>

#include "template_parser/builder/attribute_builder.hpp"
#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

namespace {

// The `Meta` case and a value outside the enumerators both end in null, which
// `write_attribute_calls` turns into an error.
const char* attribute_class(HtmlAttrKind kind) {
  switch (kind) {
    case HtmlAttrKind::Static:
      return "StaticHtmlAttr";
    case HtmlAttrKind::Expression:
      return "ExprHtmlAttr";
    case HtmlAttrKind::Template:
      return "TemplateHtmlAttr";
    case HtmlAttrKind::Meta:
      break;
  }
  return nullptr;
}

// The call has two arguments: a tuple with one inner tuple per field, then the rest name. Two
// fields give a tuple of two pairs; no fields give an empty tuple, and the second argument is
// still written.
void write_fill_data_binding(const FillDataPattern& pattern, NameLists& names, SourceWriter& writer) {
  writer.open_call("FillDataBinding");
  writer.open_tuple();
  for (const FillDataField& field : pattern.fields) {
    writer.open_tuple();
    writer.str(names.normalized(field.source.content));
    writer.str(names.normalized(field.target.content));
    writer.close();
  }
  writer.close();
  writer.str(pattern.rest ? names.normalized(pattern.rest->content) : std::string_view());
  writer.close();
}

// Each path writes exactly one value before it returns, which keeps the argument count of the call
// opened in `write_attribute`. The cases run from the most specific to the most general, so moving
// one changes which rule wins.
void write_attribute_value(const HtmlAttr& attr, AttributeOwner owner, NameLists& names, SourceWriter& writer) {
  // Both the owner and the exact key are tested, so a `fallback` on an ordinary element keeps its
  // value as written. One without a value falls through to the cases below.
  if (owner == AttributeOwner::Fill && attr.key.content == "fallback" && attr.inner_value) {
    // The name the fill binds its slot's own body to: bound in the NFKC form
    // its body reads it in, as the `data` targets are.
    writer.text(names.normalized(attr.inner_value->content));
    return;
  }
  // Tested before the kind, so a parsed pattern wins over whatever the attribute's kind would
  // write.
  if (attr.fill_data_pattern) {
    const FillDataPattern& pattern = *attr.fill_data_pattern;
    if (pattern.whole) {
      writer.text(names.normalized(pattern.whole->content));
      return;
    }
    write_fill_data_binding(pattern, names, writer);
    return;
  }
  // Must come before the general case, which writes `True` for an empty value: an absent template
  // value has to stay empty text.
  if (attr.kind == HtmlAttrKind::Template) {
    if (!attr.inner_value) {
      writer.text("");
      return;
    }
    const std::string_view inner = attr.inner_value->content;
    if (const auto fragment = detect_fragment(inner)) {
      writer.text(fragment->inner);
      return;
    }
    writer.text(inner);
    return;
  }
  if (attr.inner_value && !attr.inner_value->content.empty()) {
    writer.text(attr.inner_value->content);
    return;
  }
  writer.boolean(true);
}

// `read` turns an item into a reference to its attribute, so one loop serves lists of attributes
// and lists of pointers without copying. On an error the tuple is left open with the earlier calls
// already in it, so the writer's output must not be used after a failed status.
template <class Attrs, class Read>
CompileStatus write_attribute_calls(Attrs attrs, Read read, AttributeOwner owner, NameLists& names,
                                    SourceWriter& writer) {
  writer.open_tuple();
  for (const auto& item : attrs) {
    const HtmlAttr& attr = read(item);
    const char* class_name = attribute_class(attr.kind);
    if (class_name == nullptr) {
      return compile_value_error(fmt::format("Internal error: '#c-*' attribute '{}' reached ordinary attribute compilation",
                                     attr.key.content));
    }
    write_attribute(class_name, attr, names, writer, owner);
  }
  writer.close();
  return compile_ok();
}

// Runs the tuple writer of `NameLists` into a value tree and moves the texts out, so the list and
// the written tuple follow one rule for duplicates. For example, `a`, `b`, `a` gives `a`, `b`.
// `front()` relies on `write_normalized` writing its tuple even when there are no tokens.
template <class Tokens>
std::vector<std::string> normalize_names_of(const Tokens& tokens) {
  NameLists names;
  ValueTreeWriter writer;
  names.write_normalized(tokens, writer);
  std::vector<CodegenValue> tuple = writer.take_items();
  std::vector<std::string> out;
  for (CodegenValue& value : tuple.front().items) out.push_back(std::move(value.text));
  return out;
}

}  // namespace

// The order of the writes is the order of the call's arguments. The kind is not checked here: a
// direct caller chooses the class itself, and only the tuple functions refuse a `Meta` attribute.
void write_attribute(std::string_view class_name, const HtmlAttr& attr, NameLists& names, SourceWriter& writer,
                     AttributeOwner owner) {
  writer.open_call(class_name);
  writer.source();
  writer.span(attr.token.start_index(), attr.token.end_index());
  writer.text(attr.key.content);
  write_attribute_value(attr, owner, names, writer);
  NameLists::write_as_written(attr.used_variables, writer);
  writer.close();
}

CompileStatus write_attribute_tuple(std::span<const HtmlAttr> attrs, NameLists& names, SourceWriter& writer,
                                    AttributeOwner owner) {
  return write_attribute_calls(attrs, [](const HtmlAttr& attr) -> const HtmlAttr& { return attr; }, owner, names,
                               writer);
}

// The pointers are dereferenced unchecked, so none may be null. The owner is fixed as ordinary, so
// a fill's `fallback` passed this way would not be normalized.
CompileStatus write_attribute_tuple(std::span<const HtmlAttr* const> attrs, NameLists& names, SourceWriter& writer) {
  return write_attribute_calls(attrs, [](const HtmlAttr* attr) -> const HtmlAttr& { return *attr; },
                               AttributeOwner::Ordinary, names, writer);
}

std::vector<std::string> normalize_names(std::span<const Token> tokens) { return normalize_names_of(tokens); }

// The explicit span selects the span overload; passing the vector itself would call this function
// again.
std::vector<std::string> normalize_names(const std::vector<Token>& tokens) {
  return normalize_names(std::span<const Token>(tokens));
}

std::vector<std::string> normalize_names(const TreeList<Token>& tokens) { return normalize_names_of(tokens); }

}  // namespace zarvo::template_parser
