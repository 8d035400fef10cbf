/*
 * Formats decimals, percents, currencies, units and lists for one locale, and caches that work by
 * locale. NumberShape::learn loads the parser data and tries to learn the decimal and percent
 * layouts; currencies, units and list styles are learned on first use and kept under the shape's
 * own lock. What a learned layout cannot write goes to an ICU formatter. NumberShapeCache finds
 * shapes by locale text and then by a formatting key that several texts may share; in shared mode
 * it locks for the lookups but not for the learning.
 */
#include "i18n/format/number_shape.hpp"

#include <unicode/numberformatter.h>

#include "i18n/fluent/plural_rules.hpp"
#include "i18n/format/list_unit_format.hpp"
#include "i18n/format/number_parser_data.hpp"
#include "i18n/format/percent_format.hpp"
#include "i18n/format/percent_input.hpp"
#include "i18n/format/unit_plural.hpp"
#include "i18n/locale/formatting_locale.hpp"

namespace zarvo::i18n {

namespace {

namespace number = icu::number;

// Values a layout must write exactly as ICU does before it is kept: signs,
// leading and trailing zeros, every grouping threshold, long values.
constexpr std::string_view kDecimalChecks[] = {
    "0",    "-0",    "+0",     "+1",      "-1",       "7",        "007",     "0.5",
    "0.30000", "1.50", "1234567.891", "-1234.5", "+1234.5", "1000", "10000", "100000",
    "1000000", "0001000", "-0.001", "12345678901234567890.5", "-98765432109876543210"};
constexpr std::string_view kPercentChecks[] = {
    "0", "-0", "50", "12.5", "-25", "100", "1000", "10000", "100000", "1234567.89", "-1234567.8912", "0.001",
    "123456789012345678901234567890"};
// Each is completed with as many 5s as the currency has fraction digits: 1234567 becomes
// 1234567.55 for two digits and stays as it is for none.
constexpr std::string_view kCurrencyIntegers[] = {
    "0", "-0", "+1", "-1", "7", "007", "1000", "10000", "100000", "1234567", "-1234", "123456789012345678901234567890"};

std::optional<std::string> icu_text(const number::LocalizedNumberFormatter& formatter,
                                    const support::ExactDecimal& value) {
  auto text = format_with(formatter, value);
  if (text.index() != 0) return std::nullopt;
  return std::get<0>(std::move(text));
}

// ICU's percent unit adds the sign but does not multiply by 100, so the value must already be in
// percent: 12.5 is written as 12.5%.
number::LocalizedNumberFormatter percent_formatter(const icu::Locale& locale, const support::ExactDecimal& shifted) {
  // The standard display: an explicit "+" shows no sign.
  return fluent::with_shown_range(number::NumberFormatter::withLocale(locale).unit(icu::NoUnit::percent()), shifted)
      .sign(UNUM_SIGN_AUTO);
}

}  // namespace

std::unique_ptr<NumberShape> NumberShape::learn(const icu::Locale& locale) {
  auto numbers = load_number_parser_data(locale, "");
  if (numbers.index() != 0) return nullptr;
  auto shape = std::make_unique<NumberShape>();
  shape->locale_ = locale;
  shape->numbers_ = std::get<NumberParserData>(std::move(numbers));
  // The reader keeps a reference to numbers_, so numbers_ is filled first, and the shape lives on
  // the heap, where handing over its pointer does not move it.
  shape->reader_.emplace(shape->numbers_);
  // A locale without percent parser data still gets a shape; percent_parser_ just stays empty.
  if (auto percent = build_percent_parser(locale, ""); percent.index() == 0) {
    shape->percent_parser_ = std::get<PercentParserData>(std::move(percent));
  }
  const auto base = number::NumberFormatter::withLocale(locale);
  const auto fixed = base.precision(number::Precision::fixedFraction(2));
  const auto fixed_plus = fixed.sign(UNUM_SIGN_ALWAYS);
  LayoutLearning decimal;
  decimal.standard = &fixed;
  decimal.explicit_plus = &fixed_plus;
  decimal.digits = shape->numbers_.digits;
  // The probes show two fixed fraction digits, but each check value is formatted with its own
  // shown digits, so 1.50 and 0.30000 are compared in full.
  decimal.icu = [&](const support::ExactDecimal& value) { return icu_text(fluent::with_shown_range(base, value), value); };
  decimal.checks = kDecimalChecks;
  shape->decimal_ = learn_number_layout(decimal);
  // Prepared formatters are built only when no layout was kept; with a layout, format_decimal
  // needs ICU just for values beyond NumberLayout::fits.
  if (!shape->decimal_) shape->prepared_.emplace(locale);

  const auto percent = base.unit(icu::NoUnit::percent()).precision(number::Precision::fixedFraction(2));
  const std::string system = shape->numbers_.numbering_system;
  LayoutLearning percents;
  percents.standard = &percent;
  percents.digits = shape->numbers_.digits;
  percents.localize = [system](std::string text) { return localize_percent_sign(std::move(text), system); };
  percents.icu = [&](const support::ExactDecimal& value) { return icu_text(percent_formatter(locale, value), value); };
  percents.checks = kPercentChecks;
  shape->percent_ = learn_number_layout(percents);
  return shape;
}

// Both alternatives are strings, so only the index tells them apart: 0 holds the text, 1 the
// error. That is why results are built with in_place_index.
std::variant<std::string, std::string> NumberShape::format_decimal(const support::ExactDecimal& value) const {
  if (decimal_ && NumberLayout::fits(value)) {
    std::string out;
    decimal_->write(value, out);
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(out));
  }
  return prepared_ ? prepared_->format(value) : PreparedNumberFormats::fresh_for(locale_, value);
}

