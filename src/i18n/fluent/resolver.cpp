// The resolver: patterns to text, with the error and budget rules of
// bundle.hpp. Recursion follows the tree (bounded by the parser's nesting
// limit) and references (bounded by kMaxReferenceDepth).
#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include <unicode/utf8.h>

#include "i18n/fluent/bundle.hpp"

namespace zarvo::i18n::fluent {

namespace {

void append_code_point(std::string& out, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  char buffer[4];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
  out.append(buffer, static_cast<size_t>(length));
}

// The parser admitted only \\, \", \uXXXX and \UXXXXXX.
std::string decode_string_literal(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // A backslash with nothing after it is copied as it stands, so raw[i + 1] below stays in
    // range.
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    const char e = raw[i + 1];
    if (e == 'u' || e == 'U') {
      const size_t digits = e == 'u' ? 4 : 6;
      uint32_t c = 0;
      std::from_chars(raw.data() + i + 2, raw.data() + std::min(raw.size(), i + 2 + digits), c, 16);
      append_code_point(out, c);
      i += 1 + digits;
    } else {
      out += e;
      ++i;
    }
  }
  return out;
}

// Keeps the digits typed after the point beside the value, since plural selection depends on them:
// "1.50" gives 1.5 with 2 fraction digits, "1" gives 1 with 0.
FluentNumber number_literal(std::string_view raw) {
  FluentNumber number;
  std::from_chars(raw.data(), raw.data() + raw.size(), number.value);
  const size_t point = raw.find('.');
  if (point != std::string_view::npos) number.fraction_digits = static_cast<uint32_t>(raw.size() - point - 1);
  return number;
}

void append_text_lf(std::string& out, std::string_view text) {
  size_t from = 0;
  while (true) {
    const size_t cr = text.find("\r\n", from);
    if (cr == std::string_view::npos) break;
    out.append(text.substr(from, cr - from));
    // Drops only the CR: the next slice begins at the LF, so "a\r\nb" is appended as "a" and
    // "\nb". A lone CR is not matched and stays in the text.
    from = cr + 1;
  }
  out.append(text.substr(from));
}

constexpr size_t kFewArguments = 2;
// Room for a typical message, so its text is not moved while it grows.
constexpr size_t kInitialTextCapacity = 64;

// `count` values: in `few` when they fit, else in `many`.
template <typename Value>
std::span<Value> arguments_in(std::array<Value, kFewArguments>& few, std::vector<Value>& many, size_t count) {
  if (count <= few.size()) return std::span<Value>(few.data(), count);
  // The returned span points into `many`, so the caller must keep the vector alive and leave its
  // size alone while using the span.
  many.resize(count);
  return std::span<Value>(many);
}

class Resolver {
 public:
  Resolver(const Bundle& bundle, std::vector<ResolverError>& errors) : bundle_(bundle), errors_(errors) {}

  // The pattern being formatted counts as being resolved.
  void run(const Pattern& p, const FluentArgs* args, std::string& out) {
    // Takes slot 0 without raising reference_depth_. A reference back to this pattern is thus
    // found as a cycle, while its own text stays outside the byte budget.
    active_[active_count_++] = &p;
    pattern(p, args, out);
  }

  // Appends to `out` and leaves what is already written when the budget stops it. Growth is
  // charged after each element, so text from a nested reference is charged again at every
  // referencing level: 10 bytes two references deep cost 20.
  void pattern(const Pattern& p, const FluentArgs* args, std::string& out) {
    for (const PatternElement& element : p.elements) {
      if (stopped_) return;
      if (element.is_text) {
        const size_t before = out.size();
        append_text_lf(out, element.text.text());
        if (!charge_text(out.size() - before)) return;
      } else {
        const size_t before = out.size();
        write_expression(*element.expression, args, out);
        if (!charge_text(out.size() - before)) return;
      }
    }
  }

 private:
  bool charge_text(size_t bytes) {
    // Text written at depth 0 is free, so a long top-level message cannot exhaust the budget by
    // itself. True here does not mean "not stopped"; the loop in `pattern` tests stopped_ itself.
    if (reference_depth_ == 0) return true;
    referenced_bytes_ += bytes;
    if (referenced_bytes_ > kMaxReferencedBytes) stop();
    return !stopped_;
  }

  // Stopping is final for this resolver, and the guard keeps it to one kBudgetExceeded error
  // however many callers reach it while unwinding.
  void stop() {
    if (!stopped_) errors_.push_back({ResolverError::Kind::kBudgetExceeded, {}});
    stopped_ = true;
  }

  static void write(const FluentValue& value, std::string& out) {
    switch (value.kind) {
      case FluentValue::Kind::kText:
      case FluentValue::Kind::kError:  // carries its fallback text
        out += value.text;
        break;
      case FluentValue::Kind::kNumber:
        // A number literal is written as it stands: its double would drop
        // digits past the seventeenth, leading zeros, and every digit of a
        // literal beyond the double's range.
        if (value.text.empty()) {
          out += number_text(value.number);
        } else {
          out += value.text;
        }
        break;
      case FluentValue::Kind::kNone:
        break;
    }
  }

