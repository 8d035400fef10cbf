// The generator's walk.
//
// Output is produced by popping pieces from an explicit stack. A piece is a
// fixed text, a tree text, an expression at a level, or one of the steps of
// writing a string part or a replacement field. Popping an expression decides
// its parentheses from the level and lists its pieces (children at their own
// levels, operator texts) into a scratch sequence that is pushed back in
// reverse, so they pop in order; leaves (names, numbers, literal parts) are
// written at once.
//
// A long list (elements, `and`/`or` operands, call arguments) is one piece
// that writes its next item and queues itself for the rest, so the stack
// holds a few pieces per open construct, not two per item of every list.
//
// A replacement field's expression is written into a capture buffer of its
// own (a nested f-string field opens another), because the field's opening
// depends on that text: "{ " when it begins with "{", and parentheses around
// it when it holds a lambda outside any bracket, whose ":" would otherwise
// start the format spec. Each capture tracks the bracket depth of the
// structural texts written into it to see that.
#include "python_codegen/generator.hpp"

#include <vector>

#include "python_codegen/literal_writer.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_codegen {

using namespace python_ast;

namespace {

std::string_view operator_text(Operator op) {
  switch (op) {
    case Operator::Add: return " + ";
    case Operator::Sub: return " - ";
    case Operator::Mult: return " * ";
    case Operator::MatMult: return " @ ";
    case Operator::Div: return " / ";
    case Operator::Mod: return " % ";
    case Operator::Pow: return " ** ";
    case Operator::LShift: return " << ";
    case Operator::RShift: return " >> ";
    case Operator::BitOr: return " | ";
    case Operator::BitXor: return " ^ ";
    case Operator::BitAnd: return " & ";
    case Operator::FloorDiv: return " // ";
  }
  return " ? ";
}

uint8_t operator_precedence(Operator op) {
  switch (op) {
    case Operator::BitOr: return 39;
    case Operator::BitXor: return 41;
    case Operator::BitAnd: return 43;
    case Operator::LShift:
    case Operator::RShift: return 45;
    case Operator::Add:
    case Operator::Sub: return 47;
    case Operator::Pow: return 55;
    default: return 49;  // * @ / % //
  }
}

std::string_view compare_text(CompareOperator op) {
  static constexpr std::string_view kTexts[] = {" == ", " != ", " < ",  " <= ",     " > ",
                                                " >= ", " is ", " is not ", " in ", " not in "};
  return kTexts[static_cast<size_t>(op)];
}

std::string_view escape_kind_text(IpyEscapeKind kind) {
  static constexpr std::string_view kTexts[] = {"!", "!!", "?", "??", "%", "%%", ",", ";", "/"};
  return kTexts[static_cast<size_t>(kind)];
}

std::string_view conversion_text(ConversionFlag flag) {
  switch (flag) {
    case ConversionFlag::Str: return "!s";
    case ConversionFlag::Ascii: return "!a";
    case ConversionFlag::Repr: return "!r";
    case ConversionFlag::None: break;
  }
  return "";
}

class Walker {
 public:
  explicit Walker(std::string& out, const ExprSource* source = nullptr) : out_(out), source_(source) {}

  void run(const PythonExpr& root, uint8_t precedence) {
    stack_.push_back(Piece{Kind::Expr, precedence, {}, 0, &root, {}});
    while (!stack_.empty()) {
      Piece piece = stack_.back();
      stack_.pop_back();
      step(piece);
      for (size_t i = seq_.size(); i > 0; --i) stack_.push_back(seq_[i - 1]);
      seq_.clear();
    }
    zarvo::support::check_invariant(captures_.empty(), "replacement field left open");
  }

 private:
  enum class Kind : uint8_t {
    Text,           // structural text: brackets in it count towards the depth
    Raw,            // tree text or literal text, written as is
    Expr,           // an expression at `level`
    StringPart,     // a plain string part
    BytesPart,      // a bytes part
    Literal,        // the literal element of an interpolated string
    FieldStart,     // a replacement field: opens its capture
    FieldEnd,       // a replacement field: closes its capture, writes the field
    ListFrom,       // the items of a NodeList<PythonExpr> from `index` on, `text` between them
    ArgumentsFrom,  // the arguments of an Arguments from `index` and keyword `keyword` on
  };
  struct Piece {
    Kind kind;
    uint8_t level;
    AnyStringFlags flags;
    uint32_t index = 0;
    const void* node;
    std::string_view text;
    uint32_t keyword = 0;
  };
  struct Capture {
    std::string text;
    int depth = 0;
    bool lambda_at_top = false;
  };

