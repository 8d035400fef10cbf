// f- and t-string parts; see interpolated.hpp.
#include "python_formatter/string/interpolated.hpp"

#include <unordered_map>

#include "formatter/builders.hpp"
#include "formatter/remove_soft_lines_buffer.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/comments/trivia_scan.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/statement/source_copy.hpp"
#include "python_formatter/string/normalize.hpp"
#include "python_formatter/string/quotes.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

// Lays out f-string and t-string parts, sharing field output through the cache declared here.
// format_interpolated_part chooses quotes and layout once per part, then sends literal pieces to
// normalisation and fields to format_interpolated_element, which calls format_field directly or
// goes through the cache. A debug field is copied from the source, while any other goes through
// format_field_body, whose format spec can lead back to format_interpolated_element for nested
// fields. The context carries the shared state: the interpolated-string state, replaced while a
// field body is written and then put back, and the cache with its depth counter, which is filled
// only while a SharedFieldsScope is alive.
struct InterpolatedFieldCache {
  struct Key {
    // Compared by address, so the node has to outlive the entry; the outermost SharedFieldsScope
    // clears the entries when it ends.
    const InterpolatedElement* field;
    uint16_t flags;
    uint8_t layout;
    uint8_t inside;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    // The shifts leave the two low bits to layout and inside: layout 1 with inside 1 gives 2 ^ 1 =
    // 3, so the four combinations stay distinct for one field and one set of flags. A collision
    // costs only time, as operator== compares all four members.
    size_t operator()(const Key& key) const {
      return std::hash<const void*>()(key.field) ^ (static_cast<size_t>(key.flags) << 3) ^
             (static_cast<size_t>(key.layout) << 1) ^ key.inside;
    }
  };
  // An entry without an element stands for a field that produced no output. It still counts as
  // found, so the field is not formatted again.
  std::unordered_map<Key, std::optional<FormatElement>, KeyHash> fields;
};

namespace {

enum class BracketSpacing : uint8_t { None, Space, SoftOrSpace };

FormatResult write_spacing(BufferRef& f, BracketSpacing spacing) {
  switch (spacing) {
    case BracketSpacing::None: return {};
    case BracketSpacing::Space: return f.write({space()});
    case BracketSpacing::SoftOrSpace: return f.write({soft_line_break_or_space()});
  }
  // Reached only with a value outside the enum.
  return {};
}

// An empty result means there is nothing to write, and callers test for that. The views point at
// string literals, so they stay valid however long the output is kept.
std::string_view conversion_text(ConversionFlag conversion) {
  switch (conversion) {
    case ConversionFlag::Str: return "!s";
    case ConversionFlag::Repr: return "!r";
    case ConversionFlag::Ascii: return "!a";
    default: return {};
  }
}

// Saves the interpolated-string state and restores it on every exit.
class InterpolatedStateScope {
 public:
  // saved_ is read from the context in the initialiser list, before the body overwrites the state.
  InterpolatedStateScope(PythonFormatContext& context, InterpolatedStringState state)
      : context_(&context), saved_(context.interpolated_string_state) {
    context.interpolated_string_state = state;
  }
  // A copy would restore the saved state a second time, possibly in the middle of another scope.
  InterpolatedStateScope(const InterpolatedStateScope&) = delete;
  InterpolatedStateScope& operator=(const InterpolatedStateScope&) = delete;
  ~InterpolatedStateScope() { context_->interpolated_string_state = saved_; }

