// The shortcut's scanner; see python_simple_text.hpp.
#include "template_parser/builder/python_simple_text.hpp"

#include <array>
#include <cstdint>
#include <cstddef>
#include <iterator>

#include "python_safe_eval/transformer.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/short_text.hpp"

namespace zarvo::template_parser {

namespace {

constexpr size_t kIntegerDigitLimit = 18;
// The reader refuses a text nested past its budget of 202 levels. Here only
// prefixes (`not`, signs) and the right-leaning `**` nest; a text with more
// of them than this goes to the reader, whatever its length.
constexpr size_t kNestingLimit = 32;

// The safe-expression check refuses a text whose rewritten tree is nested
// past `kMaxNestingDepth`: a left-leaning chain (`a+a+…`, `a.b.c…`,
// `a[0][0]…`) costs a level per step. Every operator node, prefix,
// attribute and subscript of a simple text comes with a token of its own
// (a joint, a sign or `not`, a ".", a "[" or an index's "-"), so the
// deepest node sits at most that many levels down, and a free name or a
// sandbox call there two more. A text whose count could pass the limit goes
// to the reader, which decides it exactly.
constexpr size_t kLevelLimit = python_safe_eval::kMaxNestingDepth - 2;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

// Longest first, so that "**" is not read as "*" followed by "*".
constexpr std::array<std::string_view, 19> kBinaryOperators = {
    "**", "//", "<<", ">>", "==", "!=", "<=", ">=", "+", "-", "*", "/", "%", "@", "&", "|", "^", "<", ">"};

// A left-to-right scan that records each name read. Every `read_*` either
// consumes what it names and returns true, or returns false (the text is
// not simple; the position is then of no further use).
class SimpleScanner {
 public:
  // Room for two names, which most simple texts do not pass.
  explicit SimpleScanner(std::string_view text) : text_(text) { names_.reserve(2); }

  size_t at() const { return at_; }
  bool at_end() const { return at_ == text_.size(); }
  // Whether the tokens that open a level, read so far, keep the deepest
  // node within the safe-expression check's limit.
  bool within_levels() const { return levels_ <= kLevelLimit; }
  std::vector<Token>& names() { return names_; }

  void skip_blanks() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }

  // A plain name that is no keyword; its text in `name`.
  bool read_name(std::string_view& name) {
    const size_t start = at_;
    if (at_ == text_.size() || !is_name_start(text_[at_])) return false;
    while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
    name = text_.substr(start, at_ - start);
    return is_plain_ascii_name(name);
  }

  // A name that is read: recorded with its position.
  bool read_used_name() {
    const size_t start = at_;
    std::string_view name;
    if (!read_name(name)) return false;
    names_.push_back(Token{std::string(name), start, at_, {1, start + 1}});
    return true;
  }

  bool read_attributes() {
    while (at_ < text_.size() && text_[at_] == '.') {
      ++levels_;
      ++at_;
      std::string_view attribute;
      if (!read_name(attribute)) return false;
    }
    return true;
  }

  bool read_integer() {
    const size_t start = at_;
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    const size_t digits = at_ - start;
    if (digits == 0 || digits > kIntegerDigitLimit || (digits > 1 && text_[start] == '0')) return false;
    // "1.5", "1e3", "1j", "0x1" and "1_0" are other literals.
    return at_ == text_.size() || !(is_name_char(text_[at_]) || text_[at_] == '.');
  }

