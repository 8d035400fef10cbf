// The two writers of the compiler's output events (see the header).
#include "template_parser/compiler/source_writer.hpp"

#include <algorithm>

#include "template_parser/compiler/python_codegen.hpp"

namespace zarvo::template_parser {

// With no container open nothing is written, so a caller that writes several values opens a list
// first, as `render_python_list` does. The flag set here also tells `close` whether a trailing
// comma is due.
void PythonSourceWriter::separate() {
  if (open_.empty()) return;
  Frame& top = open_.back();
  if (top.has_items) out_.append_ascii(std::string_view(", "));
  top.has_items = true;
}

// `deepest_` never shrinks, so a false answer stays false; a depth of 200 still keeps values, 201
// does not.
bool PythonSourceWriter::keeps_values() const { return !dropped_ && deepest_ <= kMaxPythonBracketDepth; }

void PythonSourceWriter::open(char bracket, Open kind) {
  // Must come before the new frame is pushed, so that the comma belongs to the enclosing
  // container.
  separate();
  out_.push_back(bracket);
  open_.push_back({kind, false});
  deepest_ = std::max(deepest_, open_.size());
}

void PythonSourceWriter::open_call(std::string_view callee) {
  separate();
  out_.append(callee);
  out_.push_back('(');
  open_.push_back({Open::Call, false});
  deepest_ = std::max(deepest_, open_.size());
}

void PythonSourceWriter::close() {
  // Needs an open container: `back()` on an empty stack is undefined.
  const Frame top = open_.back();
  open_.pop_back();
  if (top.kind == Open::Call) {
    out_.push_back(')');
    return;
  }
  // Without this comma Python would read a one-item tuple `(x)` as plain `x`.
  if (top.has_items) out_.push_back(',');
  out_.push_back(top.kind == Open::List ? ']' : ')');
}

void PythonSourceWriter::code(std::string_view text) {
  separate();
  out_.append(text);
}

void PythonSourceWriter::text(std::string_view text) {
  separate();
  append_text_literal(out_, text);
}

void PythonSourceWriter::str(std::string_view text) {
  separate();
  append_str_literal(out_, text);
}

void PythonSourceWriter::integer(uint64_t number) {
  separate();
  append_decimal(out_, number);
}

void PythonSourceWriter::boolean(bool truth) {
  separate();
  out_.append_ascii(truth ? std::string_view("True") : std::string_view("False"));
}

// A span's own bracket sits one level inside the container it is written in.
void PythonSourceWriter::span(uint64_t start, uint64_t end) {
  separate();
  // No frame is pushed for a span, so its level is counted by hand: inside two open containers it
  // is 3.
  deepest_ = std::max(deepest_, open_.size() + 1);
  out_.push_back('(');
  append_decimal(out_, start);
  out_.append_ascii(std::string_view(", "));
  append_decimal(out_, end);
  out_.append_ascii(std::string_view(",)"));
}

void PythonSourceWriter::open_text() {
  // The only separator for the whole literal; the pieces that follow add none.
  separate();
  out_.append_ascii(std::string_view("\"\"\""));
}

// Each character escapes on its own, so the pieces escaped one by one give
// the escaped whole.
void PythonSourceWriter::text_piece(std::string_view piece) { append_text_literal_body(out_, piece); }

void PythonSourceWriter::close_text() { out_.append_ascii(std::string_view("\"\"\"")); }

// An open container joins its parent only once closed, so children go into the innermost one on
// the stack.
void ValueTreeWriter::add(CodegenValue value) {
  (open_.empty() ? top_ : open_.back().items).push_back(std::move(value));
}

void ValueTreeWriter::open_call(std::string_view callee) { open_.push_back(CodegenValue::call(callee, {})); }
void ValueTreeWriter::open_tuple() { open_.push_back(CodegenValue::tuple({})); }
void ValueTreeWriter::open_list() { open_.push_back(CodegenValue::list({})); }

void ValueTreeWriter::close() {
  // Moved out before the pop destroys it, and added after, so that it lands in its parent or in
  // `top_`.
  CodegenValue done = std::move(open_.back());
  open_.pop_back();
  add(std::move(done));
}

}  // namespace zarvo::template_parser
