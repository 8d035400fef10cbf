// f-strings and t-strings: the literal runs, replacement fields, conversions,
// self-documenting `=` and nested format specs between a start token and
// its end token.
//
// The lexer has already cut the string into start, middle and end tokens and
// lexes each field's expression as ordinary tokens; this file builds the
// nodes. Each interpolated string spends one unit of the nesting budget
// while it is parsed, and so does each format spec, so strings nested
// through fields (also as a later part of an implicit concatenation) end in
// "Source is too deeply nested" instead of deep recursion. Missing braces
// and quotes are recovered by asking the lexer to re-read an unclosed
// string token as the string's end (lexer_relex_string.cpp). For targets
// before 3.12, each field's source is scanned once for what older Pythons
// refuse inside fields (backslashes, comments, line breaks, the string's
// own quotes) and version notes are added.
#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"
#include "python_parser/string_decode.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

PythonParseError interpolated_error(bool tstring, InterpolatedStringErrorKind kind, TextRange range) {
  return tstring ? PythonParseError::tstring(kind, range) : PythonParseError::fstring(kind, range);
}

// Version-note sub-kinds of kind 12 (syntax inside replacement fields that
// Pythons before 3.12 refuse).
constexpr uint8_t kNoteFieldSyntax = 12;
constexpr uint8_t kBackslashInField = 0;
constexpr uint8_t kCommentInField = 1;
constexpr uint8_t kLineBreakInField = 2;
constexpr uint8_t kQuoteInField = 3;
constexpr uint8_t kNoteTString = 19;

// The deepest format spec a replacement field may stand in.
constexpr uint8_t kMaxFormatSpecFieldDepth = 2;

}  // namespace

ast::FString Parser::parse_interpolated_string(bool tstring) {
  const TextSize start = current_start();
  PythonTokenFlags flags = current_flags();
  const K start_kind = tstring ? K::TStringStart : K::FStringStart;
  const K end_kind = tstring ? K::TStringEnd : K::FStringEnd;
  if (!enter_nested()) {
    flags.insert(PythonTokenFlags::UNCLOSED_STRING);
    return ast::FString{node_range(start), {}, {}, ast::FStringFlags::from_any(ast::AnyStringFlags{flags.bits()})};
  }
  bump(start_kind);
  const uint8_t outer_spec_depth = format_spec_depth_;
  format_spec_depth_ = 0;
  const ast::NodeList<ast::InterpolatedStringElement> elements =
      parse_interpolated_elements(flags, /*format_spec=*/false, tstring);
  format_spec_depth_ = outer_spec_depth;
  if (!eat(end_kind)) {
    add_error(PythonParseError::expected_token(end_kind, current_kind(), current_range()));
    flags.insert(PythonTokenFlags::UNCLOSED_STRING);
  }
  leave_nested();
  const TextRange range = node_range(start);
  if (tstring && note_due(kNoteTString)) add_note(kNoteTString, 0, range);
  return ast::FString{range, {}, elements, ast::FStringFlags::from_any(ast::AnyStringFlags{flags.bits()})};
}

