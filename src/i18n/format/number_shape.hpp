// The number shape of a locale: what ICU's decimal, percent and currency
// formatters write there, learned once from their own output, so that
// numbers, percents and currencies are written in one pass and read back
// with the same data. Formatting and reading share this one record, and ICU
// stays the oracle: a layout is kept only where it wrote its check values
// exactly as ICU did, and whatever it does not cover still goes to ICU.
//
// `NumberShapeCache` keeps the shapes of the locales one catalog is asked
// for, bounded and behind its own lock. A cached shape only stands for work
// that succeeded, so results, errors and their order are those of the
// uncached path: a locale that does not parse, or whose data fails, is
// never cached and takes that path each time.
#pragma once

#include <unicode/listformatter.h>
#include <unicode/locid.h>

#include <cstdint>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "i18n/artifact/parser_artifact.hpp"
#include "i18n/format/currency_format.hpp"
#include "i18n/format/list_layout.hpp"
#include "i18n/format/list_unit_format.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_input.hpp"
#include "i18n/format/number_layout.hpp"
#include "i18n/locale/formatting_locale.hpp"

namespace zarvo::i18n {

// One currency in one locale: its standard fraction data and, where ICU's
// output could be learned, its layout.
struct CurrencyShape {
  CurrencyFraction fraction;
  std::optional<NumberLayout> layout;
};

// ICU's list formatter of one type and width and, where its output could be
// learned, its layout.
struct ListShape {
  std::unique_ptr<const icu::ListFormatter> formatter;
  std::optional<ListLayout> layout;
};

// ICU's formatter of one unit at one width, prepared for the common shown
// fraction digit counts.
struct UnitShape {
  icu::number::LocalizedNumberFormatter base;
  std::array<std::optional<icu::number::LocalizedNumberFormatter>, PreparedNumberFormats::kPreparedFractionDigits> prepared;
};

class NumberShape {
 public:
  static constexpr size_t kCurrencyCapacity = 32;
  static constexpr size_t kUnitCapacity = 64;

  // Learns the shape of a locale already read; nullptr when its number
  // parser data does not load.
  static std::unique_ptr<NumberShape> learn(const icu::Locale& locale);

  const icu::Locale& locale() const { return locale_; }
  const NumberParserData& numbers() const { return numbers_; }
  // Reads typed numbers with `numbers()`.
  const NumberReader& number_reader() const { return *reader_; }
  // Absent when the percent probes could not be learned (the uncached path
  // reports why).
  const std::optional<PercentParserData>& percent_parser() const { return percent_parser_; }

  // Whether numbers and percents are written in one pass (else by ICU).
  bool writes_decimal() const { return decimal_.has_value(); }
  bool writes_percent() const { return percent_.has_value(); }

  // The value as ICU's decimal formatter writes it, or ICU's error name.
  std::variant<std::string, std::string> format_decimal(const support::ExactDecimal& value) const;
  // A ratio already multiplied by 100, as ICU's percent formatter writes it
  // with the locale's percent sign.
  std::variant<std::string, std::string> format_percent(const support::ExactDecimal& shifted) const;
  // The currency's fraction data and layout, learned on first use (at most
  // `kCurrencyCapacity` codes are kept; others are learned per call).
  std::shared_ptr<const CurrencyShape> currency(std::string_view code) const;
  // An amount already rounded to the currency's digits.
  std::variant<std::string, std::string> format_currency(const CurrencyShape& currency, std::string_view code,
                                                         const support::ExactDecimal& amount) const;
  // A value with a unit identifier at an ICU unit width, or ICU's error
  // name (an identifier ICU refuses is never kept).
  std::variant<std::string, std::string> format_unit(std::string_view unit, UNumberUnitWidth width,
                                                     const support::ExactDecimal& value) const;
  // The values joined by ICU's list patterns of a type and width (in one
  // pass where the layout was learned), or ICU's error name.
  std::variant<std::string, std::string> format_list(UListFormatterType type, UListFormatterWidth width,
                                                     std::span<const std::string_view> values) const;
  // Whether lists of the type and width are joined in one pass (learned on
  // first use; false also when ICU has no formatter for them).
  bool writes_list(UListFormatterType type, UListFormatterWidth width) const;