std::variant<std::string, std::string> NumberShape::format_percent(const support::ExactDecimal& shifted) const {
  std::string out;
  if (percent_ && NumberLayout::fits(shifted)) {
    percent_->write(shifted, out);
  } else {
    auto text = format_with(percent_formatter(locale_, shifted), shifted);
    if (text.index() == 1) return text;
    out = localize_percent_sign(std::get<0>(std::move(text)), numbers_.numbering_system);
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(out));
}

// Looks the code up under the lock, learns without it so that other callers do not wait for ICU,
// then locks again to store. Two threads may learn the same code at once; emplace keeps the first
// result and both return that one. When the cache is full, the result is returned but not kept.
std::shared_ptr<const CurrencyShape> NumberShape::currency(std::string_view code) const {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (auto it = currencies_.find(code); it != currencies_.end()) return it->second;
  }
  auto learned = std::make_shared<CurrencyShape>();
  learned->fraction = icu_currency_fraction(code);
  UErrorCode status = U_ZERO_ERROR;
  const std::u16string units(code.begin(), code.end());
  const icu::CurrencyUnit unit(units.c_str(), status);
  // Otherwise the layout stays empty, and format_currency leaves the amount, or the error for a
  // bad code, to ICU.
  if (U_SUCCESS(status) && learned->fraction.digits >= 0 && learned->fraction.digits <= 6) {
    const auto formatter = currency_formatter(locale_, unit);
    const std::string fraction =
        learned->fraction.digits > 0 ? "." + std::string(static_cast<size_t>(learned->fraction.digits), '5') : "";
    std::vector<std::string> checks;
    for (const std::string_view integer : kCurrencyIntegers) checks.push_back(std::string(integer) + fraction);
    // Taken after the last push_back, since growing the vector may move the strings these views
    // point into.
    const std::vector<std::string_view> views(checks.begin(), checks.end());
    LayoutLearning currencies;
    currencies.standard = &formatter;
    currencies.fraction_digits = learned->fraction.digits;
    currencies.leading_zeros = false;
    currencies.digits = numbers_.digits;
    currencies.icu = [&](const support::ExactDecimal& value) { return icu_text(formatter, value); };
    currencies.checks = views;
    learned->layout = learn_number_layout(currencies);
  }
  const std::lock_guard<std::mutex> guard(lock_);
  if (currencies_.size() >= kCurrencyCapacity) return learned;
  return currencies_.emplace(std::string(code), std::move(learned)).first->second;
}

