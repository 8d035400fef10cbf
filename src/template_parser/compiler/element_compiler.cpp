// Plain elements, components, and the `is` resolution of `<c-component>`
// and `<c-element>` (see the header for the output).
//
// The node's attributes are sorted into their groups (by reference), and
// a body is handed on, inline for a plain element and as a list of its own
// for a component, whose call is finished by `ComponentCall` once the list
// is done. Errors keep the order of the steps: attributes, then the body, then
// (components) the metadata checks.
#include "template_parser/compiler/element_compiler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "html_transform/ascii.hpp"
#include "html_transform/void_elements.hpp"
#include "support/control_escapes.hpp"
#include "support/text_excerpt.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/compiler/attribute_compiler.hpp"
#include "template_parser/compiler/node_parts.hpp"
#include "template_parser/grammar/template_grammar.hpp"
#include "template_parser/tag_tables.hpp"

namespace zarvo::template_parser {

namespace {

// A blank, then data-zarvo-morph="ignore".
constexpr std::string_view kMorphMarker = " data-zarvo-morph=\"ignore\"";

// Expression and template attributes count by their kind, others by their key. The three `c-`
// prefixes must match in exact case, while `data-cev-` matches in any ASCII case, so `DATA-CEV-x`
// is dynamic too.
bool is_dynamic_attribute(const HtmlAttr& attr) {
  if (attr.kind == HtmlAttrKind::Expression || attr.kind == HtmlAttrKind::Template) return true;
  const std::string_view key = attr.key.content;
  return key.starts_with("@c-") || key.starts_with(":c-") || key.starts_with("$c-") ||
         html_transform::ascii_istarts_with_at(key, 0, "data-cev-");
}

bool is_meta(const HtmlAttr& attr) { return attr.kind == HtmlAttrKind::Meta; }

// Writes the attributes as written, one blank before each; `unquoted_last`
// tells whether the last one ends in an unquoted value, which a `/` right
// after it would join.
CompileStatus emit_static_attributes(const std::vector<HtmlAttr>& attrs, CompileMachine& machine,
                                     bool& unquoted_last) {
  for (const HtmlAttr& attr : attrs) {
    if (is_meta(attr)) continue;
    machine.emit_text(" ");
    machine.emit_text(attr.key.content);
    // Reset for each attribute written, so the flag describes the last one: `type=text disabled`
    // sets it on `type` and clears it again on `disabled`.
    unquoted_last = false;
    // An attribute with an empty value is written as its bare key: `alt=""` comes out as ` alt`.
    if (!attr.inner_value || attr.inner_value->content.empty()) continue;
    if (!attr.value) {
      return compile_value_error(
          fmt::format("Internal error: attribute '{}' has an inner value but no value token", attr.key.content));
    }
    machine.emit_text("=");
    const std::string_view value = attr.value->content;
    machine.emit_text(value);
    // Quoted means at least two characters with the same quote at both ends. `"a"` gives false and
    // `utf-8` gives true; a lone `"` also gives true, since one character cannot both open and
    // close a value.
    unquoted_last = value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front();
  }
  return compile_ok();
}

// The ordinary attributes' calls, in order (none of them is `Meta`).
void write_ordinary_attributes(const std::vector<HtmlAttr>& attrs, NameLists& names, SourceWriter& writer) {
  // The tuple is written even when there is no ordinary attribute, so the arguments after it keep
  // their positions.
  writer.open_tuple();
  for (const HtmlAttr& attr : attrs) {
    if (is_meta(attr)) continue;
    // Meta attributes were skipped above, so the last class is what any kind other than static and
    // expression gets.
    write_attribute(attr.kind == HtmlAttrKind::Static       ? "StaticHtmlAttr"
                    : attr.kind == HtmlAttrKind::Expression ? "ExprHtmlAttr"
                                                            : "TemplateHtmlAttr",
                    attr, names, writer);
  }
  writer.close();
}

// Static attributes go into this one call along with the computed ones, which keeps them all in
// source order. Asking for `value()` first closes the literal that holds `<` and the tag name. The
// span is that of the start tag, not of the whole node.
void emit_dynamic_attributes(const HtmlStartTag& start_tag, CompileMachine& machine) {
  SourceWriter& writer = machine.value();
  NameLists& names = machine.names();
  writer.open_call("ElementAttrsNode");
  writer.source();
  writer.span(start_tag.token.start_index(), start_tag.token.end_index());
  write_ordinary_attributes(start_tag.attrs, names, writer);
  writer.open_tuple();
  // Names are compared in normalized form across all ordinary attributes, so a variable used by
  // two of them is listed once, at the place of its first use.
  names.begin_distinct();
  for (const HtmlAttr& attr : start_tag.attrs) {
    if (is_meta(attr)) continue;
    for (const Token& token : attr.used_variables) {
      const std::string_view name = names.normalized(token.content);
      if (names.add_distinct(name)) writer.str(name);
    }
  }
  writer.close();
  writer.close();
}

// The key's node writes nothing into the tag; the marker ends quoted.
CompileStatus emit_element_meta(const std::vector<HtmlAttr>& attrs, CompileMachine& machine, bool& unquoted_last) {
  // Runs after the ordinary attributes are written, so the marker and the key node follow them in
  // the output wherever they stood in the tag.
  for (const HtmlAttr& attr : attrs) {
    if (!is_meta(attr)) continue;
    const std::string_view key = attr.key.content;
    if (key == "#c-ignore") {
      machine.emit_text(kMorphMarker);
      unquoted_last = false;
    } else if (key == "#c-key") {
      if (!attr.inner_value || is_blank_text(attr.inner_value->content)) {
        return compile_value_error(fmt::format("Internal error: '{}' reached the compiler without its expression value", key));
      }
      // The key is a value of the current list, so it splits the tag's text into a literal before
      // it and one after it. `unquoted_last` is left as it was: with `charset=utf-8` followed by a
      // key, the unquoted value is still what a closing `/` would touch.
      SourceWriter& writer = machine.value();
      writer.open_call("ElementKeyNode");
      write_attribute("ExprHtmlAttr", attr, machine.names(), writer);
      writer.close();
    } else {
      return compile_value_error(fmt::format(
          "Internal error: unexpected '#c-*' attribute '{}' reached the compiler (the parser accepts only '{}' and '{}')",
          key, "#c-key", "#c-ignore"));
    }
  }
  return compile_ok();
}

// The metadata tuple of a component with meta attributes: the mode, then
// the key, then the morph marker; nothing without them.
CompileStatus write_component_metadata(const HtmlStartTag& start_tag, std::string_view mode, CompileMachine& machine) {
  // The attributes are checked and collected before anything is written, so the order of the tuple
  // does not depend on the order in the tag, and an error here leaves no half-written tuple.
  const HtmlAttr* key = nullptr;
  bool ignore = false;
  bool any = false;
  for (const HtmlAttr& attr : start_tag.attrs) {
    if (!is_meta(attr)) continue;
    any = true;
    const std::string_view name = attr.key.content;
    const bool is_key = name == "#c-key";
    if (!is_key && name != "#c-ignore") {
      return compile_value_error(fmt::format("Internal error: unexpected '#c-*' attribute '{}' on component tag", name));
    }
    // Each name is tested against its own record: a second `#c-key` finds the pointer set, a
    // second `#c-ignore` finds the flag set.
    if (is_key ? key != nullptr : ignore) {
      return compile_value_error(fmt::format("Internal error: duplicate '{}' metadata on component tag", name));
    }
    if (is_key) {
      key = &attr;
    } else {
      ignore = true;
    }
  }
  // Without meta attributes the component's call simply ends one argument earlier.
  if (!any) return compile_ok();
  SourceWriter& writer = machine.value();
  // For mode "range" with both attributes the result is ("range", ("key", ExprHtmlAttr(...)),
  // ("morph", "ignore")).
  writer.open_tuple();
  writer.str(mode);
  if (key != nullptr) {
    writer.open_tuple();
    writer.str("key");
    write_attribute("ExprHtmlAttr", *key, machine.names(), writer);
    writer.close();
  }
  if (ignore) {
    writer.open_tuple();
    writer.str("morph");
    writer.str("ignore");
    writer.close();
  }
  writer.close();
  return compile_ok();
}

// The inner value of the first non-empty static `is`, unless a `c-bind`
// is present.
std::optional<std::string> find_static_is_value(const HtmlStartTag& start_tag) {
  // `c-bind` gets a pass of its own because it counts wherever it stands, also after the `is`. No
  // value makes the caller compile the computed form, and an `is` with an empty value ends the
  // same way.
  for (const HtmlAttr& attr : start_tag.attrs) {
    if (attr.key.content == "c-bind") return std::nullopt;
  }
  for (const HtmlAttr& attr : start_tag.attrs) {
    if (is_static_is_attribute(start_tag.name.content, attr.key.content) && attr.inner_value &&
        !attr.inner_value->content.empty()) {
      return attr.inner_value->content;
    }
  }
  return std::nullopt;
}

// Presence alone counts, so an empty `is=""` beside a `c-is` is refused too. It runs before the
// value of `is` is looked at, so this error comes ahead of those about the name.
CompileStatus check_single_is_form(const HtmlStartTag& start_tag) {
  bool has_static = false;
  bool has_dynamic = false;
  for (const HtmlAttr& attr : start_tag.attrs) {
    has_static = has_static || is_static_is_attribute(start_tag.name.content, attr.key.content);
    has_dynamic = has_dynamic || is_dynamic_is_attribute(start_tag.name.content, attr.key.content);
  }
  if (has_static && has_dynamic) {
    return compile_syntax_error(fmt::format("<{}> accepts either 'is' or 'c-is', not both", start_tag.name.content));
  }
  return compile_ok();
}

// The value has become the tag name by now; an attribute left here would be written into the HTML.
// Case is ignored, so `IS` goes as well.
void remove_is_attributes(std::vector<HtmlAttr>& attrs) {
  std::erase_if(attrs, [](const HtmlAttr& attr) { return html_transform::ascii_iequals(attr.key.content, "is"); });
}

// Whether the grammar reads `<name/>` as one tag of that name: the rule that
// decides what a tag is called, so a name written in a value means what the
// same name written as a tag means.
bool is_tag_name_of_its_own(std::string_view name) {
  // Two things must hold: the first tag reaches the end of the text, and its name is the whole of
  // `name`. `a/><b` fails the first, since `<a/>` ends early; `c-card x` fails the second, since
  // the name read is at most `c-card`.
  const std::string tag = fmt::format("<{}/>", name);
  const GrammarResult parsed = TemplateGrammar::parse(TemplateRule::template_, tag);
  if (!parsed.ok()) return false;
  const GrammarPairList elements = parsed.value().root().children();
  if (elements.empty() || !elements.front().has_children()) return false;
  GrammarPair pair = elements.front().children().front();
  if (pair.rule() != TemplateRule::html_tag || pair.end() != tag.size()) return false;
  pair = pair.children().front();
  if (pair.rule() != TemplateRule::html_self_closing_tag) return false;
  for (const GrammarPair child : pair.children()) {
    if (child.rule() == TemplateRule::html_tag_name) return child.text() == name;
  }
  return false;
}

// A static `is` of `<c-component>` names what a `<c-…>` tag could call:
// `is="card"` is `<c-card>`. The names of the built-in tags, and "component"
// and "element", which the generated code uses for the computed forms, are
// no component's.
CompileStatus check_component_name(std::string_view value) {
  const std::string tag = fmt::format("c-{}", value);
  // Catches `is="c-card"`, which would otherwise mean `<c-c-card>`, and suggests "card". The
  // length test ensures that something remains after the prefix, so a bare `c-` goes on to the
  // next check.
  if (value.size() > 2 && html_transform::ascii_iequals(value.substr(0, 2), "c-") &&
      is_valid_html_tag_name(value)) {
    const std::string shown = support::excerpt(value);  // the value a message quotes
    return compile_syntax_error(fmt::format("<c-component>: {} is a tag, not a component name. Write the name "
                                            "without 'c-', e.g. is=\"{}\" for <{}>.",
                                            escaped_quoted(shown), support::excerpt(value.substr(2)), shown));
  }
  if (!is_tag_name_of_its_own(tag)) {
    return compile_syntax_error(fmt::format("<c-component>: {} is not a component name that a tag could "
                                            "call, e.g. is=\"card\" for <c-card>.",
                                            escaped_quoted(support::excerpt(value))));
  }
  if (!is_component_tag(tag) || is_prefixed_name(tag, "component")) {
    return compile_syntax_error(fmt::format("<c-component>: {} names a built-in tag, not a component.",
                                            escaped_quoted(support::excerpt(value))));
  }
  return compile_ok();
}

}  // namespace

// Expects a list without meta attributes and does not filter them; `compile_html_element` makes
// the same test on the full list and skips them itself.
bool is_dynamic_element(const std::vector<HtmlAttr>& ordinary_attrs) {
  return std::any_of(ordinary_attrs.begin(), ordinary_attrs.end(), is_dynamic_attribute);
}

// An ASCII letter, then ASCII letters, digits, `-`, `.` or `_`: `h1` and `my-box` pass, while an
// empty text, `1h` and `a:b` do not.
bool is_valid_html_tag_name(std::string_view text) {
  if (text.empty() || !html_transform::is_ascii_alpha(text.front())) return false;
  for (const char c : text.substr(1)) {
    const bool allowed = html_transform::is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                         c == '_';
    if (!allowed) return false;
  }
  return true;
}

// `copied` marks where the text not yet written begins, so plain runs are appended whole. For
// `a"b` the loop stops at 1, appends `a` and `\"`, and moves `copied` to 2; the tail `b` and the
// closing quote follow after the loop.
std::string escaped_quoted(std::string_view text) {
  std::string out = "\"";
  size_t copied = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t control = support::control_length_at(text, at);
    if (control == 0 && text[at] != '\\' && text[at] != '"') {
      ++at;
      continue;
    }
    out.append(text.substr(copied, at - copied));
    if (control == 0) {
      out += '\\';
      out += text[at++];
    } else {
      // A control may take several bytes, and its last one is what gets escaped. In UTF-8, U+0085
      // is the bytes C2 85, whose last byte equals the code itself.
      support::append_character_escape(out, static_cast<unsigned char>(text[at + control - 1]));
      at += control;
    }
    copied = at;
  }
  out.append(text.substr(copied));
  out.push_back('"');
  return out;
}