ast::NodeList<ast::InterpolatedStringElement> Parser::parse_interpolated_elements(PythonTokenFlags string_flags,
                                                                                  bool format_spec, bool tstring) {
  const RecoveryFlag flag = format_spec ? (tstring ? RecoveryFlag::TStringElementsInFormatSpec
                                                   : RecoveryFlag::FStringElementsInFormatSpec)
                                        : (tstring ? RecoveryFlag::TStringElements : RecoveryFlag::FStringElements);
  const K middle_kind = tstring ? K::TStringMiddle : K::FStringMiddle;
  const K end_kind = format_spec ? K::Rbrace : (tstring ? K::TStringEnd : K::FStringEnd);
  const bool raw = string_flags.is_raw();
  RecoveryScope scope(*this, flag);
  // The elements collect on the parser's scratch stack (nested specs above
  // them) and move into the arena once, at their final size. The stack grows
  // by half its size at a time: an element (80 bytes) stands for as little
  // as three bytes of source (`{a}`), and a doubled stack's spare room would
  // outweigh the rest of the parse.
  const size_t mark = interpolated_stack_.size();
  const auto push = [this](const ast::InterpolatedStringElement& element) {
    if (interpolated_stack_.size() == interpolated_stack_.capacity()) {
      interpolated_stack_.reserve(16 + interpolated_stack_.capacity() + interpolated_stack_.capacity() / 2);
    }
    interpolated_stack_.push_back(element);
  };
  ParserProgress progress;
  for (;;) {
    progress.check(*this);
    const K kind = current_kind();
    if (kind == end_kind || kind == K::EndOfFile) break;
    if (kind == K::Lbrace) {
      // CPython's tokenizer takes a field inside two nested format specs,
      // not inside three.
      if (format_spec_depth_ > kMaxFormatSpecFieldDepth) {
        add_error(interpolated_error(tstring, InterpolatedStringErrorKind::NestedTooDeeply, current_range()));
      }
      push(parse_interpolation(string_flags, tstring));
      continue;
    }
    if (kind == middle_kind) {
      const TextRange range = current_range();
      const std::string_view text = source_text(range);
      ast::InterpolatedStringLiteralElement literal{range, {}, text};
      if (needs_interpolated_decoding(text)) {
        text_buffer_.clear();
        if (auto failure = decode_interpolated_literal(text, range.start().raw, raw, text_buffer_)) {
          add_lexical_error(std::move(*failure));
          literal.value = {};
        } else {
          literal.value = arena().copy_text(text_buffer_);
        }
      }
      bump(middle_kind);
      push(literal);
      continue;
    }
    if (kind == K::Unknown) {
      // The lexer has reported this token already.
      bump_any();
      continue;
    }
    if (is_recovery_point(kind, recovery_context_)) {
      relex_logical_newline();
      break;
    }
    add_error(recovery_context_error(flag, kind, current_range()));
    bump_any();
  }
  const std::span<const ast::InterpolatedStringElement> items(interpolated_stack_.data() + mark,
                                                              interpolated_stack_.size() - mark);
  ast::NodeList<ast::InterpolatedStringElement> elements = arena().make_list(items);
  interpolated_stack_.resize(mark);
  return elements;
}