  std::string& current() { return captures_.empty() ? out_ : captures_.back().text; }

  // Building the piece sequence.
  void text(std::string_view s) { seq_.push_back(Piece{Kind::Text, 0, {}, 0, nullptr, s}); }
  void raw(std::string_view s) { seq_.push_back(Piece{Kind::Raw, 0, {}, 0, nullptr, s}); }
  void expr(const PythonExpr& e, uint8_t level) { seq_.push_back(Piece{Kind::Expr, level, {}, 0, &e, {}}); }
  void node(Kind kind, const void* n, AnyStringFlags flags = {}) { seq_.push_back(Piece{kind, 0, flags, 0, n, {}}); }
  // `list` lives in the tree, so a piece may point at it.
  void exprs(const NodeList<PythonExpr>& list, uint8_t level, std::string_view separator) {
    if (!list.empty()) seq_.push_back(Piece{Kind::ListFrom, level, {}, 0, &list, separator});
  }
  void list_from(const Piece& piece) {
    const auto& list = *static_cast<const NodeList<PythonExpr>*>(piece.node);
    if (piece.index != 0) text(piece.text);
    expr(list[piece.index], piece.level);
    if (piece.index + 1 < list.size()) {
      Piece rest = piece;
      ++rest.index;
      seq_.push_back(rest);
    }
  }

  void write_text(std::string_view s) {
    if (!captures_.empty()) {
      Capture& capture = captures_.back();
      for (char c : s) {
        if (c == '(' || c == '[' || c == '{') ++capture.depth;
        if (c == ')' || c == ']' || c == '}') --capture.depth;
      }
    }
    current() += s;
  }

  void step(const Piece& piece) {
    switch (piece.kind) {
      case Kind::Text: return write_text(piece.text);
      case Kind::Raw: current() += piece.text; return;
      case Kind::Expr: return unparse(*static_cast<const PythonExpr*>(piece.node), piece.level);
      case Kind::StringPart: return write_string_part(current(), *static_cast<const StringLiteral*>(piece.node));
      case Kind::BytesPart: return write_bytes_part(current(), *static_cast<const BytesLiteral*>(piece.node));
      case Kind::Literal:
        return write_interpolated_literal(
            current(), static_cast<const InterpolatedStringLiteralElement*>(piece.node)->value, piece.flags);
      case Kind::FieldStart: return field_start(*static_cast<const InterpolatedElement*>(piece.node), piece.flags);
      case Kind::FieldEnd: return field_end(*static_cast<const InterpolatedElement*>(piece.node), piece.flags);
      case Kind::ListFrom: return list_from(piece);
      case Kind::ArgumentsFrom: return arguments_from(piece);
    }
  }