// Anything other than a text counts as content, whatever it would render; an empty list has none.
bool has_non_whitespace_children(const std::vector<TemplateElement>& elements) {
  for (const TemplateElement& element : elements) {
    const auto* text = std::get_if<Text>(&element.value);
    if (text == nullptr || !is_html_blank_text(text->token.content)) return true;
  }
  return false;
}

CompileStatus compile_html_element(const Node& node, CompileMachine& machine) {
  const HtmlStartTag& start_tag = node_start_tag(node);
  const std::string_view name = start_tag.name.content;
  const bool is_void = html_transform::is_void_element(name);
  machine.emit_text("<");
  machine.emit_text(name);

  // Computed attributes are written by the runtime, quoted.
  bool unquoted_last = false;
  if (std::any_of(start_tag.attrs.begin(), start_tag.attrs.end(),
                  [](const HtmlAttr& attr) { return !is_meta(attr) && is_dynamic_attribute(attr); })) {
    emit_dynamic_attributes(start_tag, machine);
  } else {
    COMPILE_RETURN_IF_ERROR(emit_static_attributes(start_tag.attrs, machine, unquoted_last));
  }
  COMPILE_RETURN_IF_ERROR(emit_element_meta(start_tag.attrs, machine, unquoted_last));

  // A node with a body takes this path even if its name is a void one, so a caller that wants the
  // void form must remove the body first.
  if (const Template* body = machine.body_of(node)) {
    machine.emit_text(">");
    // The machine writes the closing tag after the body is done, which is later than this return.
    // `name` is a view into the node, so the node must outlive the body; a renamed copy does
    // because `changed()` keeps it.
    return machine.open_inline_body(*body, name);
  }
  if (is_void) {
    // A browser reads a `/` right after an unquoted value as part of it
    // (`charset=utf-8/` is "utf-8/"): a blank keeps the value whole.
    machine.emit_text(unquoted_last ? " />" : "/>");
  } else {
    // An element without a body that is not void gets an explicit closing tag: `<div/>` becomes
    // `<div></div>`.
    machine.emit_text("></");
    machine.emit_text(name);
    machine.emit_text(">");
  }
  return compile_ok();
}

