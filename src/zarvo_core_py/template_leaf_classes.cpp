// The leaf classes of the template tree: `Token`, `Comment`, `Expr` and
// `Text`. Every other class of the tree is built out of them.
//
// All four are constructible, compare by value and are unhashable. The
// `Token` repr writes its content raw between single quotes; the others
// write their tokens and lists in the nested form.
#include <fmt/format.h>

#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/template_class_support.hpp"

namespace zarvo::py {

namespace {

using template_parser::append_nested;

// ---- Token -------------------------------------------------------------

constexpr std::string_view kTokenParameters[] = {"content", "start_index", "end_index", "line_col"};
// The order of the names fixes the slot numbers used in the constructor: `content` is slot 0 and
// `line_col` is slot 3. The 4 and the `<4>` at the call match the length of the list.
constexpr FunctionDescription kTokenNew{"Token.__new__()", kTokenParameters, 4};

// Conversions run in slot order and the first failure returns, so when both `content` and
// `end_index` are bad, the error is about `content`. The numbers are stored as given: nothing here
// compares the start with the end or with the length of the content.
PyObject* token_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<4>(kTokenNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(auto content, convert_argument("content", slots[0], extract_text_argument));
    ZARVO_ASSIGN_OR_RETURN(uint64_t start, convert_argument("start_index", slots[1], extract_unsigned_argument));
    ZARVO_ASSIGN_OR_RETURN(uint64_t end, convert_argument("end_index", slots[2], extract_unsigned_argument));
    ZARVO_ASSIGN_OR_RETURN(auto line_col, convert_argument("line_col", slots[3], extract_line_col));
    return new_instance(type, tree::Token{std::move(content), start, end, line_col});
  });
}

// Appends to `out` instead of returning a string. A token with content `a`, indexes 0 and 1 and
// position (1, 1) gives `Token(content='a', start_index=0, end_index=1, line_col=(1, 1))`. The
// content is not escaped, so a quote inside it appears unchanged and the result is not always a
// valid Python expression.
void write_token(std::string& out, const tree::Token& token) {
  fmt::format_to(std::back_inserter(out), "Token(content='{}', start_index={}, end_index={}, line_col=({}, {}))",
                 token.content, token.start_index(), token.end_index(), token.line(), token.column());
}

// `field_getter` is given a data member for `content` and accessor functions for the other three,
// which `write_token` also calls with parentheses. The null setters make the attributes read-only,
// and the null entry ends the table.
PyGetSetDef token_getters[] = {
    {"content", field_getter<&tree::Token::content>, nullptr, "String content of the token", nullptr},
    {"start_index", field_getter<&tree::Token::start_index>, nullptr, "Start index in the original input string",
     nullptr},
    {"end_index", field_getter<&tree::Token::end_index>, nullptr, "End index in the original input string", nullptr},
    {"line_col", field_getter<&tree::Token::line_col>, nullptr, "Line and column number", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The writer is a template argument, so the repr is fixed at compile time for this record type,
// while the constructor and the getters are passed as ordinary values.
const auto token_slots = value_class_slots<tree::Token, write_token>(&token_new, token_getters);

// Python takes the docstring up to the `--` line as the signature. It is plain text, so a change
// to `kTokenParameters` has to be repeated here by hand.
const ClassDescription kTokenClass = record_class<tree::Token>(
    "Token", "builtins.Token",
    "Token(content, start_index, end_index, line_col)\n--\n\n"
    "Represents a section in the template string.\n\n"
    "The section may represent anything from variable references, Python expressions,\n"
    "entire components or tags, plain text, or even comments.",
    token_slots);

// ---- Comment -----------------------------------------------------------

constexpr std::string_view kCommentParameters[] = {"token", "value"};
// Slot 0 is the whole comment and slot 1 its inner text. Both are tokens, so swapped names would
// still convert without an error and only the values would be wrong.
constexpr FunctionDescription kCommentNew{"Comment.__new__()", kCommentParameters, 2};

// Fills a local record field by field. If `value` fails after `token` was converted, the
// half-filled record is dropped and no Python object is made.
PyObject* comment_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<2>(kCommentNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::Comment comment;
    ZARVO_ASSIGN_OR_RETURN(comment.token, convert_argument("token", slots[0], extract_token));
    ZARVO_ASSIGN_OR_RETURN(comment.value, convert_argument("value", slots[1], extract_token));
    return new_instance(type, std::move(comment));
  });
}