  // The error kind matters beyond the text: `select` matches neither names nor numbers against it,
  // so a failed selector takes the default variant.
  static FluentValue fallback(std::string text) {
    FluentValue value = FluentValue::error();
    value.text = "{" + std::move(text) + "}";
    return value;
  }

  // A placeable of a pattern: a select writes its variant in place.
  void write_expression(const Expression& e, const FluentArgs* args, std::string& out) {
    if (!e.is_select()) {
      write(inline_expression(e.inline_expression, args), out);
      return;
    }
    const FluentValue selector = inline_expression(e.inline_expression, args);
    if (stopped_) return;
    // Dereferencing is valid because the parser admits only selects with a default variant, which
    // `select` returns when no key matches.
    pattern(select(selector, e.variants)->value, args, out);
  }

  // Used where a value is needed, such as a nested placeable serving as an argument. A plain
  // expression keeps its kind, so a number stays a number, but a select is collected into a string
  // and becomes text.
  FluentValue expression(const Expression& e, const FluentArgs* args) {
    if (!e.is_select()) return inline_expression(e.inline_expression, args);
    FluentValue selector = inline_expression(e.inline_expression, args);
    if (stopped_) return fallback("");
    const Variant* chosen = select(selector, e.variants);
    std::string out;
    pattern(chosen->value, args, out);
    return FluentValue::of_text(std::move(out));
  }

  // Text matches identifier keys only, so the text "5" does not pick [5]. For a number, numeric
  // keys are tried before the plural category whatever their order: 1 picks [1] even when [one]
  // stands first. Other kinds go straight to the default.
  const Variant* select(const FluentValue& selector, const NodeList<Variant>& variants) {
    const Variant* fallback_variant = nullptr;
    for (const Variant& v : variants) {
      if (v.is_default) fallback_variant = &v;
    }
    if (selector.kind == FluentValue::Kind::kText) {
      for (const Variant& v : variants) {
        if (!v.key.is_number && v.key.value.text() == selector.text) return &v;
      }
    } else if (selector.kind == FluentValue::Kind::kNumber) {
      for (const Variant& v : variants) {
        // Compares values, not shown digits: 1.0 picks [1]. Without that key the digits count
        // again, and in English 1.0 falls in "other" rather than "one".
        if (v.key.is_number && number_literal(v.key.value.text()).value == selector.number.value) return &v;
      }
      const std::string category = bundle_.plural_rules()->select(selector.number, PluralRules::Type::kCardinal);
      for (const Variant& v : variants) {
        if (!v.key.is_number && v.key.value.text() == category) return &v;
      }
    }
    return fallback_variant;
  }

  FluentValue inline_expression(const InlineExpression& e, const FluentArgs* args) {
    // Counts every evaluation, selectors and arguments included, so a variable in doubled braces
    // costs two. Once stopped, later calls return here at once, which lets the recursion unwind
    // quickly.
    if (++placeables_ > kMaxPlaceables) stop();
    if (stopped_) return fallback("");
    using K = InlineExpression::Kind;
    switch (e.kind) {
      case K::kStringLiteral:
        return FluentValue::of_text(decode_string_literal(e.value.text()));
      case K::kNumberLiteral: {
        FluentValue value = FluentValue::of_number(0);
        value.number = number_literal(e.value.text());
        value.text = e.value.text();
        return value;
      }
      case K::kVariableReference: {
        // `args` is the current scope: inside a term it holds just the call's named arguments, so
        // a caller's variable that was not passed is reported as unknown.
        const FluentValue* value = args != nullptr ? args->find(e.value.text()) : nullptr;
        if (value == nullptr) {
          errors_.push_back({ResolverError::Kind::kUnknownVariable, std::string(e.value.text())});
          return fallback("$" + std::string(e.value.text()));
        }
        return *value;
      }
      case K::kMessageReference:
      case K::kTermReference:
        return reference(e, args);
      case K::kFunctionReference:
        return call(e, args);
      case K::kPlaceable:
        return expression(*e.expression, args);
    }
    return FluentValue::none();
  }

