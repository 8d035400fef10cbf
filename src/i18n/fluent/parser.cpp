/*
 * Parses Fluent text into a Resource by recursive descent. parse_resource stores the text, then a
 * Parser walks it with one cursor, pos_, and appends entries for messages, terms, comment blocks
 * and stretches it cannot parse. Names, literals and text stay slices of the stored text, while
 * lists and boxed nodes are built in the arena of the same Resource. The first failure in an entry
 * sets failed_ and moves pos_ to the end, so nested steps run out by themselves; the top level
 * then turns the entry into Junk and resumes at a later line.
 */
#include "i18n/fluent/parser.hpp"

#include "i18n/fluent/character_classes.hpp"
#include "support/seeded_hash.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>
#include <utility>

namespace zarvo::i18n::fluent {

namespace {

// What a failed step returns: any result type, default-constructed. After
// a failure the parser stands at the end of the text, so every loop ends and
// the entry's parse unwinds by plain returns; the entry becomes Junk.
struct Failed {
  // Lets one `return fail(...)` serve methods of different result types. The value returned says
  // nothing about success, so the code that stores an entry tests failed_ instead.
  template <typename T>
  operator T() const {  // NOLINT: converts to whatever the failed step returns
    return T{};
  }
};

// The bytes of a name after its first, and the bytes that may end a run
// of text (a CR only when an LF follows it).
constexpr std::array<bool, 256> kIdentifierChars = [] {
  std::array<bool, 256> table{};
  // Bytes of 0x80 and above come out false, so a name ends at the first non-ASCII byte.
  for (int c = 0; c < 256; ++c) table[c] = is_identifier_char(static_cast<char>(c));
  return table;
}();
constexpr std::array<bool, 256> kTextStops = [] {
  std::array<bool, 256> table{};
  for (char c : {'{', '}', '\n', '\r'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// A text piece or a placeable of a pattern being parsed; text pieces that
// begin a continuation line move back to the common indentation at the end.
struct Piece {
  // Offsets into the parser's text, without the document base; slice() adds the base when the
  // elements are made.
  uint32_t start = 0;
  uint32_t end = 0;
  bool is_text = true;
  bool line_head = false;
  // Set for line heads only: the offset where the line's indentation begins, from which the common
  // indentation is counted.
  uint32_t line_start = 0;
  bool closed = false;  // ends with a line end
  NodePtr<Expression> expression;
};

// Holds the state of one parse and is meant for a single run(). Each parsing method starts at pos_
// and leaves it just after what it consumed; a method that looks ahead and finds nothing of its
// own puts pos_ back.
class Parser {
 public:
  Parser(Resource& resource, const SourceText* source, uint64_t* steps)
      : resource_(resource),
        nodes_(resource.sources.nodes()),
        memory_(nodes_.memory()),
        source_(source),
        src_(source->bytes),
        size_(src_.size()),
        steps_(steps) {}

  void run() {
    while (pos_ < size_) {
      bool blank_line = skip_blank_block();
      (void)blank_line;
      if (pos_ >= size_) break;
      // Moves pos_ forward whether the entry parses or becomes Junk, which is what ends this loop.
      parse_top_entry();
    }
    if (steps_ != nullptr) *steps_ = reads_;
  }

 private:
  // --- reading ---------------------------------------------------------

  char at(size_t p) {
    // Reading past the end gives '\0', so lookahead such as pos_ + 1 needs no bounds check. A NUL
    // byte in the text reads the same, so code that must tell the two apart asks at_end as well.
    ++reads_;
    return p < size_ ? src_[p] : '\0';
  }
  bool at_end(size_t p) const { return p >= size_; }
  // Length of the line end at p (2 for CR LF, 1 for LF), 0 when none.
  size_t line_end_length(size_t p) {
    const char c = at(p);
    if (c == '\n') return 1;
    if (c == '\r' && at(p + 1) == '\n') return 2;
    return 0;
  }
  bool at_line_end_or_eof(size_t p) { return at_end(p) || line_end_length(p) > 0; }

  size_t char_end(size_t p) const {
    if (p >= size_) return size_;
    const auto lead = static_cast<unsigned char>(src_[p]);
    // The lead byte gives the expected length, and a stray continuation byte counts as one. The
    // loop below shortens a broken character: for E2 82 41 the end is p + 2, before the 41.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t end = std::min(size_, p + length);
    // Stop at the first byte that does not continue the character.
    for (size_t q = p + 1; q < end; ++q) {
      if ((static_cast<unsigned char>(src_[q]) & 0xC0) != 0x80) return q;
    }
    return end;
  }

  SourceSlice slice(size_t from, size_t to) const {
    // Moves local offsets into document coordinates: with a base of 100, the range 5 to 9 becomes
    // 105 to 109.
    return SourceSlice(source_, source_->base + static_cast<uint32_t>(from), source_->base + static_cast<uint32_t>(to));
  }

  // Records the entry's first error and moves to the end of the text.
  Failed fail(ParseErrorKind kind, size_t from, size_t to, std::string argument = {}) {
    // Callers go on after a failure, for example from parse_identifier to expect('='), and fail
    // again at the end of the text. Keeping only the first error stops those follow-ups from
    // hiding the real one.
    if (!failed_) {
      failed_ = true;
      error_.kind = kind;
      error_.argument = std::move(argument);
      error_.start = source_->base + static_cast<uint32_t>(from);
      error_.end = source_->base + static_cast<uint32_t>(to);
    }
    pos_ = size_;
    return {};
  }
  Failed fail_here(ParseErrorKind kind, std::string argument = {}) {
    return fail(kind, pos_, char_end(pos_), std::move(argument));
  }
  void expect(char c) {
    if (at(pos_) != c) {
      fail_here(ParseErrorKind::kExpectedChar, std::string(1, c));
      return;
    }
    ++pos_;
  }

  void skip_blank_inline() {
    while (at(pos_) == ' ') ++pos_;
  }
  // Spaces and line ends.
  void skip_blank() {
    while (true) {
      if (at(pos_) == ' ') {
        ++pos_;
      } else if (size_t le = line_end_length(pos_)) {
        pos_ += le;
      } else {
        return;
      }
    }
  }
  // Whole lines of spaces only; true when one was skipped.
  bool skip_blank_block() {
    bool skipped = false;
    while (pos_ < size_) {
      size_t q = pos_;
      while (at(q) == ' ') ++q;
      if (at_end(q)) {
        pos_ = q;
        return true;
      }
      const size_t le = line_end_length(q);
      // pos_ stays at the start of this line, before its spaces. An indented line at top level
      // therefore reaches parse_top_entry with a space and becomes Junk.
      if (le == 0) break;
      pos_ = q + le;
      skipped = true;
    }
    return skipped;
  }
  void expect_line_end() {
    // The end of the text counts as a line end, so the last entry needs no newline.
    if (at_end(pos_)) return;
    const size_t le = line_end_length(pos_);
    if (le == 0) {
      fail_here(ParseErrorKind::kExpectedLineEnd);
      return;
    }
    pos_ += le;
  }

  // --- entries ---------------------------------------------------------

  void parse_top_entry() {
    const size_t entry_start = pos_;
    const char c = at(pos_);
    if (c == '#') {
      parse_comment_block();
    } else if (c == '-') {
      Term term = parse_term();
      if (!failed_) resource_.entries.emplace_back(std::move(term));
    } else if (is_letter(c)) {
      Message message = parse_message();
      if (!failed_) resource_.entries.emplace_back(std::move(message));
    } else {
      fail_here(ParseErrorKind::kExpectedEntry);
    }
    if (failed_) add_junk(entry_start);
  }

  // The failed entry from `entry_start` becomes Junk with the error.
  void add_junk(size_t entry_start) {
    // Cleared before anything else is parsed, since a flag left set would discard the next good
    // entry too.
    failed_ = false;
    ParseError error = std::move(error_);
    error_ = ParseError{};
    // Up to the next line that starts with "#", "-" or a letter.
    size_t p = entry_start;
    while (true) {
      while (p < size_ && at(p) != '\n') ++p;
      if (p >= size_) break;
      ++p;
      // Indented lines and lines that start with "}" do not stop the scan, so the rest of a broken
      // multi-line pattern stays in the same Junk. For "a = {\n}\nb = 1" the Junk is "a = {\n}\n"
      // and parsing resumes at "b".
      const char c = at(p);
      if (p >= size_ || c == '#' || c == '-' || is_letter(c)) break;
    }
    pos_ = p;
    // The error goes in before the entry, because Junk refers to it by index, size() - 1.
    resource_.errors.push_back(std::move(error));
    resource_.entries.emplace_back(Junk{slice(entry_start, p), resource_.errors.size() - 1});
  }

  // One comment line at pos_ of any level; returns its level and content.
  std::pair<uint8_t, SourceSlice> parse_comment_line() {
    const size_t line = pos_;
    uint8_t level = 0;
    while (level < 3 && at(pos_) == '#') {
      ++level;
      ++pos_;
    }
    SourceSlice content;
    if (at_line_end_or_eof(pos_)) {
      content = slice(pos_, pos_);
    } else if (at(pos_) == ' ') {
      // Only one blank belongs to the marker; further ones are content, so "#  x" yields " x".
      ++pos_;
      const size_t from = pos_;
      while (!at_line_end_or_eof(pos_)) ++pos_;
      content = slice(from, pos_);
    } else {
      return fail(ParseErrorKind::kExpectedComment, line + level, char_end(line + level));
    }
    expect_line_end();
    return {level, content};
  }

  uint8_t comment_level_at(size_t p) {
    uint8_t level = 0;
    while (level < 3 && at(p + level) == '#') ++level;
    if (level == 0) return 0;
    const size_t q = p + level;
    // Has to accept the same lines as parse_comment_line, without moving pos_. The loop in
    // parse_comment_block relies on this: a line given a level here cannot fail when it is parsed.
    if (at_line_end_or_eof(q) || at(q) == ' ') return level;
    return 0;
  }

  void parse_comment_block() {
    auto [level, first] = parse_comment_line();
    if (failed_) return;
    Comment comment;
    comment.content.push_back(first);
    // Further lines of the same level join the block; a malformed line ends
    // it and becomes Junk of its own.
    while (pos_ < size_ && comment_level_at(pos_) == level) {
      comment.content.push_back(parse_comment_line().second);
    }
    const char next = at(pos_);
    // A "#" comment attaches only to an entry on the very next line. After a blank line, next is a
    // space or a line end and the comment stands alone, as comments of levels 2 and 3 do in any
    // case.
    if (level == 1 && pos_ < size_ && (next == '-' || is_letter(next))) {
      const size_t next_start = pos_;
      if (next == '-') {
        Term term = parse_term();
        if (!failed_) {
          term.comment = std::move(comment);
          resource_.entries.emplace_back(std::move(term));
          return;
        }
      } else {
        Message message = parse_message();
        if (!failed_) {
          message.comment = std::move(comment);
          resource_.entries.emplace_back(std::move(message));
          return;
        }
      }
      // The entry failed, so the comment was not moved and is kept as an entry of its own; the
      // Junk starts after it. add_junk also clears failed_, which keeps parse_top_entry from
      // adding a second Junk that would cover the comment.
      resource_.entries.emplace_back(StandaloneComment{level, std::move(comment)});
      add_junk(next_start);
      return;
    }
    resource_.entries.emplace_back(StandaloneComment{level, std::move(comment)});
  }

  Identifier parse_identifier() {
    if (!is_letter(at(pos_))) return fail_here(ParseErrorKind::kExpectedIdentifier);
    const size_t from = pos_;
    // The rest of the name read straight from the text, counted as reads
    // one by one would be: each character and the one that ends the name.
    size_t p = pos_ + 1;
    while (p < size_ && kIdentifierChars[static_cast<unsigned char>(src_[p])]) ++p;
    // For "abc" this adds 3: "b", "c" and the character after them; the "a" was counted by at().
    reads_ += p - pos_;
    pos_ = p;
    return Identifier{slice(from, pos_)};
  }

  Message parse_message() {
    Message message{.id = {}, .value = {}, .attributes = NodeList<Attribute>(memory_), .comment = {}};
    message.id = parse_identifier();
    skip_blank_inline();
    expect('=');
    skip_blank_inline();
    message.value = parse_pattern(0);
    parse_attributes(message.attributes);
    // A missing value is an error only here, after the attributes, since a message may consist of
    // attributes alone.
    if (!message.value && message.attributes.empty()) {
      return fail_here(ParseErrorKind::kExpectedMessageValue, std::string(message.id.name.text()));
    }
    expect_line_end();
    return message;
  }

  Term parse_term() {
    // The value starts as a list on the arena because a pmr vector keeps its own resource when it
    // is move-assigned. With the default resource here, the assignment below would move the
    // elements one by one into heap memory.
    Term term{.id = {}, .value = Pattern{NodeList<PatternElement>(memory_)}, .attributes = NodeList<Attribute>(memory_),
              .comment = {}};
    expect('-');
    term.id = parse_identifier();
    skip_blank_inline();
    expect('=');
    skip_blank_inline();
    auto value = parse_pattern(0);
    if (!value) return fail_here(ParseErrorKind::kExpectedTermValue, std::string(term.id.name.text()));
    term.value = std::move(*value);
    parse_attributes(term.attributes);
    expect_line_end();
    return term;
  }

  void parse_attributes(NodeList<Attribute>& attributes) {
    while (true) {
      if (line_end_length(pos_) == 0) return;
      // Attributes start on a later line, possibly after blank lines. When no "." follows, going
      // back to the line end leaves it for expect_line_end, which would otherwise fail on the
      // start of the next entry.
      const size_t save = pos_;
      skip_blank();
      if (at(pos_) != '.') {
        pos_ = save;
        return;
      }
      ++pos_;
      const Identifier id = parse_identifier();
      skip_blank_inline();
      expect('=');
      skip_blank_inline();
      auto value = parse_pattern(0);
      if (!value) {
        fail_here(ParseErrorKind::kExpectedAttributeValue, std::string(id.name.text()));
        return;
      }
      attributes.push_back(Attribute{id, std::move(*value)});
    }
  }

  // --- patterns --------------------------------------------------------

  std::optional<Pattern> parse_pattern(uint32_t depth) {
    // One list of pieces per nesting level, reused by every pattern at that
    // level (a pattern's placeables hold patterns only one level deeper).
    std::vector<Piece> own;
    // A nested pattern must be parsed at a greater depth than the one around it; at the same depth
    // it would clear the list the outer pattern is still filling.
    std::vector<Piece>& pieces = depth < piece_lists_.size() ? piece_lists_[depth] : own;
    pieces.clear();
    if (pieces.capacity() == 0) pieces.reserve(8);
    uint32_t common_indent = std::numeric_limits<uint32_t>::max();
    while (true) {
      // One line's worth of text and placeables.
      while (pos_ < size_) {
        const char c = at(pos_);
        if (c == '{') {
          Piece piece;
          piece.is_text = false;
          piece.start = static_cast<uint32_t>(pos_);
          piece.expression = parse_placeable(depth);
          piece.end = static_cast<uint32_t>(pos_);
          pieces.push_back(std::move(piece));
          continue;
        }
        // A "}" that closes a placeable after a variant's text on the same line also ends up here;
        // the closing brace has to stand on a later line.
        if (c == '}') return fail_here(ParseErrorKind::kUnbalancedClosingBrace);
        if (line_end_length(pos_) > 0) break;
        const size_t from = pos_;
        // Plain text read straight from the text up to a brace or a line
        // end (a lone CR is text), one read per character looked at.
        size_t p = pos_;
        while (p < size_) {
          const char d = src_[p];
          if (kTextStops[static_cast<unsigned char>(d)] &&
              (d != '\r' || (p + 1 < size_ && src_[p + 1] == '\n'))) {
            break;
          }
          ++p;
        }
        reads_ += p - pos_ + 1;
        pos_ = p;
        append_text(pieces, from, pos_);
      }
      if (pos_ >= size_) break;
      // At a line end: does the pattern continue on a later line?
      const size_t line_end = pos_;
      const size_t line_end_stop = pos_ + line_end_length(pos_);
      size_t q = line_end_stop;
      // Held back until a further line of the pattern is found, since blank lines after the last
      // one are not part of it. Only their line ends are recorded, not their spaces.
      std::vector<std::pair<size_t, size_t>> blank_lines;
      while (true) {
        size_t r = q;
        while (at(r) == ' ') ++r;
        const size_t le = at_end(r) ? 0 : line_end_length(r);
        if (le == 0) break;
        blank_lines.emplace_back(r, r + le);
        q = r + le;
      }
      size_t r = q;
      while (at(r) == ' ') ++r;
      const size_t indent = r - q;
      if (indent == 0 || at_line_end_or_eof(r)) break;
      const char first = at(r);
      // These characters start a variant, a default variant or an attribute, or close the
      // enclosing placeable. pos_ is still at the line end, where parse_variants and
      // parse_attributes expect it. A "{" is not among them, so a continuation line may begin with
      // a placeable.
      if (first == '[' || first == '*' || first == '.' || first == '}') break;
      // With no pieces yet, the value begins on a line below the "=", and the line ends before it
      // are dropped.
      if (!pieces.empty()) {
        close_line(pieces, line_end, line_end_stop);
        for (const auto& [from, to] : blank_lines) {
          Piece piece;
          piece.start = static_cast<uint32_t>(from);
          piece.end = static_cast<uint32_t>(to);
          piece.closed = true;
          pieces.push_back(std::move(piece));
        }
      }
      // Starts empty at the first character after the indentation. append_text extends it when
      // text follows; before a placeable it stays a piece of its own that can still receive
      // leftover indentation.
      Piece head;
      head.start = head.end = static_cast<uint32_t>(r);
      head.line_head = true;
      head.line_start = static_cast<uint32_t>(q);
      pieces.push_back(std::move(head));
      common_indent = std::min(common_indent, static_cast<uint32_t>(indent));
      pos_ = r;
    }
    Pattern pattern{NodeList<PatternElement>(memory_)};
    // Drop empty text pieces; trim the last element.
    for (auto& piece : pieces) {
      // Only now is the smallest indentation known. With lines indented by 4 and 6 spaces,
      // common_indent is 4 and the second line keeps 2 of its spaces as text. The first line of a
      // value that starts beside the "=" is no line head and does not count.
      if (piece.line_head) piece.start = piece.line_start + common_indent;
    }
    // Works backwards, because blanks and line ends at the end may be spread over several pieces,
    // and stops at a placeable or at text that remains. Only the end of the trimmed slice is used,
    // so indentation kept at the start of the last line survives.
    while (!pieces.empty() && pieces.back().is_text) {
      Piece& last = pieces.back();
      SourceSlice trimmed = slice(last.start, last.end).trimmed();
      last.end = trimmed.end() - source_->base;
      if (last.end > last.start) break;
      pieces.pop_back();
    }
    // Growing step by step would waste memory, as the arena does not reuse what a vector gives
    // back.
    pattern.elements.reserve(pieces.size());
    for (auto& piece : pieces) {
      if (piece.is_text) {
        // Such a piece is a line head directly before a placeable, on a line with just the common
        // indentation.
        if (piece.end == piece.start) continue;
        PatternElement element;
        element.text = slice(piece.start, piece.end);
        pattern.elements.push_back(std::move(element));
      } else {
        PatternElement element;
        element.is_text = false;
        element.expression = std::move(piece.expression);
        pattern.elements.push_back(std::move(element));
      }
    }
    // No error is raised here; each caller reports the missing value in its own terms or, for a
    // message, may accept it.
    if (pattern.elements.empty()) return std::nullopt;
    return pattern;
  }

  // Adds text [from, to); it joins the last piece when that is text ending
  // at `from` and not closed by a line end.
  static void append_text(std::vector<Piece>& pieces, size_t from, size_t to) {
    if (from == to) return;
    if (!pieces.empty() && pieces.back().is_text && pieces.back().end == from && !ends_line(pieces.back())) {
      pieces.back().end = static_cast<uint32_t>(to);
      return;
    }
    Piece piece;
    piece.start = static_cast<uint32_t>(from);
    piece.end = static_cast<uint32_t>(to);
    pieces.push_back(std::move(piece));
  }
  static bool ends_line(const Piece& piece) { return piece.closed; }

  // Ends the current line's text with its line end [from, to).
  static void close_line(std::vector<Piece>& pieces, size_t from, size_t to) {
    // The line end must not be empty: append_text would then add nothing, and the flag could land
    // on a placeable.
    append_text(pieces, from, to);
    pieces.back().closed = true;
  }

  // --- expressions -----------------------------------------------------

  NodePtr<Expression> parse_placeable(uint32_t depth) {
    // Placeables and call arguments pass on depth + 1 and test the same limit, which bounds the
    // recursion whatever the input.
    if (depth >= kMaxNesting) return fail_here(ParseErrorKind::kNestingTooDeep);
    expect('{');
    skip_blank();
    auto expression = nodes_.make<Expression>(InlineExpression{}, NodeList<Variant>(memory_));
    expression->inline_expression = parse_inline_expression(depth + 1);
    skip_blank();
    if (at(pos_) == '-' && at(pos_ + 1) == '>') {
      pos_ += 2;
      skip_blank_inline();
      parse_variants(expression->variants, depth + 1);
      skip_blank();
    }
    expect('}');
    return expression;
  }

  void parse_variants(NodeList<Variant>& variants, uint32_t depth) {
    size_t second_default = 0;
    size_t defaults = 0;
    while (true) {
      // Each variant has to begin on a new line, the first one included; this works because
      // parse_pattern stops before the line end and does not consume it.
      if (line_end_length(pos_) == 0) break;
      const size_t save = pos_;
      skip_blank();
      bool is_default = false;
      const size_t key_start = pos_;
      if (at(pos_) == '*') {
        is_default = true;
        ++pos_;
        if (at(pos_) != '[') {
          fail_here(ParseErrorKind::kExpectedChar, "[");
          return;
        }
      } else if (at(pos_) != '[') {
        pos_ = save;
        break;
      }
      ++pos_;
      skip_blank();
      VariantKey key;
      if (is_digit(at(pos_)) || at(pos_) == '-') {
        key.is_number = true;
        key.value = parse_number_literal();
      } else if (is_letter(at(pos_))) {
        key.value = parse_identifier().name;
      } else {
        fail_here(ParseErrorKind::kExpectedVariantKey);
        return;
      }
      skip_blank();
      expect(']');
      skip_blank_inline();
      auto value = parse_pattern(depth);
      if (!value) {
        fail_here(ParseErrorKind::kExpectedVariantValue);
        return;
      }
      // Remembers where the second "*" stands, so the error after the loop can point at it; a
      // third one does not replace it.
      if (is_default && ++defaults == 2) second_default = key_start;
      if (variants.empty()) variants.reserve(4);  // most selects have a few variants
      // Made whole, so the pattern moves in with its arena memory.
      variants.push_back(Variant{key, std::move(*value), is_default});
    }
    if (variants.empty()) {
      fail_here(ParseErrorKind::kMissingVariants);
    } else if (defaults == 0) {
      fail_here(ParseErrorKind::kMissingDefaultVariant);
    } else if (defaults > 1) {
      fail(ParseErrorKind::kMultipleDefaultVariants, second_default, second_default + 1);
    }
  }

  SourceSlice parse_number_literal() {
    const size_t from = pos_;
    if (at(pos_) == '-') ++pos_;
    // A digit is required after the sign and again after the dot, so "-" and "1." both fail at the
    // character where the digit should be.
    if (!is_digit(at(pos_))) return fail_here(ParseErrorKind::kExpectedDigit);
    while (is_digit(at(pos_))) ++pos_;
    if (at(pos_) == '.') {
      ++pos_;
      if (!is_digit(at(pos_))) return fail_here(ParseErrorKind::kExpectedDigit);
      while (is_digit(at(pos_))) ++pos_;
    }
    return slice(from, pos_);
  }

  SourceSlice parse_string_literal() {
    expect('"');
    const size_t from = pos_;
    while (true) {
      const char c = at(pos_);
      if (at_end(pos_) || c == '\n' || (c == '\r' && at(pos_ + 1) == '\n')) {
        // pos_ is already past the opening quote, so from - 1 puts the quote into the reported
        // range.
        return fail(ParseErrorKind::kUnterminatedString, from - 1, pos_);
      }
      if (c == '"') break;
      if (c == '\\') {
        const char e = at(pos_ + 1);
        size_t hex = 0;
        if (e == '\\' || e == '"') {
          pos_ += 2;
          continue;
        }
        if (e == 'u') hex = 4;
        if (e == 'U') hex = 6;
        if (hex == 0) return fail(ParseErrorKind::kInvalidEscape, pos_, char_end(pos_ + 1));
        for (size_t k = 0; k < hex; ++k) {
          if (!is_hex(at(pos_ + 2 + k))) return fail(ParseErrorKind::kInvalidEscape, pos_, pos_ + 2 + k);
        }
        pos_ += 2 + hex;
        continue;
      }
      ++pos_;
    }
    SourceSlice value = slice(from, pos_);
    ++pos_;
    return value;
  }

  InlineExpression parse_inline_expression(uint32_t depth) {
    InlineExpression expression;
    const char c = at(pos_);
    if (c == '"') {
      expression.kind = InlineExpression::Kind::kStringLiteral;
      expression.value = parse_string_literal();
    } else if (is_digit(c) || (c == '-' && is_digit(at(pos_ + 1)))) {
      expression.kind = InlineExpression::Kind::kNumberLiteral;
      expression.value = parse_number_literal();
    } else if (c == '-') {
      // A "-" before a digit was taken as a number above, so here it can only introduce a term's
      // name.
      ++pos_;
      expression.kind = InlineExpression::Kind::kTermReference;
      expression.value = parse_identifier().name;
      if (at(pos_) == '.') {
        ++pos_;
        expression.attribute = parse_identifier();
      }
      const size_t save = pos_;
      skip_blank();
      if (at(pos_) == '(') {
        expression.arguments = parse_call_arguments(depth);
      } else {
        pos_ = save;
      }
    } else if (c == '$') {
      ++pos_;
      expression.kind = InlineExpression::Kind::kVariableReference;
      expression.value = parse_identifier().name;
    } else if (c == '{') {
      expression.kind = InlineExpression::Kind::kPlaceable;
      expression.expression = parse_placeable(depth);
    } else if (is_letter(c)) {
      const Identifier id = parse_identifier();
      expression.value = id.name;
      if (at(pos_) == '.') {
        ++pos_;
        expression.kind = InlineExpression::Kind::kMessageReference;
        expression.attribute = parse_identifier();
        // Returns before looking for "(", so an attribute of a message cannot be called; the
        // caller fails on the parenthesis.
        return expression;
      }
      const size_t save = pos_;
      skip_blank();
      if (at(pos_) == '(') {
        const std::string_view name = id.name.text();
        // The parenthesis decides: NUMBER($x) is a function call, number($x) fails here, and
        // NUMBER alone is a message reference.
        if (!is_callee(name)) {
          return fail(ParseErrorKind::kInvalidCallee, id.name.start() - source_->base, id.name.end() - source_->base,
               std::string(name));
        }
        expression.kind = InlineExpression::Kind::kFunctionReference;
        expression.arguments = parse_call_arguments(depth);
      } else {
        pos_ = save;
        expression.kind = InlineExpression::Kind::kMessageReference;
      }
    } else {
      return fail_here(ParseErrorKind::kExpectedInlineExpression);
    }
    return expression;
  }

  NodePtr<CallArguments> parse_call_arguments(uint32_t depth) {
    if (depth >= kMaxNesting) return fail_here(ParseErrorKind::kNestingTooDeep);
    expect('(');
    skip_blank();
    auto arguments = nodes_.make<CallArguments>(NodeList<InlineExpression>(memory_), NodeList<NamedArgument>(memory_));
    // Names already given: looked up among the arguments while they are
    // few, through a set once past a handful (so many names stay linear).
    support::TextViewSet names;
    // Also records the name once the set is in use, so it must be called once per argument, before
    // that argument is added. With 8 named arguments present, the ninth call first fills the set
    // with those 8. The stored views point into the source text, not into the list, so they
    // survive its growth.
    auto repeated = [&](std::string_view name) {
      constexpr size_t kScanned = 8;
      const auto& named = arguments->named;
      if (named.size() < kScanned) {
        for (const auto& argument : named) {
          if (argument.name.name.text() == name) return true;
        }
        return false;
      }
      if (names.empty()) {
        for (const auto& argument : named) names.insert(argument.name.name.text());
      }
      return !names.insert(name).second;
    };
    // At the end of the text at() gives '\0', so an unclosed list enters the body, fails there and
    // returns.
    while (at(pos_) != ')') {
      bool named = false;
      if (is_letter(at(pos_))) {
        const size_t save = pos_;
        Identifier name = parse_identifier();
        skip_blank();
        if (at(pos_) == ':') {
          ++pos_;
          skip_blank();
          if (repeated(name.name.text())) {
            return fail(ParseErrorKind::kDuplicateNamedArgument, name.name.start() - source_->base,
                 name.name.end() - source_->base, std::string(name.name.text()));
          }
          NamedArgument argument;
          argument.name = name;
          argument.value = parse_inline_expression(depth + 1);
          arguments->named.push_back(std::move(argument));
          named = true;
        } else {
          // The name may begin a message reference or a function call, so it is read again as a
          // whole expression.
          pos_ = save;
        }
      }
      if (!named) {
        if (!arguments->named.empty()) return fail_here(ParseErrorKind::kPositionalAfterNamed);
        arguments->positional.push_back(parse_inline_expression(depth + 1));
      }
      skip_blank();
      if (at(pos_) == ',') {
        // A comma may be followed directly by ")", so F(1,) is accepted; F(,) is not, since an
        // expression must come first.
        ++pos_;
        skip_blank();
      } else if (at(pos_) != ')') {
        return fail_here(ParseErrorKind::kExpectedChar, ")");
      }
    }
    ++pos_;
    return arguments;
  }

  Resource& resource_;
  // Members are initialised in the order declared here, and memory_ reads nodes_ while size_ reads
  // src_, so these pairs must keep their order.
  NodeArena& nodes_;
  std::pmr::memory_resource* memory_;
  const SourceText* source_;
  std::string_view src_;
  size_t size_;
  size_t pos_ = 0;
  uint64_t* steps_;
  // One more than the limit: the deepest placeable allowed has depth 15, and its variants parse
  // their patterns at depth 16.
  std::array<std::vector<Piece>, kMaxNesting + 1> piece_lists_;
  uint64_t reads_ = 0;
  bool failed_ = false;
  ParseError error_;
};

}  // namespace

Resource parse_resource(std::string_view text, uint32_t base, uint64_t* steps) {
  Resource resource;
  const SourceText* source = resource.sources.add(text, base);
  if (source == nullptr) {
    // Without a stored text there is nothing to slice, so the result holds this error alone, with
    // an empty range and no Junk entry.
    ParseError error;
    error.kind = ParseErrorKind::kSourceTooLarge;
    resource.errors.push_back(std::move(error));
    if (steps != nullptr) *steps = 0;
    return resource;
  }
  Parser(resource, source, steps).run();
  return resource;
}

}  // namespace zarvo::i18n::fluent
