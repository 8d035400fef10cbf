// Constructors of the compiler's value tree and its destructor.
//
// The destructor moves the children of every value it frees onto one work
// list and frees them from there, so a tree of any depth is released
// without recursion: each value popped from the list has its children moved
// out first, and a value whose children are gone frees in constant stack.
#include "template_parser/compiler/codegen_value.hpp"

namespace zarvo::template_parser {

CodegenValue::~CodegenValue() {
  if (items.empty()) return;
  std::vector<CodegenValue> pending = std::move(items);
  while (!pending.empty()) {
    CodegenValue last = std::move(pending.back());
    pending.pop_back();
    for (CodegenValue& child : last.items) pending.push_back(std::move(child));
    last.items.clear();  // only moved-from children, which hold no items
  }
}

namespace {

CodegenValue leaf(CodegenKind kind, std::string text) {
  CodegenValue value;
  value.kind = kind;
  value.text = std::move(text);
  return value;
}

CodegenValue container(CodegenKind kind, std::vector<CodegenValue> items) {
  CodegenValue value;
  value.kind = kind;
  value.items = std::move(items);
  return value;
}

}  // namespace

CodegenValue CodegenValue::code(std::string text) { return leaf(CodegenKind::Code, std::move(text)); }
CodegenValue CodegenValue::text_value(std::string text) { return leaf(CodegenKind::Text, std::move(text)); }
CodegenValue CodegenValue::str(std::string text) { return leaf(CodegenKind::Str, std::move(text)); }

CodegenValue CodegenValue::integer(uint64_t number) {
  CodegenValue value;
  value.kind = CodegenKind::Int;
  value.number = number;
  return value;
}

CodegenValue CodegenValue::boolean(bool truth) {
  CodegenValue value;
  value.kind = CodegenKind::Bool;
  value.number = truth ? 1 : 0;
  return value;
}

CodegenValue CodegenValue::tuple(std::vector<CodegenValue> items) {
  return container(CodegenKind::Tuple, std::move(items));
}

CodegenValue CodegenValue::list(std::vector<CodegenValue> items) {
  return container(CodegenKind::List, std::move(items));
}

CodegenValue CodegenValue::call(std::string callee, std::vector<CodegenValue> arguments) {
  CodegenValue value = container(CodegenKind::Call, std::move(arguments));
  value.text = std::move(callee);
  return value;
}

CodegenValue source_name() { return CodegenValue::code("source"); }

CodegenValue span_value(uint64_t start, uint64_t end) {
  std::vector<CodegenValue> bounds;
  bounds.reserve(2);
  bounds.push_back(CodegenValue::integer(start));
  bounds.push_back(CodegenValue::integer(end));
  return CodegenValue::tuple(std::move(bounds));
}

std::vector<CodegenValue> str_values(const std::vector<std::string>& names) {
  std::vector<CodegenValue> values;
  values.reserve(names.size());
  for (const std::string& name : names) values.push_back(CodegenValue::str(name));
  return values;
}

}  // namespace zarvo::template_parser