CompileStatus compile_component(const Node& node, std::string_view mode, CompileMachine& machine) {
  const HtmlStartTag& start_tag = node_start_tag(node);
  const std::string_view name = start_tag.name.content;
  if (name.size() < 2 || !name.starts_with("c-")) {
    return compile_value_error(fmt::format("Component node must start with 'c-' prefix: {}", support::excerpt(name)));
  }
  // The call is left open on return. Its source, span and attributes are written here; the body
  // list and the remaining arguments come from `continue_component`, so the argument order is
  // split across the two. `mode` is kept as a view until then and must stay valid.
  SourceWriter& writer = machine.value();
  writer.open_call("ComponentNode");
  writer.source();
  write_node_span(node, writer);
  write_ordinary_attributes(start_tag.attrs, machine.names(), writer);
  return machine.start_node_body(Continuation::Kind::Component, node, mode);
}

CompileResult<const Template*> continue_component(Continuation& continuation, CompileMachine& machine) {
  // With a body, the first call returns it and writes nothing; the next call finds the step done
  // and goes on below. Without one, an empty list is written and the same call goes on.
  if (const Template* body = machine.body_list_step(continuation)) return body;
  const Node& node = *continuation.node;
  SourceWriter& writer = machine.value();
  machine.write_used_names(node);
  const HtmlStartTag& start_tag = node_start_tag(node);
  // Drops `c-` and lowercases the rest, so `<c-Card>` gives "card". The prefix was checked in
  // `compile_component`, which keeps the cut within the name.
  writer.text(ascii_lowercase(std::string_view(start_tag.name.content).substr(2)));
  writer.boolean(node_contains_fills(node));
  COMPILE_RETURN_IF_ERROR(write_component_metadata(start_tag, continuation.name, machine));
  writer.close();
  // A null body inside a successful result means that the call is complete.
  return static_cast<const Template*>(nullptr);
}