  // A message is resolved in the scope of the referring pattern, a term in a fresh one. The result
  // is text in either case, so a selector that refers to a message holding "1" matches identifier
  // keys, not [1].
  FluentValue reference(const InlineExpression& e, const FluentArgs* args) {
    const bool term = e.kind == InlineExpression::Kind::kTermReference;
    std::string name = (term ? "-" : "") + std::string(e.value.text());
    std::string shown = name;
    if (e.attribute) shown += "." + std::string(e.attribute->name.text());
    const auto entry = bundle_.lookup(e.value.text(), term);
    if (!entry) {
      errors_.push_back({term ? ResolverError::Kind::kUnknownTerm : ResolverError::Kind::kUnknownMessage, name});
      return fallback(shown);
    }
    const Pattern* target = entry->value;
    if (e.attribute) {
      target = nullptr;
      for (const Attribute& attribute : *entry->attributes) {
        // There is no break, so among attributes with the same name the last one wins.
        if (attribute.id.name.text() == e.attribute->name.text()) target = &attribute.value;
      }
      if (target == nullptr) {
        errors_.push_back({ResolverError::Kind::kUnknownAttribute, shown});
        return fallback(shown);
      }
    } else if (target == nullptr) {
      errors_.push_back({ResolverError::Kind::kNoValue, name});
      return fallback(shown);
    }
    // Patterns are compared by address, so an attribute may refer to its own message's value
    // without counting as a cycle. Testing this before the depth limit reports a loop as cyclic
    // even at full depth.
    if (std::find(active_.begin(), active_.begin() + active_count_, target) != active_.begin() + active_count_) {
      errors_.push_back({ResolverError::Kind::kCyclicReference, shown});
      return fallback(shown);
    }
    if (reference_depth_ >= kMaxReferenceDepth) {
      errors_.push_back({ResolverError::Kind::kTooDeep, shown});
      return fallback(shown);
    }
    // A term sees only the named arguments of its call.
    FluentArgs term_args;
    const FluentArgs* scope = args;
    if (term) {
      if (e.arguments) {
        for (const NamedArgument& named : e.arguments->named) {
          // Values are evaluated in the caller's scope and before the term is marked active.
          // Positional arguments of a term are not evaluated at all.
          term_args.set(std::string(named.name.name.text()), inline_expression(named.value, args));
        }
      }
      scope = &term_args;
    }
    // The push and the depth change must be undone together, with no return between. The depth
    // check above keeps the index within active_, which has one slot more than kMaxReferenceDepth.
    active_[active_count_++] = target;
    ++reference_depth_;
    std::string out;
    pattern(*target, scope, out);
    --reference_depth_;
    --active_count_;
    return FluentValue::of_text(std::move(out));
  }

  // Arguments are evaluated only once the function is known, so an unknown one adds a single
  // error. A failed argument is still passed on, as an error value for the function to handle.
  FluentValue call(const InlineExpression& e, const FluentArgs* args) {
    const std::string_view name = e.value.text();
    const FluentFunction* function = bundle_.function(name);
    if (function == nullptr) {
      errors_.push_back({ResolverError::Kind::kUnknownFunction, std::string(name)});
      return fallback(std::string(name) + "()");
    }
    // Calls take few arguments: those live here, more on the heap.
    std::array<FluentValue, kFewArguments> few_positional;
    std::array<NamedValue, kFewArguments> few_named;
    std::vector<FluentValue> many_positional;
    std::vector<NamedValue> many_named;
    const std::span<FluentValue> positional =
        arguments_in(few_positional, many_positional, e.arguments->positional.size());
    const std::span<NamedValue> named = arguments_in(few_named, many_named, e.arguments->named.size());
    for (size_t k = 0; k < positional.size(); ++k) {
      positional[k] = inline_expression(e.arguments->positional[k], args);
    }
    for (size_t k = 0; k < named.size(); ++k) {
      const NamedArgument& argument = e.arguments->named[k];
      named[k] = NamedValue{std::string(argument.name.name.text()), inline_expression(argument.value, args)};
    }
    // Functions receive named arguments in byte order of their names, not in source order: style,
    // currency arrives as currency, style.
    if (named.size() > 1) {
      std::stable_sort(named.begin(), named.end(),
                       [](const NamedValue& a, const NamedValue& b) { return a.name < b.name; });
    }
    // After a stop some arguments may be mere fallbacks, so the function is not run on them.
    if (stopped_) return fallback(std::string(name) + "()");
    FluentValue result = (*function)(positional, named);
    if (result.kind == FluentValue::Kind::kError) {
      errors_.push_back({ResolverError::Kind::kFunctionFailed, std::string(name)});
      // The function's own error text is dropped; the output shows the call, as in "{NAME()}".
      return fallback(std::string(name) + "()");
    }
    return result;
  }

  const Bundle& bundle_;
  std::vector<ResolverError>& errors_;
  // The pattern being formatted and the referenced ones being resolved.
  std::array<const Pattern*, kMaxReferenceDepth + 1> active_{};
  // Equals reference_depth_ + 1 while `run` is working, as the outermost pattern is counted here
  // but not there.
  uint32_t active_count_ = 0;
  uint32_t reference_depth_ = 0;
  // This and referenced_bytes_ only grow, so sibling references add up and a small message that
  // fans out widely still meets the limits.
  uint64_t placeables_ = 0;
  uint64_t referenced_bytes_ = 0;
  bool stopped_ = false;
};

}  // namespace

// A new resolver per call gives each call its own budgets. Errors do not discard the text: the
// result carries both, with fallbacks in place of what failed.
FormatResult Bundle::format_pattern(const Pattern& pattern, const FluentArgs& args) const {
  FormatResult result;
  result.text.reserve(kInitialTextCapacity);
  Resolver resolver(*this, result.errors);
  resolver.run(pattern, &args, result.text);
  return result;
}

}  // namespace zarvo::i18n::fluent