// The code is read only when ICU has to write the amount, so it must be the one `currency` was
// learned for.
std::variant<std::string, std::string> NumberShape::format_currency(const CurrencyShape& currency,
                                                                    std::string_view code,
                                                                    const support::ExactDecimal& amount) const {
  if (currency.layout && NumberLayout::fits(amount)) {
    std::string out;
    currency.layout->write(amount, out);
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(out));
  }
  UErrorCode status = U_ZERO_ERROR;
  const std::u16string units(code.begin(), code.end());
  const icu::CurrencyUnit unit(units.c_str(), status);
  if (U_FAILURE(status)) return std::variant<std::string, std::string>(std::in_place_index<1>, u_errorName(status));
  return format_with(currency_formatter(locale_, unit), amount);
}

std::variant<std::string, std::string> NumberShape::format_unit(std::string_view unit, UNumberUnitWidth width,
                                                                const support::ExactDecimal& value) const {
  std::string key(unit);
  // The same unit reads differently at each width, so the width's number joins the key: meter with
  // UNUM_UNIT_WIDTH_SHORT, which is 1, gives meter1.
  key += static_cast<char>('0' + static_cast<int>(width));
  std::shared_ptr<const UnitShape> found;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (auto it = units_.find(key); it != units_.end()) found = it->second;
  }
  if (!found) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::MeasureUnit measure = icu::MeasureUnit::forIdentifier(std::string(unit), status);
    if (U_FAILURE(status)) return std::variant<std::string, std::string>(std::in_place_index<1>, u_errorName(status));
    auto learned = std::make_shared<UnitShape>(
        UnitShape{number::NumberFormatter::withLocale(locale_).unit(measure).unitWidth(width), {}});
    // Slot n holds a formatter that shows exactly n fraction digits, so ordinary values need none
    // built per call.
    for (int32_t digits = 0; digits < PreparedNumberFormats::kPreparedFractionDigits; ++digits) {
      learned->prepared[static_cast<size_t>(digits)].emplace(
          learned->base.precision(number::Precision::minMaxFraction(digits, digits)));
    }
    const std::lock_guard<std::mutex> guard(lock_);
    if (units_.size() < kUnitCapacity) units_.emplace(key, learned);
    found = std::move(learned);
  }
  const int32_t fraction = -value.lowest_shown();
  // 12.50 has lowest_shown -2 and takes slot 2. An explicit plus, shown leading zeros or a longer
  // fraction needs a formatter made for that value.
  if (value.sign() != support::DecimalSign::kPositive && fraction < PreparedNumberFormats::kPreparedFractionDigits &&
      !value.shows_leading_zeros()) {
    return format_unit_amount(found->base, *found->prepared[static_cast<size_t>(fraction)], locale_, unit, value);
  }
  return format_unit_amount(found->base, fluent::with_shown_range(found->base, value), locale_, unit, value);
}

std::variant<const ListShape*, std::string> NumberShape::list(UListFormatterType type,
                                                             UListFormatterWidth width) const {
  const size_t slot = static_cast<size_t>(type == ULISTFMT_TYPE_AND ? 0 : 3) + static_cast<size_t>(width) % 3;
  // The usual path takes no lock: this acquire load pairs with the release store below, so a
  // pointer seen here leads to a fully built ListShape.
  if (const ListShape* known = lists_[slot].load(std::memory_order_acquire)) return known;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<const icu::ListFormatter> created(icu::ListFormatter::createInstance(locale_, type, width, status));
  if (U_FAILURE(status) || !created) return std::string(u_errorName(status));
  auto learned = std::make_unique<ListShape>();
  // Must come before the move on the next line, which leaves `created` empty.
  learned->layout = learn_list_layout(*created);
  learned->formatter = std::move(created);
  const std::lock_guard<std::mutex> guard(lock_);
  // Another thread may have filled the slot meanwhile. Its shape stays and this one is dropped,
  // because pointers to the first may already be in use.
  if (!list_owners_[slot]) {
    list_owners_[slot] = std::move(learned);
    lists_[slot].store(list_owners_[slot].get(), std::memory_order_release);
  }
  return list_owners_[slot].get();
}

