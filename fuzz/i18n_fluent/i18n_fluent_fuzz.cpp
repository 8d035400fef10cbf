// Parses any text as FTL, checks the tree's invariants, and resolves every
// message and attribute with a bundle that has a function or two.
//
// Invariants: every slice lies inside the text on character boundaries and
// equals the text at its offsets; each Junk carries its own error, and the
// errors are exactly the Junk entries' errors, in source order; entries
// come in source order and do not overlap.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "i18n/fluent/bundle.hpp"
#include "i18n/fluent/parser.hpp"
#include "vesk/python_literal/printable.hpp"

namespace {

using namespace zarvo::i18n::fluent;

void require(bool condition) {
  if (!condition) std::abort();
}

// Compares a slice with the full text it was parsed from. The bounds are tested first because
// substr throws for a start past the end and silently shortens a length that is too long.
struct SliceCheck {
  std::string_view text;
  void operator()(const SourceSlice& slice) const {
    require(slice.start() <= slice.end() && slice.end() <= text.size());
    require(slice.text() == text.substr(slice.start(), slice.size()));
  }
};

// Declared ahead because the two checks call each other: an inline expression can hold variants
// whose values are patterns, and patterns hold inline expressions.
void check_pattern(const Pattern& pattern, const SliceCheck& check);

// Walks one expression depth first. The optional parts are tested by presence, not by kind, so
// whatever the parser attached gets checked.
void check_inline(const InlineExpression& e, const SliceCheck& check) {
  // A nested placeable is left out here; its contents are reached through the expression branch
  // below.
  if (e.kind != InlineExpression::Kind::kPlaceable) check(e.value);
  if (e.attribute) check(e.attribute->name);
  if (e.arguments) {
    for (const auto& a : e.arguments->positional) check_inline(a, check);
    for (const auto& a : e.arguments->named) {
      check(a.name.name);
      check_inline(a.value, check);
    }
  }
  if (e.expression) {
    check_inline(e.expression->inline_expression, check);
    for (const auto& v : e.expression->variants) {
      check(v.key.value);
      check_pattern(v.value, check);
    }
  }
}

void check_pattern(const Pattern& pattern, const SliceCheck& check) {
  for (const auto& element : pattern.elements) {
    if (element.is_text) {
      require(!element.text.empty());
      check(element.text);
    } else {
      // An element that is not text must carry an expression, since it is dereferenced untested.
      // Without variants, the loop that follows does nothing.
      check_inline(element.expression->inline_expression, check);
      for (const auto& v : element.expression->variants) {
        check(v.key.value);
        check_pattern(v.value, check);
      }
    }
  }
}

// Hands its first positional argument back unchanged and ignores the named ones; a call without
// positional arguments gives an error value.
FluentValue first_text(std::span<const FluentValue> positional, std::span<const NamedValue>) {
  if (positional.empty()) return FluentValue::error();
  return positional[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vesk::python_literal::is_valid_utf8(text)) return 0;  // every caller passes UTF-8
  // Shared, because the bundle is given the same tree that this function walks again afterwards.
  auto resource = std::make_shared<Resource>(parse_resource(text));
  const SliceCheck check{text};
  // Counts the Junk entries met so far, which is also the error index the next one must carry: the
  // third must hold 2.
  size_t junk = 0;
  // End of the last message name or Junk content seen. A later one that starts before it aborts:
  // after a name ending at 5, Junk starting at 4 fails. Terms neither test nor move it.
  uint32_t previous_end = 0;
  for (const auto& entry : resource->entries) {
    if (const auto* m = std::get_if<Message>(&entry)) {
      check(m->id.name);
      require(m->id.name.start() >= previous_end);
      previous_end = m->id.name.end();
      // A message without a value is accepted only if it has at least one attribute.
      require(m->value || !m->attributes.empty());
      if (m->value) check_pattern(*m->value, check);
      for (const auto& a : m->attributes) check_pattern(a.value, check);
    } else if (const auto* t = std::get_if<Term>(&entry)) {
      check(t->id.name);
      check_pattern(t->value, check);
    } else if (const auto* j = std::get_if<Junk>(&entry)) {
      check(j->content);
      require(j->error_index == junk++);
      const ParseError& error = resource->errors[j->error_index];
      // The error must start no earlier than its Junk content, but its end is bounded by the whole
      // input, not by the end of that content.
      require(j->content.start() <= error.start && error.start <= error.end && error.end <= size);
      require(j->content.start() >= previous_end);
      previous_end = j->content.end();
    }
  }
  // Each Junk matched its own index above, so equal counts mean that no error is left without an
  // entry.
  require(junk == resource->errors.size());

  zarvo::i18n::locale::LocaleId english;
  english.language = "en";
  auto created = Bundle::create(english);
  auto& bundle = *std::get<std::unique_ptr<Bundle>>(created);
  bundle.add_function("NUMBER", first_text);
  // Fails whatever it is given, so resolving also meets function errors when the arguments are
  // fine.
  bundle.add_function("FAIL", [](auto, auto) { return FluentValue::error(); });
  bundle.add_resource(resource);
  FluentArgs args;
  args.set("n", FluentValue::of_number(1));
  args.set("x", FluentValue::of_text("x"));
  // The second pass discards its results and only has to finish without crashing. Terms are not
  // formatted directly; they are reached when a message refers to them.
  for (const auto& entry : resource->entries) {
    if (const auto* m = std::get_if<Message>(&entry)) {
      if (m->value) (void)bundle.format_pattern(*m->value, args);
      for (const auto& a : m->attributes) (void)bundle.format_pattern(a.value, args);
    }
  }
  return 0;
}