 private:
  PythonFormatContext* context_;
  InterpolatedStringState saved_;
};

// A debug text with its line endings made LF.
void write_debug_text(BufferRef& f, std::string_view text) {
  if (text.empty()) return;
  if (std::optional<std::string> normalized = normalize_newlines(text)) {
    write_text(f, *normalized);
  } else {
    write_text(f, text);
  }
}

// Writes the brace, the debug text with the expression inside it, then conversion and spec, and
// the closing brace. No layout is computed, so spacing the user sees in the debug output is kept.
FormatResult format_debug_field(BufferRef& f, const InterpolatedElement& field) {
  const PythonFormatContext& context = context_of(f);
  if (FormatResult result = f.write({static_text("{")}); !result) return result;
  // These comments are marked rather than printed, because the copied source text already holds
  // them.
  for (const SourceComment& comment : context.comments->trailing(PythonNodeRef::of(field))) comment.mark_formatted();
  // The debug text around the expression is a slice of the source (a
  // comment may stand in it): copied with the expression as one range.
  const DebugText& debug = *field.debug_text;
  // For {x = } at offset 10 the field is 10..16 and the expression 11..12; leading is empty and
  // trailing is three characters long, so the range copied is 11..15. The bounds are tested before
  // the slice is taken because the offsets are unsigned: a leading text longer than the space
  // before the expression would wrap around.
  const TextRange expression = field.expression->range();
  const TextSize leading(static_cast<uint32_t>(debug.leading().size()));
  const TextSize trailing(static_cast<uint32_t>(debug.trailing().size()));
  if (expression.start() >= field.range.start() + leading && expression.end() + trailing <= field.range.end() &&
      TextRange(expression.start() - leading, expression.end() + trailing).slice(context.source) == debug.text) {
    if (FormatResult result = format_verbatim_text(f, TextRange(expression.start() - leading, expression.end() + trailing));
        !result) {
      return result;
    }
  } else {
    // The debug text does not match the source around the expression, so the three pieces are
    // written one after another and only the expression is copied by range.
    write_debug_text(f, debug.leading());
    if (FormatResult result = format_verbatim_text(f, expression); !result) return result;
    write_debug_text(f, debug.trailing());
  }
  if (const std::string_view conversion = conversion_text(field.conversion); !conversion.empty()) {
    if (FormatResult result = f.write({static_text(conversion)}); !result) return result;
  }
  if (field.format_spec != nullptr) {
    if (FormatResult result = f.write({static_text(":")}); !result) return result;
    // An empty spec still gets its colon, but there is no range to copy.
    if (!field.format_spec->range.is_empty()) {
      if (FormatResult result = format_verbatim_text(f, field.format_spec->range); !result) return result;
    }
  }
  return f.write({static_text("}")});
}

// Writes everything between the braces: expression, conversion and spec. Both the multiline and
// the flat path of format_field run it, so line breaks here must be soft ones that the flat path
// can drop.
FormatResult format_field_body(BufferRef& f, const InterpolatedElement& field, InterpolatedFieldContext field_context,
                               BracketSpacing spacing) {
  PythonFormatContext& context = context_of(f);
  const InterpolatedStringState saved = context.interpolated_string_state;
  // The marker is taken from the state before this field: 0 when that was outside, 1 when another
  // field already encloses this one. Nested strings read the new state when they choose quotes, so
  // it has to be in place before the expression is formatted.
  InterpolatedStateScope state(
      context, InterpolatedStringState{static_cast<uint16_t>(saved.is_outside() ? 0 : 1), field_context.flags.bits,
                                       static_cast<uint16_t>(field_context.layout)});
  if (FormatResult result = write_spacing(f, spacing); !result) return result;
  if (FormatResult result = format_expr_maybe_parenthesized(f, *field.expression, ParenthesesMode::Preserve);
      !result) {
    return result;
  }
  const std::string_view conversion = conversion_text(field.conversion);
  if (!conversion.empty()) {
    if (FormatResult result = f.write({static_text(conversion)}); !result) return result;
  }
  if (field.format_spec != nullptr) {
    // A comment runs to the end of its line, so the colon needs a place to break before it; on the
    // same line it would become part of the comment.
    if (!context.comments->trailing(PythonNodeRef::from_expr(*field.expression)).empty()) {
      if (FormatResult result = f.write({soft_line_break()}); !result) return result;
    }
    if (FormatResult result = f.write({static_text(":")}); !result) return result;
    // Spec elements reuse the flags and layout of the enclosing part. A nested field such as the
    // width in {x:{width}} sees the state set above and therefore counts as inside.
    for (const InterpolatedStringElement& element : field.format_spec->elements) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        if (FormatResult result = format_interpolated_literal_element(f, *literal, field_context.flags); !result) {
          return result;
        }
      } else if (FormatResult result =
                     format_interpolated_element(f, std::get<InterpolatedElement>(element), field_context);
                 !result) {
        return result;
      }
    }
  }
  // The closing blank is written only when the expression is the last thing in the field, as in {
  // {1, 2} }. After a spec it would be read as part of the spec, and after a conversion the brace
  // no longer touches the display.
  if (conversion.empty() && field.format_spec == nullptr) return write_spacing(f, spacing);
  return {};
}

// Writes the comments that are not yet marked, and marks each only after its write succeeded, so a
// failed write leaves it unmarked.
FormatResult format_dangling_field_comments(BufferRef& f, CommentList dangling) {
  for (const SourceComment& comment : dangling) {
    if (comment.formatted) continue;
    if (FormatResult result = format_end_of_line_comment(f, comment); !result) return result;
    comment.mark_formatted();
  }
  return {};
}