std::variant<std::string, std::string> NumberShape::format_list(UListFormatterType type, UListFormatterWidth width,
                                                                std::span<const std::string_view> values) const {
  auto found = list(type, width);
  if (auto* error = std::get_if<std::string>(&found)) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, std::move(*error));
  }
  const ListShape& shape = *std::get<const ListShape*>(found);
  if (shape.layout) {
    if (auto joined = shape.layout->join(values)) {
      return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(*joined));
    }
  }
  return join_list(*shape.formatter, values);
}

// True means that a layout was learned; format_list may still turn to ICU when join gives nothing.
// A formatter ICU cannot create counts as false.
bool NumberShape::writes_list(UListFormatterType type, UListFormatterWidth width) const {
  const auto found = list(type, width);
  const auto* shape = std::get_if<const ListShape*>(&found);
  return shape != nullptr && (*shape)->layout.has_value();
}

std::shared_ptr<const NumberShape> NumberShapeCache::shape(std::string_view locale) {
  if (access_ == Access::kSerialized) {
    last_shape_ = nullptr;  // a shape lent before may leave below
    return find_or_learn(locale);
  }
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (auto it = by_text_.find(locale); it != by_text_.end()) return it->second;
  }
  return find_or_learn(locale);
}

// Serialized mode lends a bare pointer and skips the lookup when the locale repeats. Shared mode
// hands over a share instead, since another thread could make the shape leave at any moment.
ShapeRef NumberShapeCache::lend(std::string_view locale) {
  if (access_ == Access::kShared) return ShapeRef(shape(locale));
  if (last_shape_ != nullptr && locale == last_locale_) return ShapeRef(last_shape_);
  // Cleared first, because find_or_learn may drop that very shape, and a failed lookup must not
  // leave the old pointer behind.
  last_shape_ = nullptr;
  // The cache keeps a share of every shape it holds: the one lent lives
  // until a later call makes it leave.
  const NumberShape* found = find_or_learn(locale).get();
  if (found != nullptr) {
    last_locale_.assign(locale);
    last_shape_ = found;
  }
  return ShapeRef(found);
}

// by_text_ is only a shortcut into shapes_, so a full one is emptied whole; texts are found again
// by their formatting key.
void NumberShapeCache::remember(std::string_view locale, const std::shared_ptr<const NumberShape>& shape) {
  if (by_text_.size() >= kTextCapacity) by_text_.clear();
  by_text_.insert_or_assign(std::string(locale), shape);
}

// Gives null when the locale cannot be read or learned. Nothing is stored then, so the next call
// tries again.
std::shared_ptr<const NumberShape> NumberShapeCache::find_or_learn(std::string_view locale) {
  const bool shared = access_ == Access::kShared;
  if (!shared) {
    if (auto it = by_text_.find(locale); it != by_text_.end()) return it->second;
  }
  std::unique_lock<std::mutex> guard(lock_, std::defer_lock);
  if (shared) guard.lock();
  // Shapes are kept by the locale's formatting part: texts that differ only
  // where no formatter reads share one.
  const std::optional<std::string> formatting = keys_.key_of(locale);
  if (!formatting) return nullptr;
  if (auto it = shapes_.find(*formatting); it != shapes_.end()) {
    remember(locale, it->second);
    return it->second;
  }
  if (shared) guard.unlock();
  auto read = icu_locale_of(locale);
  if (read.index() != 0) return nullptr;
  std::shared_ptr<const NumberShape> learned = NumberShape::learn(std::get<icu::Locale>(read));
  if (!learned) return nullptr;
  if (shared) guard.lock();
  // Another thread may have stored this key while the lock was open; emplace then keeps that
  // shape, and order_ gets no second entry.
  auto [it, inserted] = shapes_.emplace(*formatting, std::move(learned));
  if (inserted) {
    order_.push_back(it->first);
    // The shape stored first leaves, however recently it was used; callers that hold a share keep
    // it alive.
    if (order_.size() > kCapacity) {
      shapes_.erase(order_.front());
      order_.pop_front();
      // Texts may name the shape that left; they find theirs again.
      by_text_.clear();
    }
  }
  remember(locale, it->second);
  return it->second;
}

}  // namespace zarvo::i18n