ast::InterpolatedElement Parser::parse_interpolation(PythonTokenFlags string_flags, bool tstring) {
  const TextSize start = current_start();
  const size_t first_token = tokens_.size();
  bump(K::Lbrace);
  lexer_.relex_unclosed_string_as_end();

  const ExprOutcome value = parse_expression_list(kStarredAllowed | kStarredBitOr | kYieldAllowed);
  if (value.expr.is<ast::ExprLambda>() && !value.in_parens) {
    add_error(interpolated_error(tstring, InterpolatedStringErrorKind::BareLambda, value.expr.range()));
  }
  ast::InterpolatedElement element;
  element.expression = box(value.expr);

  if (at(K::Equal)) {
    bump(K::Equal);
    const TextRange expr_range = value.expr.range();
    const TextSize leading_start = start + TextSize(1);
    const std::string_view leading =
        expr_range.start() > leading_start ? source_text(TextRange(leading_start, expr_range.start())) : "";
    const TextSize after_equal = current_start();
    const std::string_view trailing =
        after_equal > expr_range.end() ? source_text(TextRange(expr_range.end(), after_equal)) : "";
    element.debug_text = ast::DebugText::make(arena(), leading, source_text(expr_range), trailing);
  }

  if (at(K::Exclamation)) {
    bump(K::Exclamation);
    const TextSize bang_end = prev_token_end();
    lexer_.relex_raw_prefix_as_name();
    if (at(K::Name)) {
      const TextRange name_range = current_range();
      if (name_range.start() != bang_end) {
        add_error(interpolated_error(tstring, InterpolatedStringErrorKind::ConversionNotAfterBang,
                                     TextRange(bang_end, name_range.start())));
      }
      const std::string_view name = normalize_identifier();
      if (name == "s") {
        element.conversion = ast::ConversionFlag::Str;
      } else if (name == "r") {
        element.conversion = ast::ConversionFlag::Repr;
      } else if (name == "a") {
        element.conversion = ast::ConversionFlag::Ascii;
      } else {
        add_error(interpolated_error(tstring, InterpolatedStringErrorKind::InvalidConversion, name_range));
      }
    } else {
      add_error(interpolated_error(tstring, InterpolatedStringErrorKind::InvalidConversion, current_range()));
      // A token that closes the field or the string is left for the rules
      // below; anything else is the bad conversion and goes.
      if (!at(K::Rbrace) && !at(K::Colon) && !at(K::EndOfFile) && !at(tstring ? K::TStringEnd : K::FStringEnd)) {
        bump_any();
      }
    }
  }

  TextSize field_source_end = start;
  bool has_spec = false;
  if (at(K::Colon)) {
    bump(K::Colon);
    const TextSize spec_start = current_start();
    field_source_end = prev_token_end();
    has_spec = true;
    ast::NodeList<ast::InterpolatedStringElement> spec_elements;
    if (enter_nested()) {
      ++format_spec_depth_;
      spec_elements = parse_interpolated_elements(string_flags, /*format_spec=*/true, tstring);
      --format_spec_depth_;
      leave_nested();
    }
    element.format_spec = arena().make(ast::InterpolatedStringFormatSpec{node_range(spec_start), {}, spec_elements});
  }

  lexer_.relex_unclosed_string_as_end();
  if (!eat(K::Rbrace)) {
    add_error(interpolated_error(tstring, InterpolatedStringErrorKind::ExpectingCloseBrace, current_range()));
  }
  element.range = node_range(start);
  if (!has_spec) field_source_end = element.range.end();
  if (note_due(kNoteFieldSyntax)) note_interpolation_versions(string_flags, start, field_source_end, first_token);
  return element;
}

void Parser::note_interpolation_versions(PythonTokenFlags string_flags, TextSize start, TextSize end,
                                         size_t first_token) {
  if (end <= start) return;
  const std::string_view field = source_text(TextRange(start, end));
  bool noted = false;
  for (size_t i = field.find('\\'); i != std::string_view::npos; i = field.find('\\', i + 1)) {
    const TextSize at = start + TextSize(static_cast<uint32_t>(i));
    add_note(kNoteFieldSyntax, kBackslashInField, TextRange(at, at + TextSize(1)));
    noted = true;
  }
  for (size_t i = first_token; i < tokens_.size() && tokens_[i].range.start() < end; ++i) {
    if (tokens_[i].kind == K::Comment) {
      add_note(kNoteFieldSyntax, kCommentInField, tokens_[i].range);
      noted = true;
    }
  }
  const bool triple = string_flags.is_triple_quoted();
  const char quote = string_flags.intersects(PythonTokenFlags::DOUBLE_QUOTES) ? '"' : '\'';
  const std::string_view quotes = triple ? (quote == '"' ? std::string_view("\"\"\"") : std::string_view("'''"))
                                         : std::string_view(&quote, 1);
  if (const size_t i = field.find(quotes); i != std::string_view::npos) {
    const TextSize at = start + TextSize(static_cast<uint32_t>(i));
    add_note(kNoteFieldSyntax, kQuoteInField, TextRange(at, at + TextSize(static_cast<uint32_t>(quotes.size()))));
  }
  if (!triple && !noted) {
    if (const size_t i = field.find_first_of("\n\r"); i != std::string_view::npos) {
      const TextSize at = start + TextSize(static_cast<uint32_t>(i));
      add_note(kNoteFieldSyntax, kLineBreakInField, TextRange(at, at + TextSize(1)));
    }
  }
}

}  // namespace vesk::python_parser