  bool read_string() {
    const char quote = text_[at_];
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == quote) {
        ++at_;
        return true;
      }
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
    }
    return false;
  }

  bool read_index() {
    skip_blanks();
    if (at_ == text_.size()) return false;
    const char c = text_[at_];
    if (c == '"' || c == '\'') {
      if (!read_string()) return false;
    } else if (c == '-' || is_digit(c)) {
      if (c == '-') {
        ++levels_;
        ++at_;
      }
      if (!read_integer()) return false;
    } else if (!read_used_name() || !read_attributes()) {
      return false;
    }
    skip_blanks();
    if (at_ == text_.size() || text_[at_] != ']') return false;
    ++at_;
    return true;
  }

  bool read_chain() {
    if (!read_used_name()) return false;
    while (at_ < text_.size()) {
      if (text_[at_] == '.') {
        if (!read_attributes()) return false;
      } else if (text_[at_] == '[') {
        ++levels_;
        ++at_;
        if (!read_index()) return false;
      } else {
        break;
      }
    }
    return true;
  }

  // `None`, `True` or `False`, standing alone.
  bool read_constant() {
    if (text_[at_] != 'N' && text_[at_] != 'T' && text_[at_] != 'F') return false;
    for (const std::string_view word : {"None", "True", "False"}) {
      const size_t end = at_ + word.size();
      if (starts_with_short(text_.substr(at_), word) && (end == text_.size() || !is_name_char(text_[end]))) {
        at_ = end;
        return true;
      }
    }
    return false;
  }

  bool read_operand() {
    if (at_ == text_.size()) return false;
    const char c = text_[at_];
    if (c == '"' || c == '\'') return read_string();
    if (is_digit(c)) return read_integer();
    if (read_constant()) return true;
    return read_chain();
  }

  // An operand after its prefix: `not`s where a boolean operand may start
  // (`negatable`: first, or after `and` or `or`), then signs.
  bool read_prefixed_operand(bool negatable) {
    if (negatable) {
      while (read_word("not")) {
        ++nesting_;
        ++levels_;
        skip_blanks();
      }
    }
    while (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+' || text_[at_] == '~')) {
      ++nesting_;
      ++levels_;
      ++at_;
      skip_blanks();
    }
    return nesting_ <= kNestingLimit && read_operand();
  }

  enum class Joint : uint8_t { Boolean, Other, Missing };

  // The operator after an operand. A word operator needs a blank before it
  // (`after_blank`) as well as after.
  Joint read_joint(bool after_blank) {
    ++levels_;
    if (read_operator()) return Joint::Other;
    if (!after_blank) return Joint::Missing;
    if (read_word("and") || read_word("or")) return Joint::Boolean;
    if (read_word("in")) return Joint::Other;
    if (read_word("is")) {
      skip_blanks();
      read_word("not");
      return Joint::Other;
    }
    if (read_word("not")) {
      skip_blanks();
      if (read_word("in")) return Joint::Other;
    }
    return Joint::Missing;
  }

  bool read_operator() {
    const std::string_view rest = text_.substr(at_);
    for (const std::string_view op : kBinaryOperators) {
      if (starts_with_short(rest, op)) {
        if (op.size() == 2 && op[0] == '*' && op[1] == '*') ++nesting_;
        at_ += op.size();
        return true;
      }
    }
    return false;
  }

  // Whether `word` stands at the position, followed by a blank.
  bool read_word(std::string_view word) {
    const size_t end = at_ + word.size();
    if (end >= text_.size() || text_[at_] != word[0] || !same_short_text(text_.substr(at_, word.size()), word) ||
        !is_blank(text_[end])) {
      return false;
    }
    at_ += word.size();
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
  size_t nesting_ = 0;  // prefixes and `**` read so far
  size_t levels_ = 0;   // tokens read so far that may open a level (see kLevelLimit)
  std::vector<Token> names_;
};

bool fits_the_shortcut(std::string_view text) { return !text.empty() && text.size() <= kSimpleTextLimit; }

}  // namespace

std::optional<ParsedExpression> read_simple_python_expression(std::string_view text) {
  if (!fits_the_shortcut(text)) return std::nullopt;
  SimpleScanner scan(text);
  scan.skip_blanks();
  if (!scan.read_prefixed_operand(true)) return std::nullopt;
  while (true) {
    const size_t operand_end = scan.at();
    scan.skip_blanks();
    if (scan.at_end()) break;
    const SimpleScanner::Joint joint = scan.read_joint(scan.at() > operand_end);
    if (joint == SimpleScanner::Joint::Missing) return std::nullopt;
    scan.skip_blanks();
    if (!scan.read_prefixed_operand(joint == SimpleScanner::Joint::Boolean)) return std::nullopt;
  }
  if (!scan.within_levels()) return std::nullopt;
  ParsedExpression parsed;
  parsed.used = std::move(scan.names());
  return parsed;
}

std::optional<LoopVariables> read_simple_python_loop_clause(std::string_view clause) {
  if (!fits_the_shortcut(clause)) return std::nullopt;
  SimpleScanner scan(clause);
  scan.skip_blanks();
  if (!scan.read_used_name()) return std::nullopt;
  const size_t after_variable = scan.at();
  scan.skip_blanks();
  if (scan.at() == after_variable || !scan.read_word("in")) return std::nullopt;
  scan.skip_blanks();
  const size_t variables = scan.names().size();
  if (!scan.read_chain()) return std::nullopt;
  scan.skip_blanks();
  if (!scan.at_end() || !scan.within_levels()) return std::nullopt;
  LoopVariables out;
  std::vector<Token>& names = scan.names();
  out.variables.assign(std::make_move_iterator(names.begin()),
                       std::make_move_iterator(names.begin() + static_cast<ptrdiff_t>(variables)));
  out.used.assign(std::make_move_iterator(names.begin() + static_cast<ptrdiff_t>(variables)),
                  std::make_move_iterator(names.end()));
  return out;
}

}  // namespace zarvo::template_parser