// The tokens go through `append_nested` and not `write_token`, so a change to the repr of `Token`
// does not carry over to this text.
void write_comment(std::string& out, const tree::Comment& comment) {
  out += "Comment(token=";
  append_nested(out, comment.token);
  out += ", value=";
  append_nested(out, comment.value);
  out += ')';
}

PyGetSetDef comment_getters[] = {
    {"token", field_getter<&tree::Comment::token>, nullptr,
     "Token containing the entire comment span including `{# #}` or `<!-- ... -->` delimiters", nullptr},
    {"value", field_getter<&tree::Comment::value>, nullptr, "Token for the comment text (without the delimiters)",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const auto comment_slots = value_class_slots<tree::Comment, write_comment>(&comment_new, comment_getters);

const ClassDescription kCommentClass = record_class<tree::Comment>(
    "Comment", "builtins.Comment",
    "Comment(token, value)\n--\n\n"
    "Represents a template comment like `{# ... #}` or `<!-- ... -->`\n\n"
    "- `{# ... #}` comments are NOT included in the output.\n"
    "- `<!-- ... -->` comments ARE included in the output, and treated as text.",
    comment_slots);

// ---- Expr --------------------------------------------------------------

constexpr std::string_view kExprParameters[] = {"token", "value", "used_variables", "comments"};
// The same order is used by the slots, the docstring signature and the fields in `write_expr`,
// which makes the repr read like a constructor call.
constexpr FunctionDescription kExprNew{"Expr.__new__()", kExprParameters, 4};

// The two list arguments become vectors held by the record, so appending to the Python list
// afterwards does not change the expression. One bad item fails the whole call.
PyObject* expr_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<4>(kExprNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::Expr expr;
    ZARVO_ASSIGN_OR_RETURN(expr.token, convert_argument("token", slots[0], extract_token));
    ZARVO_ASSIGN_OR_RETURN(expr.value, convert_argument("value", slots[1], extract_token));
    ZARVO_ASSIGN_OR_RETURN(expr.used_variables, convert_argument("used_variables", slots[2], extract_token_list));
    ZARVO_ASSIGN_OR_RETURN(expr.comments, convert_argument("comments", slots[3], extract_comment_list));
    return new_instance(type, std::move(expr));
  });
}

// The two single tokens and the two vectors all go through `append_nested`, whose overloads choose
// the form by type. No length limit is passed here, unlike in the writers of the node and element
// classes.
void write_expr(std::string& out, const tree::Expr& expr) {
  out += "Expr(token=";
  append_nested(out, expr.token);
  out += ", value=";
  append_nested(out, expr.value);
  out += ", used_variables=";
  append_nested(out, expr.used_variables);
  out += ", comments=";
  append_nested(out, expr.comments);
  out += ')';
}

PyGetSetDef expr_getters[] = {
    {"token", field_getter<&tree::Expr::token>, nullptr,
     "Token containing the entire expression span including `{{ }}` delimiters", nullptr},
    {"value", field_getter<&tree::Expr::value>, nullptr, "A single value inside the expression with optional filters",
     nullptr},
    {"used_variables", field_getter<&tree::Expr::used_variables>, nullptr,
     "Variables that are used from the outside context", nullptr},
    {"comments", field_getter<&tree::Expr::comments>, nullptr, "Comments found in the original source", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const auto expr_slots = value_class_slots<tree::Expr, write_expr>(&expr_new, expr_getters);

const ClassDescription kExprClass = record_class<tree::Expr>(
    "Expr", "builtins.Expr",
    "Expr(token, value, used_variables, comments)\n--\n\n"
    "Represents a template expression `{{ ... }}`",
    expr_slots);

// ---- Text --------------------------------------------------------------

constexpr std::string_view kTextParameters[] = {"token"};
// With a single parameter, the count, the `<1>` below and `slots[0]` all refer to the same
// argument.
constexpr FunctionDescription kTextNew{"Text.__new__()", kTextParameters, 1};

// The record is built from the token alone, so the text and its position are reached through
// `token` and not through attributes of `Text` itself.
PyObject* text_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<1>(kTextNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::Text text;
    ZARVO_ASSIGN_OR_RETURN(text.token, convert_argument("token", slots[0], extract_token));
    return new_instance(type, std::move(text));
  });
}

// Follows the same pattern as the other writers, so a `Text` repr is one nested token inside
// `Text(token=...)`.
void write_text(std::string& out, const tree::Text& text) {
  out += "Text(token=";
  append_nested(out, text.token);
  out += ')';
}

