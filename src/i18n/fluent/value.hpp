// Values passed through the Fluent resolver and to custom functions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::i18n::fluent {

// A number: a double plus the count of fraction digits it shows (at least).
struct FluentNumber {
  double value = 0;
  uint32_t fraction_digits = 0;
};

struct FluentValue {
  enum class Kind : uint8_t { kText, kNumber, kNone, kError };
  Kind kind = Kind::kNone;
  std::string text;  // kText; for a number literal, the literal as written
  FluentNumber number;

  static FluentValue of_text(std::string text) { return FluentValue{Kind::kText, std::move(text), {}}; }
  static FluentValue of_number(double value, uint32_t fraction_digits = 0) {
    return FluentValue{Kind::kNumber, {}, FluentNumber{value, fraction_digits}};
  }
  static FluentValue none() { return FluentValue{}; }
  static FluentValue error() { return FluentValue{Kind::kError, {}, {}}; }
};

struct NamedValue {
  std::string name;
  FluentValue value;
};

// A custom function: the resolved positional values, and the named values
// sorted by name (byte order, unique). It returns one value; the error value
// reports a failure.
using FluentFunction = std::function<FluentValue(std::span<const FluentValue>, std::span<const NamedValue>)>;

// The arguments of one format call, kept sorted by name.
class FluentArgs {
 public:
  void reserve(size_t count) { values_.reserve(count); }
  void set(std::string name, FluentValue value);
  const FluentValue* find(std::string_view name) const;
  std::span<const NamedValue> values() const { return values_; }

 private:
  std::vector<NamedValue> values_;
};

// The text of a number value: the shortest digits that read back as the
// double, positional, padded with zeros to its fraction digits ("1.50").
std::string number_text(const FluentNumber& number);

}  // namespace zarvo::i18n::fluent
