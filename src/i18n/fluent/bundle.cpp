/*
 * Stores what formatting looks up, namely arguments, functions, messages and terms, and renders
 * numbers and errors as text. A Bundle comes from create, with its plural rules already loaded;
 * functions and resources are added next, and whichever claims a name first keeps it. The message
 * and term tables hold views and pointers into the syntax trees, so the bundle also holds every
 * added resource.
 */
#include "i18n/fluent/bundle.hpp"

#include <algorithm>

#include "vesk/python_literal/float_text.hpp"

namespace zarvo::i18n::fluent {

void FluentArgs::set(std::string name, FluentValue value) {
  // The values stay sorted by name, which the binary search here and in find relies on. Inserting
  // at the position found keeps that order, and setting a name again replaces its value.
  auto it = std::lower_bound(values_.begin(), values_.end(), name,
                             [](const NamedValue& a, const std::string& n) { return a.name < n; });
  if (it != values_.end() && it->name == name) {
    it->value = std::move(value);
  } else {
    values_.insert(it, NamedValue{std::move(name), std::move(value)});
  }
}

const FluentValue* FluentArgs::find(std::string_view name) const {
  auto it = std::lower_bound(values_.begin(), values_.end(), name,
                             [](const NamedValue& a, std::string_view n) { return a.name < n; });
  // lower_bound gives the first name not less than the one sought, which may be a different name,
  // so equality is still checked.
  return it != values_.end() && it->name == name ? &it->value : nullptr;
}

std::string number_text(const FluentNumber& number) {
  std::string text = vesk::python_literal::plain_decimal_text(number.value);
  // Text with any other character, such as a letter, is returned as it is, since zeros appended to
  // it would not be decimals.
  if (number.fraction_digits == 0 || text.find_first_not_of("-0123456789.") != std::string::npos) return text;
  const size_t point = text.find('.');
  const size_t shown = point == std::string::npos ? 0 : text.size() - point - 1;
  // fraction_digits is a minimum and never cuts. With 2, "1.5" becomes "1.50", "3" becomes "3.00"
  // and "1.234" stays unchanged.
  if (shown >= number.fraction_digits) return text;
  if (point == std::string::npos) text += '.';
  text.append(number.fraction_digits - shown, '0');
  return text;
}

std::string resolver_error_text(const ResolverError& error) {
  using K = ResolverError::Kind;
  switch (error.kind) {
    case K::kUnknownMessage: return "Unknown message: " + error.name;
    case K::kUnknownTerm: return "Unknown term: " + error.name;
    case K::kUnknownAttribute: return "Unknown attribute: " + error.name;
    case K::kNoValue: return "No value: " + error.name;
    case K::kUnknownVariable: return "Unknown variable: $" + error.name;
    case K::kUnknownFunction: return "Unknown function: " + error.name + "()";
    case K::kFunctionFailed: return "Function failed: " + error.name + "()";
    case K::kCyclicReference: return "Cyclic reference: " + error.name;
    case K::kTooDeep: return "References nest too deep at " + error.name;
    case K::kBudgetExceeded: return "Too much work: the placeable or referenced-text budget is spent";
  }
  // Reached only if the kind holds a value outside the enumerators, since every case returns.
  return "Resolver error";
}

std::string bundle_error_text(const BundleError& error) {
  switch (error.kind) {
    case BundleError::Kind::kDuplicateMessage: return "Attempt to override an existing message: \"" + error.name + "\"";
    case BundleError::Kind::kDuplicateTerm: return "Attempt to override an existing term: \"" + error.name + "\"";
    case BundleError::Kind::kFunctionName:
      return "Attempt to define an entry named like a function: \"" + error.name + "\"";
  }
  return "Bundle error";
}

std::variant<std::unique_ptr<Bundle>, Bundle::CreateError> Bundle::create(const locale::LocaleId& language) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icu_locale = icu::Locale::forLanguageTag(locale::language_id_text(language), status);
  // A language tag that ICU refuses fails before any plural rules are tried. CreateError still
  // needs a rules type, so this path fills in kCardinal and gives ICU's error name as the reason.
  if (U_FAILURE(status)) return CreateError{PluralRules::Type::kCardinal, u_errorName(status)};
  auto loaded = PluralRules::load(icu_locale);
  if (auto* error = std::get_if<PluralRules::LoadError>(&loaded)) return CreateError{error->type, error->reason};
  // The constructor is private, so make_unique could not call it.
  std::unique_ptr<Bundle> bundle(new Bundle(language));
  bundle->plurals_ = std::get<std::shared_ptr<const PluralRules>>(std::move(loaded));
  return bundle;
}

bool Bundle::add_function(std::string name, FluentFunction function) {
  // Terms are stored without their hyphen, so a function "foo" is refused when either the message
  // "foo" or the term "-foo" exists.
  if (functions_.count(name) > 0 || messages_.count(name) > 0 || terms_.count(name) > 0) return false;
  functions_.emplace(std::move(name), std::move(function));
  return true;
}

std::vector<BundleError> Bundle::add_resource(std::shared_ptr<const Resource> resource) {
  std::vector<BundleError> errors;
  // Room for every entry up front, so a large resource does not rehash.
  messages_.reserve(messages_.size() + resource->entries.size());
  for (const Entry& entry : resource->entries) {
    if (const auto* message = std::get_if<Message>(&entry)) {
      const std::string_view name = message->id.name.text();
      // Functions are checked first, so such a clash is reported as kFunctionName and the entry
      // stays out of the table. Otherwise emplace leaves an existing entry in place, and its false
      // result marks the later one as a duplicate.
      if (functions_.find(name) != functions_.end()) {
        errors.push_back({BundleError::Kind::kFunctionName, std::string(name)});
      } else if (!messages_.emplace(name, message).second) {
        errors.push_back({BundleError::Kind::kDuplicateMessage, std::string(name)});
      }
    } else if (const auto* term = std::get_if<Term>(&entry)) {
      const std::string_view name = term->id.name.text();
      if (functions_.find(name) != functions_.end()) {
        // The table's key has no hyphen; it is put back here so that the error shows the term as
        // written.
        errors.push_back({BundleError::Kind::kFunctionName, "-" + std::string(name)});
      } else if (!terms_.emplace(name, term).second) {
        errors.push_back({BundleError::Kind::kDuplicateTerm, "-" + std::string(name)});
      }
    }
  }
  // The table keys are views of the resource's text and the values point at its entries, so
  // releasing it would leave both dangling. The move comes last because the loop still reads
  // through this pointer.
  resources_.push_back(std::move(resource));
  return errors;
}

std::optional<EntryRef> Bundle::lookup(std::string_view name, bool term) const {
  if (term) {
    auto it = terms_.find(name);
    if (it == terms_.end()) return std::nullopt;
    return EntryRef{true, &it->second->value, &it->second->attributes};
  }
  auto it = messages_.find(name);
  if (it == messages_.end()) return std::nullopt;
  const Message* message = it->second;
  // A null value here means the message exists but has only attributes, which callers must tell
  // apart from the empty result for an unknown name. The pointers lead into a resource the bundle
  // holds, so they must not be used after the bundle is gone.
  return EntryRef{false, message->value ? &*message->value : nullptr, &message->attributes};
}

const FluentFunction* Bundle::function(std::string_view name) const {
  auto it = functions_.find(name);
  // Null means that no function has this name. Otherwise the pointer is to the bundle's own table
  // entry, not a copy.
  return it == functions_.end() ? nullptr : &it->second;
}

}  // namespace zarvo::i18n::fluent