FormatResult format_field(BufferRef& f, const InterpolatedElement& field, InterpolatedFieldContext field_context) {
  if (field.debug_text) return format_debug_field(f, field);
  PythonFormatContext& context = context_of(f);
  context.count_expression_step();
  // The range built below runs from the field's start to the spec's start and needs them in that
  // order, so a tree that breaks this rule throws instead.
  if (field.format_spec != nullptr && field.format_spec->range.start() < field.range.start()) {
    throw zarvo::support::InternalFailure("assertion failed: start.raw <= end.raw");
  }
  const CommentList dangling = context.comments->dangling(PythonNodeRef::of(field));
  const bool multiline = field_context.layout == InterpolatedStringLayout::Multiline;
  // The head is the field up to its spec, so a line break found only in the spec does not count in
  // the test below.
  const TextSize head_end = field.format_spec != nullptr ? field.format_spec->range.start() : field.range.end();
  // Decides only which blank a brace display gets. Before Python 3.12 a replacement field in a
  // single-quoted string could not span lines, so there the blank may turn into a line break only
  // if the head already holds one.
  const bool may_break = multiline && (field_context.flags.triple_quoted() ||
                                       context.options.target_at_least_3_12() ||
                                       contains_line_break(context.source, TextRange(field.range.start(), head_end)));
  BracketSpacing spacing = BracketSpacing::None;
  const PythonExpr& expression = *field.expression;
  const auto* tuple = expression.as<ExprTuple>();
  // An unparenthesised one-element tuple gets no blank, even when its element is a set.
  if (!(tuple != nullptr && !tuple->parenthesized && tuple->elts.size() == 1)) {
    // The left-most expression matters, not the outermost: in { {1} | s } the field is a BinOp,
    // but its text starts with a set and would otherwise open with two braces.
    switch (left_most_expression(expression, context).tag()) {
      case ExprTag::Dict:
      case ExprTag::Set:
      case ExprTag::SetComp:
      case ExprTag::DictComp: spacing = may_break ? BracketSpacing::SoftOrSpace : BracketSpacing::Space; break;
      default: break;
    }
  }
  if (FormatResult result = f.write({static_text("{")}); !result) return result;
  {
    // The braces enclose the expression as parentheses would, so it is laid out at that level,
    // with the payload of the surrounding level kept.
    NodeLevelScope level(f, NodeLevel{NodeLevelTag::ParenthesizedExpression, context.node_level.payload});
    const auto body = [&](BufferRef& g) { return format_field_body(g, field, field_context, spacing); };
    if (multiline) {
      const auto content = [&](BufferRef& g) -> FormatResult {
        if (FormatResult result = format_dangling_field_comments(g, dangling); !result) return result;
        // With a spec there is a soft break after the opening brace but none before the closing
        // one, since a newline there would belong to the spec. Without a spec, soft_block_indent
        // may break on both sides.
        if (field.format_spec != nullptr) return g.write({indent([&](BufferRef& h) {
                                                   return h.write({soft_line_break(), FormatArgument(body)});
                                                 })});
        return g.write({soft_block_indent(body)});
      };
      if (FormatResult result = f.write({group(content)}); !result) return result;
    } else {
      // Comments and body both go through the filtering buffer, so soft breaks from deep inside
      // the expression are dropped as well.
      RemoveSoftLinesBuffer flat(f);
      BufferRef g(flat);
      if (FormatResult result = format_dangling_field_comments(g, dangling); !result) return result;
      if (FormatResult result = body(g); !result) return result;
    }
  }
  return f.write({static_text("}")});
}

}  // namespace

// Scopes nest through the depth counter: only the outermost creates the cache, and inner ones
// share it.
SharedFieldsScope::SharedFieldsScope(BufferRef& f) : context_(&context_of(f)) {
  if (context_->shared_fields_depth++ == 0 && !context_->field_cache) {
    context_->field_cache = std::make_shared<InterpolatedFieldCache>();
  }
}

SharedFieldsScope::~SharedFieldsScope() {
  // Only the entries go; the cache object stays on the context for the next outermost scope.
  if (--context_->shared_fields_depth == 0 && context_->field_cache) context_->field_cache->fields.clear();
}

InterpolatedStringLayout interpolated_string_layout(NodeList<InterpolatedStringElement> elements,
                                                    std::string_view source) {
  for (const InterpolatedStringElement& element : elements) {
    const auto* field = std::get_if<InterpolatedElement>(&element);
    // One field with a line break makes the whole part Multiline. Line breaks in literal text are
    // not looked at, so a triple-quoted string of many lines can still be Flat.
    if (field != nullptr && contains_line_break(source, field->range)) return InterpolatedStringLayout::Multiline;
  }
  return InterpolatedStringLayout::Flat;
}