 private:
  icu::Locale locale_;
  NumberParserData numbers_;
  std::optional<NumberReader> reader_;  // reads with `numbers_`, which never moves
  std::optional<PercentParserData> percent_parser_;
  std::optional<NumberLayout> decimal_;
  std::optional<NumberLayout> percent_;
  std::optional<PreparedNumberFormats> prepared_;  // only where the decimal layout is absent
  mutable std::mutex lock_;  // guards the currencies, units and lists learned
  mutable std::map<std::string, std::shared_ptr<const CurrencyShape>, std::less<>> currencies_;
  mutable std::map<std::string, std::shared_ptr<const UnitShape>, std::less<>> units_;
  // By type and width: set once under `lock_`, then read without it.
  mutable std::array<std::unique_ptr<const ListShape>, 6> list_owners_;
  mutable std::array<std::atomic<const ListShape*>, 6> lists_{};

  // The list shape of a type and width, learned on first use, or ICU's
  // error name.
  std::variant<const ListShape*, std::string> list(UListFormatterType type, UListFormatterWidth width) const;
};

// A shape lent to one call: owned (a share of it) when the cache is shared
// between threads, borrowed when its one user serializes the calls.
class ShapeRef {
 public:
  ShapeRef() = default;
  explicit ShapeRef(std::shared_ptr<const NumberShape> owned) : owned_(std::move(owned)), shape_(owned_.get()) {}
  explicit ShapeRef(const NumberShape* borrowed) : shape_(borrowed) {}

  explicit operator bool() const { return shape_ != nullptr; }
  const NumberShape* operator->() const { return shape_; }
  const NumberShape& operator*() const { return *shape_; }

 private:
  std::shared_ptr<const NumberShape> owned_;
  const NumberShape* shape_ = nullptr;
};

class NumberShapeCache {
 public:
  static constexpr size_t kCapacity = 64;
  // Locale texts remembered with their shapes (a full map starts over).
  static constexpr size_t kTextCapacity = 4096;

  // kShared: any number of threads at once, behind the cache's lock.
  // kSerialized: one caller that never overlaps two calls (a binding object
  // used only under the interpreter lock): no lock, and `lend` lends the
  // shape without counting a share of it.
  enum class Access : uint8_t { kShared, kSerialized };

  explicit NumberShapeCache(Access access = Access::kShared) : access_(access) {}

  // The shape of the locale text, learned on first use and kept by the
  // text's formatting part (locale/formatting_locale.hpp), so texts that
  // differ only where no formatter reads share one (the oldest shape leaves
  // when the cache is full); nullptr when the text does not parse or its
  // data does not load.
  std::shared_ptr<const NumberShape> shape(std::string_view locale);

  // The same for one call: with kSerialized, a borrowed shape that stays
  // valid until the cache's next `shape` or `lend` (the last locale asked
  // is answered without a search).
  ShapeRef lend(std::string_view locale);

  // How many shapes and locale texts are kept (for tests).
  size_t shapes() {
    const std::lock_guard<std::mutex> guard(lock_);
    return shapes_.size();
  }
  size_t texts() {
    const std::lock_guard<std::mutex> guard(lock_);
    return by_text_.size();
  }

 private:
  std::shared_ptr<const NumberShape> find_or_learn(std::string_view locale);
  void remember(std::string_view locale, const std::shared_ptr<const NumberShape>& shape);

  Access access_;
  std::mutex lock_;  // unused with kSerialized
  // By formatting key, and the texts seen with them.
  std::map<std::string, std::shared_ptr<const NumberShape>, std::less<>> shapes_;
  std::map<std::string, std::shared_ptr<const NumberShape>, std::less<>> by_text_;
  std::deque<std::string> order_;
  locale::FormattingKeys keys_;  // the formatting keys of texts seen
  std::string last_locale_;  // kSerialized: the last locale lent, and its shape
  const NumberShape* last_shape_ = nullptr;
};

// The shape from `cache` when one is given, else nothing.
inline ShapeRef cached_shape(NumberShapeCache* cache, std::string_view locale) {
  return cache != nullptr ? cache->lend(locale) : ShapeRef();
}

}  // namespace zarvo::i18n