CompileStatus prepare_component_tag(const Node& node, CompileMachine& machine) {
  const HtmlStartTag& start_tag = node_start_tag(node);
  COMPILE_RETURN_IF_ERROR(check_single_is_form(start_tag));
  if (is_prefixed_name(start_tag.name.content, "component")) {
    std::optional<std::string> value = find_static_is_value(start_tag);
    if (!value) return compile_component(node, "range", machine);
    COMPILE_RETURN_IF_ERROR(check_component_name(*value));
    // The tree is only read, so the new name and the removed `is` go onto a copy held by
    // `changed()`.
    Node& renamed = machine.changed().copy(node);
    HtmlStartTag& renamed_tag = start_tag_of(renamed);
    renamed_tag.name.content = fmt::format("c-{}", *value);
    std::erase_if(renamed_tag.attrs, [](const HtmlAttr& attr) { return attr.key.content == "is"; });
    return compile_component(renamed, "range", machine);
  }

  // An element that contains fills stays a component call, and its static `is` is not checked
  // here.
  if (node_contains_fills(node)) return compile_component(node, "element", machine);
  std::optional<std::string> value = find_static_is_value(start_tag);
  if (!value) return compile_component(node, "element", machine);
  if (!is_valid_html_tag_name(*value)) {
    return compile_syntax_error(fmt::format("<c-element>: {} is not a valid HTML tag name",
                                            escaped_quoted(support::excerpt(*value))));
  }
  const Template* body = machine.body_of(node);
  const bool void_element = html_transform::is_void_element(*value);
  // A body of mere whitespace is accepted for a void element and dropped below; `is="br"` around a
  // blank gives `<br/>`.
  if (void_element && body != nullptr && has_non_whitespace_children(body->elements)) {
    return compile_syntax_error(fmt::format("<c-element>: void element '{}' cannot have children", *value));
  }
  Node& renamed = machine.changed().copy(node);
  HtmlStartTag& renamed_tag = start_tag_of(renamed);
  renamed_tag.name.content = *value;
  remove_is_attributes(renamed_tag.attrs);
  if (void_element) {
    if (auto* with_body = std::get_if<NodeWithBody>(&renamed.value)) {
      // The new node is built completely from the moved parts before the assignment destroys the
      // old alternative. After it, `with_body` and `renamed_tag` refer to a node that is gone and
      // must not be used.
      renamed.value = NodeSelfClosing{std::move(with_body->start_tag), std::move(with_body->used_variables),
                                      std::move(with_body->introduced_variables), std::move(with_body->comments),
                                      false};
    }
  }
  return compile_html_element(renamed, machine);
}

}  // namespace zarvo::template_parser