// Goes down one child at a time to the operand that is written first. For a.b[0] + c it passes
// BinOp, Subscript and Attribute and returns the name a. Kinds not listed end the walk.
const PythonExpr& left_most_expression(const PythonExpr& expr, const PythonFormatContext& context) {
  const PythonExpr* current = &expr;
  for (;;) {
    const PythonExpr* child = nullptr;
    switch (current->tag()) {
      case ExprTag::BoolOp: {
        const auto& values = current->as<ExprBoolOp>()->values;
        if (!values.empty()) child = &values[0];
        break;
      }
      // In a conditional expression the body is written before the test.
      case ExprTag::If: child = current->as<ExprIf>()->body; break;
      case ExprTag::BinOp: child = current->as<ExprBinOp>()->left; break;
      case ExprTag::Compare: child = current->as<ExprCompare>()->left; break;
      case ExprTag::Call: child = current->as<ExprCall>()->func; break;
      case ExprTag::Attribute: child = current->as<ExprAttribute>()->value; break;
      case ExprTag::Subscript: child = current->as<ExprSubscript>()->value; break;
      // Without its own parentheses a generator starts with its element; with them it starts with
      // a parenthesis and the walk ends here. Tuples follow the same rule.
      case ExprTag::Generator: {
        const auto* generator = current->as<ExprGenerator>();
        if (!generator->parenthesized) child = generator->elt;
        break;
      }
      case ExprTag::Tuple: {
        const auto* tuple = current->as<ExprTuple>();
        if (!tuple->parenthesized && !tuple->elts.empty()) child = &tuple->elts[0];
        break;
      }
      // lower is null for a slice such as [:n], which then is itself the result.
      case ExprTag::Slice: child = current->as<ExprSlice>()->lower; break;
      default: break;
    }
    // For ({1}) | s the result is the BinOp and not the set, because the text starts with a
    // parenthesis and cannot form a double brace.
    if (child == nullptr || context.is_parenthesized_in_source(child->range())) return *current;
    context.count_expression_step();
    current = child;
  }
}

FormatResult format_interpolated_literal_element(BufferRef& f, const InterpolatedStringLiteralElement& element,
                                                 AnyStringFlags flags) {
  const std::optional<std::string> text =
      normalize_string_text(element.range.slice(context_of(f).source), 0, flags, false);
  return write_string_text(f, element.range, text);
}

FormatResult format_interpolated_element(BufferRef& f, const InterpolatedElement& field,
                                         InterpolatedFieldContext field_context) {
  PythonFormatContext& context = context_of(f);
  if (context.shared_fields_depth == 0 || !context.field_cache) return format_field(f, field, field_context);
  // The last member is computed before the field is entered, by the same test with which
  // format_field_body picks its marker. Fields that would get different markers thus never share
  // an entry.
  const InterpolatedFieldCache::Key key{&field, field_context.flags.bits, static_cast<uint8_t>(field_context.layout),
                                        static_cast<uint8_t>(context.interpolated_string_state.is_outside() ? 0 : 1)};
  // Hold the cache: a nested write may not drop it while this one runs.
  const std::shared_ptr<InterpolatedFieldCache> cache = context.field_cache;
  auto found = cache->fields.find(key);
  if (found == cache->fields.end()) {
    const auto content = [&](BufferRef& g) { return format_field(g, field, field_context); };
    // Formatting the field marks its dangling comments, and a second run would skip them. Reusing
    // the stored element keeps them in both writings.
    InternResult result = interned(f, content);
    if (!result.ok()) return result.error();
    // The iterator is taken afresh from emplace, since nested fields may have added entries and
    // rehashed the map in the meantime. A failed field returns before this and is not cached.
    found = cache->fields.emplace(key, std::move(result).value()).first;
  }
  if (found->second) f.write_element(*found->second);
  return {};
}

namespace {

template <class Part>
FormatResult format_interpolated_part(BufferRef& f, const Part& part) {
  const PythonFormatContext& context = context_of(f);
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(PythonNodeRef::of(part));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  // The choice is made once per part, and the same flags go to the opening, every piece and the
  // closing, so that escapes and delimiters agree.
  const QuoteChoice choice = choose_quotes(context, std::nullopt, StringPart{&part});
  const InterpolatedFieldContext field_context{choice.flags,
                                               interpolated_string_layout(part.elements, context.source)};
  if (FormatResult result = write_string_opening(f, choice.flags); !result) return result;
  for (const InterpolatedStringElement& element : part.elements) {
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
      if (FormatResult result = format_interpolated_literal_element(f, *literal, choice.flags); !result) {
        return result;
      }
    } else if (FormatResult result =
                   format_interpolated_element(f, std::get<InterpolatedElement>(element), field_context);
               !result) {
      return result;
    }
  }
  if (FormatResult result = write_string_closing(f, choice.flags); !result) return result;
  return format_trailing_comments(f, own.trailing);
}

}  // namespace

FormatResult format_fstring_part(BufferRef& f, const FString& part) { return format_interpolated_part(f, part); }
FormatResult format_tstring_part(BufferRef& f, const TString& part) { return format_interpolated_part(f, part); }

}  // namespace vesk::python_formatter