  // Replacement fields.
  void field_start(const InterpolatedElement& element, AnyStringFlags flags) {
    if (element.debug_text) {
      // A self-documenting field keeps its source text verbatim: the text
      // before "=" is part of the value, so regenerating it would change
      // what the string reads.
      std::string_view source = element.debug_text->text;
      current() += source.starts_with('{') ? "{ " : "{";
      current() += source;
      field_tail(element, flags);
      return;
    }
    captures_.emplace_back();
    expr(*element.expression, level::kTuple);
    node(Kind::FieldEnd, &element, flags);
  }
  void field_end(const InterpolatedElement& element, AnyStringFlags flags) {
    Capture capture = std::move(captures_.back());
    captures_.pop_back();
    std::string& out = current();
    if (capture.lambda_at_top) {
      out += "{(";
      out += capture.text;
      out += ')';
    } else {
      out += std::string_view(capture.text).starts_with('{') ? "{ " : "{";
      out += capture.text;
    }
    field_tail(element, flags);
  }
  // Conversion, format spec and the closing brace.
  void field_tail(const InterpolatedElement& element, AnyStringFlags flags) {
    current() += conversion_text(element.conversion);
    if (element.format_spec != nullptr) {
      raw(":");
      interpolated_elements(element.format_spec->elements, flags);
    }
    raw("}");
  }
  void interpolated_elements(const NodeList<InterpolatedStringElement>& elements, AnyStringFlags flags) {
    for (const InterpolatedStringElement& e : elements) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&e)) {
        node(Kind::Literal, literal, flags);
      } else {
        node(Kind::FieldStart, &std::get<InterpolatedElement>(e), flags);
      }
    }
  }
  // One f-string or t-string part: prefix, the part's own quotes, elements.
  template <class Part>
  void interpolated_part(const Part& part) {
    AnyStringFlags flags = any_flags(part.flags);
    flags.bits &= static_cast<uint16_t>(~AnyStringFlags::kUnclosed);
    raw(string_prefix_text(string_prefix_kind(flags)));
    raw(string_quotes(flags));
    interpolated_elements(part.elements, flags);
    raw(string_quotes(flags));
  }

  template <class T, class F>
  void parts(const std::variant<T, NodeList<T>>& value, F each) {
    if (const auto* single = std::get_if<T>(&value)) {
      each(*single);
      return;
    }
    const auto& list = std::get<NodeList<T>>(value);
    for (uint32_t i = 0; i < list.size(); ++i) {
      if (i != 0) raw(" ");
      each(list[i]);
    }
  }

  void comprehensions(const NodeList<Comprehension>& generators) {
    for (const Comprehension& c : generators) {
      text(c.is_async ? " async for " : " for ");
      expr(c.target, level::kTuple);
      text(" in ");
      expr(c.iter, 29);
      for (const PythonExpr& condition : c.ifs) {
        text(" if ");
        expr(condition, 29);
      }
    }
  }

  void parameter(const Parameter& p) {
    raw(p.name.id.text);
    if (p.annotation != nullptr) {
      text(": ");
      expr(*p.annotation, level::kElement);
    }
  }
  void parameters(const Parameters& p) {
    bool written = false;
    uint32_t position = 0;
    auto with_default = [&](const ParameterWithDefault& item) {
      if (written) text(", ");
      written = true;
      parameter(item.parameter);
      if (item.default_ != nullptr) {
        text("=");
        expr(*item.default_, level::kElement);
      }
    };
    for (const auto* list : {&p.posonlyargs, &p.args}) {
      for (const ParameterWithDefault& item : *list) {
        with_default(item);
        if (++position == p.posonlyargs.size()) text(", /");
      }
    }
    if (p.vararg != nullptr || !p.kwonlyargs.empty()) {
      if (written) text(", ");
      written = true;
      text("*");
      if (p.vararg != nullptr) parameter(*p.vararg);
    }
    for (const ParameterWithDefault& item : p.kwonlyargs) with_default(item);
    if (p.kwarg != nullptr) {
      if (written) text(", ");
      text("**");
      parameter(*p.kwarg);
    }
  }

  void keyword(const Keyword& k) {
    if (k.arg) {
      raw(k.arg->id.text);
      text("=");
      expr(k.value, level::kElement);
    } else {
      text("**");
      expr(k.value, level::kAtom);
    }
  }
  void arguments(const Arguments& a) {
    if (a.args.size() == 1 && a.keywords.empty()) {
      if (const auto* generator = a.args[0].as<ExprGenerator>()) {
        expr(*generator->elt, level::kElement);
        comprehensions(generator->generators);
        return;
      }
    }
    // Positional arguments and keywords back in source order, one at a
    // time (`a` lives in the tree).
    if (!a.args.empty() || !a.keywords.empty()) seq_.push_back(Piece{Kind::ArgumentsFrom, 0, {}, 0, &a, {}, 0});
  }
  void arguments_from(const Piece& piece) {
    const auto& a = *static_cast<const Arguments*>(piece.node);
    const uint32_t i = piece.index;
    const uint32_t k = piece.keyword;
    if (i + k != 0) text(", ");
    const bool keyword_next =
        k < a.keywords.size() && (i == a.args.size() || a.keywords[k].range.start() < a.args[i].range().start());
    if (keyword_next) {
      keyword(a.keywords[k]);
    } else {
      expr(a.args[i], level::kElement);
    }
    Piece rest = piece;
    (keyword_next ? rest.keyword : rest.index) += 1;
    if (rest.index < a.args.size() || rest.keyword < a.keywords.size()) seq_.push_back(rest);
  }

  // Writes "(" now and queues ")" at the end of the sequence when `on`.
  struct Parens {
    Walker& w;
    bool on;
    Parens(Walker& walker, bool open) : w(walker), on(open) {
      if (on) w.text("(");
    }
    ~Parens() {
      if (on) w.text(")");
    }
  };

  void unparse(const PythonExpr& e, uint8_t level) {
    if (source_ != nullptr && source_->write(e, current())) return;
    switch (e.tag()) {
      case ExprTag::BoolOp: {
        const auto& n = *e.as<ExprBoolOp>();
        bool is_or = n.op == BoolOperator::Or;
        Parens p(*this, level > (is_or ? 31 : 33));
        exprs(n.values, is_or ? 32 : 34, is_or ? " or " : " and ");
        return;
      }
      case ExprTag::Named: {
        const auto& n = *e.as<ExprNamed>();
        Parens p(*this, level > 1);
        expr(*n.target, level::kNamedTarget);
        text(" := ");
        // The value is written at the element level so that a tuple or a
        // yield keeps its parentheses.
        expr(*n.value, level::kElement);
        return;
      }
      case ExprTag::BinOp: {
        const auto& n = *e.as<ExprBinOp>();
        uint8_t precedence = operator_precedence(n.op);
        bool right_assoc = n.op == Operator::Pow;
        Parens p(*this, level > precedence);
        expr(*n.left, right_assoc ? precedence + 1 : precedence);
        text(operator_text(n.op));
        expr(*n.right, right_assoc ? precedence : precedence + 1);
        return;
      }
      case ExprTag::UnaryOp: {
        const auto& n = *e.as<ExprUnaryOp>();
        if (n.op == UnaryOperator::Not) {
          Parens p(*this, level > 35);
          text("not ");
          expr(*n.operand, 35);
        } else {
          Parens p(*this, level > 53);
          text(n.op == UnaryOperator::Invert ? "~" : n.op == UnaryOperator::UAdd ? "+" : "-");
          expr(*n.operand, 53);
        }
        return;
      }
      case ExprTag::Lambda: {
        const auto& n = *e.as<ExprLambda>();
        bool parenthesized = level > 27;
        if (!parenthesized && !captures_.empty() && captures_.back().depth == 0) {
          captures_.back().lambda_at_top = true;
        }
        Parens p(*this, parenthesized);
        text("lambda");
        if (n.parameters != nullptr) {
          text(" ");
          parameters(*n.parameters);
        }
        text(": ");
        expr(*n.body, level::kTest);
        return;
      }
      case ExprTag::If: {
        const auto& n = *e.as<ExprIf>();
        Parens p(*this, level > 27);
        expr(*n.body, 28);
        text(" if ");
        expr(*n.test, 28);
        text(" else ");
        expr(*n.orelse, level::kTest);
        return;
      }
      case ExprTag::Dict: {
        const auto& n = *e.as<ExprDict>();
        text("{");
        for (uint32_t i = 0; i < n.items.size(); ++i) {
          if (i != 0) text(", ");
          const DictItem& item = n.items[i];
          if (item.key) {
            expr(*item.key, level::kElement);
            text(": ");
            expr(item.value, level::kElement);
          } else {
            text("**");
            expr(item.value, level::kAtom);
          }
        }
        text("}");
        return;
      }
      case ExprTag::Set: {
        const auto& n = *e.as<ExprSet>();
        if (n.elts.empty()) {
          text("set()");
          return;
        }
        text("{");
        exprs(n.elts, level::kElement, ", ");
        text("}");
        return;
      }
      case ExprTag::ListComp: {
        const auto& n = *e.as<ExprListComp>();
        text("[");
        expr(*n.elt, level::kTest);
        comprehensions(n.generators);
        text("]");
        return;
      }
      case ExprTag::SetComp: {
        const auto& n = *e.as<ExprSetComp>();
        text("{");
        expr(*n.elt, level::kTest);
        comprehensions(n.generators);
        text("}");
        return;
      }
      case ExprTag::DictComp: {
        const auto& n = *e.as<ExprDictComp>();
        text("{");
        if (n.key != nullptr) {
          expr(*n.key, level::kTest);
          text(": ");
        } else {
          text("**");
        }
        expr(*n.value, level::kTest);
        comprehensions(n.generators);
        text("}");
        return;
      }
      case ExprTag::Generator: {
        const auto& n = *e.as<ExprGenerator>();
        text("(");
        expr(*n.elt, level::kTest);
        comprehensions(n.generators);
        text(")");
        return;
      }
      case ExprTag::Await: {
        Parens p(*this, level > 57);
        text("await ");
        expr(*e.as<ExprAwait>()->value, level::kAtom);
        return;
      }
      case ExprTag::Yield: {
        const auto& n = *e.as<ExprYield>();
        Parens p(*this, level > 7);
        text("yield");
        if (n.value != nullptr) {
          text(" ");
          expr(*n.value, level::kYieldValue);
        }
        return;
      }
      case ExprTag::YieldFrom: {
        Parens p(*this, level > 7);
        text("yield from ");
        expr(*e.as<ExprYieldFrom>()->value, level::kAtom);
        return;
      }
      case ExprTag::Compare: {
        const auto& n = *e.as<ExprCompare>();
        zarvo::support::check_invariant(n.ops.size() == n.comparators.size(),
                                        "a comparison has as many operators as comparators");
        Parens p(*this, level > 37);
        expr(*n.left, 38);
        for (uint32_t i = 0; i < n.ops.size(); ++i) {
          text(compare_text(n.ops[i]));
          expr(n.comparators[i], 38);
        }
        return;
      }
      case ExprTag::Call: {
        const auto& n = *e.as<ExprCall>();
        expr(*n.func, level::kAtom);
        text("(");
        arguments(n.arguments);
        text(")");
        return;
      }
      case ExprTag::FString:
        parts(e.as<ExprFString>()->value.inner, [this](const FStringPart& part) {
          if (const auto* literal = std::get_if<StringLiteral>(&part)) {
            node(Kind::StringPart, literal);
          } else {
            interpolated_part(std::get<FString>(part));
          }
        });
        return;
      case ExprTag::TString:
        parts(e.as<ExprTString>()->value.inner, [this](const TString& part) { interpolated_part(part); });
        return;
      case ExprTag::StringLiteral: {
        const auto& value = e.as<ExprStringLiteral>()->value;
        if (const auto* single = std::get_if<StringLiteral>(&value.inner)) {
          write_string_part(current(), *single);
          return;
        }
        const auto& list = std::get<ConcatenatedStringLiteral>(value.inner).strings;
        for (uint32_t i = 0; i < list.size(); ++i) {
          if (i != 0) raw(" ");
          node(Kind::StringPart, &list[i]);
        }
        return;
      }
      case ExprTag::BytesLiteral:
        parts(e.as<ExprBytesLiteral>()->value.inner,
              [this](const BytesLiteral& part) { node(Kind::BytesPart, &part); });
        return;
      case ExprTag::NumberLiteral:
        write_number(current(), e.as<ExprNumberLiteral>()->value);
        return;
      case ExprTag::BooleanLiteral:
        current() += e.as<ExprBooleanLiteral>()->value ? "True" : "False";
        return;
      case ExprTag::NoneLiteral:
        current() += "None";
        return;
      case ExprTag::EllipsisLiteral:
        current() += "...";
        return;
      case ExprTag::Attribute: {
        const auto& n = *e.as<ExprAttribute>();
        const auto* number = n.value->as<ExprNumberLiteral>();
        if (number != nullptr && std::holds_alternative<Int>(number->value)) {
          // "1.real" would read as a float followed by a name.
          text("(");
          expr(*n.value, level::kTop);
          text(").");
        } else {
          expr(*n.value, level::kAtom);
          text(".");
        }
        raw(n.attr.id.text);
        return;
      }
      case ExprTag::Subscript: {
        const auto& n = *e.as<ExprSubscript>();
        expr(*n.value, level::kAtom);
        text("[");
        expr(*n.slice, level::kSubscript);
        text("]");
        return;
      }
      case ExprTag::Starred:
        text("*");
        expr(*e.as<ExprStarred>()->value, level::kAtom);
        return;
      case ExprTag::Name:
        current() += e.as<ExprName>()->id.text;
        return;
      case ExprTag::List:
        text("[");
        exprs(e.as<ExprList>()->elts, level::kElement, ", ");
        text("]");
        return;
      case ExprTag::Tuple: {
        const auto& n = *e.as<ExprTuple>();
        if (n.elts.empty()) {
          text("()");
          return;
        }
        Parens p(*this, level > 19);
        exprs(n.elts, level::kElement, ", ");
        if (n.elts.size() == 1) text(",");
        return;
      }
      case ExprTag::Slice: {
        // Bounds are written at the element level, so a tuple or an
        // assignment expression as a bound keeps its parentheses.
        const auto& n = *e.as<ExprSlice>();
        if (n.lower != nullptr) expr(*n.lower, level::kElement);
        text(":");
        if (n.upper != nullptr) expr(*n.upper, level::kElement);
        if (n.step != nullptr) {
          text(":");
          expr(*n.step, level::kElement);
        }
        return;
      }
      case ExprTag::IpyEscapeCommand: {
        const auto& n = *e.as<ExprIpyEscapeCommand>();
        current() += escape_kind_text(n.kind);
        current() += n.value;
        return;
      }
    }
  }

  std::string& out_;
  const ExprSource* source_;
  std::vector<Piece> stack_;
  std::vector<Piece> seq_;
  std::vector<Capture> captures_;
};

}  // namespace

void Generator::unparse_expr(const PythonExpr& expr, uint8_t precedence) { Walker(out_).run(expr, precedence); }

void generate_expr(const PythonExpr& expr, std::string& out, const ExprSource* source) {
  Walker(out, source).run(expr, level::kTop);
}

std::string generate_expr(const PythonExpr& expr) {
  std::string out;
  generate_expr(expr, out);
  return out;
}

}  // namespace vesk::python_codegen