PyGetSetDef text_getters[] = {
    {"token", field_getter<&tree::Text::token>, nullptr, "Token containing the text content and position information",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const auto text_slots = value_class_slots<tree::Text, write_text>(&text_new, text_getters);

const ClassDescription kTextClass = record_class<tree::Text>(
    "Text", "builtins.Text",
    "Text(token)\n--\n\n"
    "Represents plain text in a template",
    text_slots);

}  // namespace

// The descriptions stay private to this file, and these four functions are how other files get at
// the types. The extractors below check against the same functions.
PyTypeObject* token_type() { return class_type<kTokenClass>(); }
PyTypeObject* comment_type() { return class_type<kCommentClass>(); }
PyTypeObject* expr_type() { return class_type<kExprClass>(); }
PyTypeObject* text_type() { return class_type<kTextClass>(); }

// Each function uses the description that the matching type function uses, so the class put into
// the module and the one the extractors test for come from one definition.
PyStatus add_token_class(PyObject* module) { return add_class_to<kTokenClass>(module); }
PyStatus add_comment_class(PyObject* module) { return add_class_to<kCommentClass>(module); }
PyStatus add_expr_class(PyObject* module) { return add_class_to<kExprClass>(module); }
PyStatus add_text_class(PyObject* module) { return add_class_to<kTextClass>(module); }

// The converters take their record by value and move it into the new object. A caller that passes
// a temporary gives it away, while one that passes a const record pays for a copy, as the payload
// getter of the element classes does for expressions and texts.
PyResult<PyRef> token_into_python(tree::Token token) { return new_owned_instance(token_type(), std::move(token)); }
PyResult<PyRef> comment_into_python(tree::Comment comment) {
  return new_owned_instance(comment_type(), std::move(comment));
}
PyResult<PyRef> expr_into_python(tree::Expr expr) { return new_owned_instance(expr_type(), std::move(expr)); }
PyResult<PyRef> text_into_python(tree::Text text) { return new_owned_instance(text_type(), std::move(text)); }

// Both list functions consume their vector; a caller that still needs it has to pass a copy.
PyResult<PyRef> tokens_into_list(std::vector<tree::Token> tokens) { return into_python(std::move(tokens)); }
PyResult<PyRef> comments_into_list(std::vector<tree::Comment> comments) { return into_python(std::move(comments)); }

// This is the check behind every token argument in this file, both single ones and, through
// `extract_token_list`, the items of lists.
PyResult<tree::Token> extract_token(PyObject* object) {
  return extract_instance<tree::Token>(object, token_type(), "Token");
}

PyResult<std::optional<tree::Token>> extract_optional_token(PyObject* object) {
  return extract_optional(object, extract_token);
}

// Applies `extract_token` to the items. `Expr` uses it for `used_variables`, and the node
// constructors use it for their two variable lists.
PyResult<std::vector<tree::Token>> extract_token_list(PyObject* object) { return extract_list(object, extract_token); }

PyResult<tree::Comment> extract_comment(PyObject* object) {
  return extract_instance<tree::Comment>(object, comment_type(), "Comment");
}

PyResult<std::vector<tree::Comment>> extract_comment_list(PyObject* object) {
  return extract_list(object, extract_comment);
}

// This function and `extract_text_record` are template arguments of `copied_element` in the
// element classes, which expects exactly this signature: an object in, a result holding the record
// out.
PyResult<tree::Expr> extract_expr(PyObject* object) {
  return extract_instance<tree::Expr>(object, expr_type(), "Expr");
}

PyResult<tree::Text> extract_text_record(PyObject* object) {
  return extract_instance<tree::Text>(object, text_type(), "Text");
}

PyResult<std::pair<uint64_t, uint64_t>> extract_line_col(PyObject* object) {
  if (!PyTuple_Check(object)) {
    return cast_error(object, "tuple");
  }
  // The `PyTuple_GET_*` macros check neither type nor bounds, so the tuple test has to come before
  // this line and the size test before the items are read.
  const auto size = static_cast<size_t>(PyTuple_GET_SIZE(object));
  if (size != 2) {
    return tuple_length_error(2, size);
  }
  // The items are borrowed references, which the tuple keeps alive while they are converted.
  ZARVO_ASSIGN_OR_RETURN(uint64_t line, extract_unsigned_argument(PyTuple_GET_ITEM(object, 0)));
  ZARVO_ASSIGN_OR_RETURN(uint64_t column, extract_unsigned_argument(PyTuple_GET_ITEM(object, 1)));
  return std::pair{line, column};
}

}  // namespace zarvo::py
