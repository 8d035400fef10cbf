// Constructors of the compiler's value tree and its destructor.
//
// The destructor empties the item lists below a value before they are
// freed, so that every value is freed with no children left and nothing
// recurses per level: up to `kDirectLevels` below the value this happens
// with a bounded chain of calls (the common, shallow tree needs no memory of
// its own), and a subtree deeper than that is drained through a work list,
// where each value popped has its children moved onto the list first.
#include "template_parser/compiler/codegen_value.hpp"

namespace zarvo::template_parser {

namespace {

constexpr int kDirectLevels = 16;

void drain_with_work_list(std::vector<CodegenValue>& items) {
  std::vector<CodegenValue> pending = std::move(items);
  items.clear();
  while (!pending.empty()) {
    CodegenValue last = std::move(pending.back());
    pending.pop_back();
    for (CodegenValue& child : last.items) pending.push_back(std::move(child));
    last.items.clear();  // only moved-from children, which hold no items
  }
}

// Leaves only childless values in `items`.
void drain(std::vector<CodegenValue>& items, int level) {
  for (CodegenValue& child : items) {
    if (child.items.empty()) continue;
    if (level == kDirectLevels) {
      drain_with_work_list(child.items);
    } else {
      drain(child.items, level + 1);
      child.items.clear();
    }
  }
}

}  // namespace

CodegenValue::~CodegenValue() {
  if (!items.empty()) drain(items, 0);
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

CodegenValue CodegenValue::call(std::string_view callee, std::vector<CodegenValue> arguments) {
  CodegenValue value = container(CodegenKind::Call, std::move(arguments));
  value.callee = callee;
  return value;
}

CodegenValue span_value(uint64_t start, uint64_t end) {
  CodegenValue value;
  value.kind = CodegenKind::Span;
  value.number = start;
  value.end = end;
  return value;
}

}  // namespace zarvo::template_parser
