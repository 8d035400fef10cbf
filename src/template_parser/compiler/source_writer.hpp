// Where the compiler writes the values of the generated body list.
//
// The per-node compilers describe each value once, as a stream of events in
// output order: containers opened and closed (a tuple, a list, a call of a
// runtime class) and the leaves between them. Two writers take the stream:
// - `PythonSourceWriter` appends the Python text to one output buffer as the
//   events come, so no value is built, held or freed: the compile's own
//   working data is the stack of open brackets (as deep as the output
//   nests, reused) and nothing per node;
// - `ValueTreeWriter` builds the `CodegenValue` lists the same events
//   describe (the value-list form of `compile_nodes`).
// A literal written in pieces (`open_text`, pieces, `close_text`) is one
// `Text` whose content is the pieces joined: neighbouring template texts of
// a list are merged that way, never joined into a string first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/compiler/codegen_value.hpp"
#include "template_parser/compiler/source_buffer.hpp"

namespace zarvo::template_parser {

class SourceWriter {
 public:
  virtual ~SourceWriter() = default;
  // `callee` is static text.
  virtual void open_call(std::string_view callee) = 0;
  virtual void open_tuple() = 0;
  virtual void open_list() = 0;
  // Closes the innermost open container.
  virtual void close() = 0;

  virtual void code(std::string_view text) = 0;
  virtual void text(std::string_view text) = 0;
  virtual void str(std::string_view text) = 0;
  virtual void integer(uint64_t number) = 0;
  virtual void boolean(bool truth) = 0;
  // `Tuple(Int(start), Int(end))`.
  virtual void span(uint64_t start, uint64_t end) = 0;

  // One `Text` item written piece by piece.
  virtual void open_text() = 0;
  virtual void text_piece(std::string_view piece) = 0;
  virtual void close_text() = 0;

  // `Code("source")`, the first argument of every node and attribute call.
  void source() { code("source"); }

  // Whether what is written is kept. A writer whose output will be refused
  // whatever follows (nested deeper than the language accepts) or dropped
  // says no: a node's used names are then not read, an empty tuple standing
  // in for them (see `CompileMachine::write_used_names`).
  virtual bool keeps_values() const { return true; }
};

// Appends the Python display of the values to `out` and counts the bracket
// nesting (the forms are those of `python_codegen.hpp`).
class PythonSourceWriter final : public SourceWriter {
 public:
  explicit PythonSourceWriter(SourceBuffer& out) : out_(out) {}

  void open_call(std::string_view callee) override;
  void open_tuple() override { open('(', Open::Tuple); }
  void open_list() override { open('[', Open::List); }
  void close() override;
  void code(std::string_view text) override;
  void text(std::string_view text) override;
  void str(std::string_view text) override;
  void integer(uint64_t number) override;
  void boolean(bool truth) override;
  void span(uint64_t start, uint64_t end) override;
  void open_text() override;
  void text_piece(std::string_view piece) override;
  void close_text() override;

  // The deepest bracket nesting written so far, the outermost counted as 1.
  size_t deepest() const { return deepest_; }

  // Until the output nests deeper than Python accepts, and unless the
  // output is to be dropped (`drop_values`).
  bool keeps_values() const override;
  void drop_values() { dropped_ = true; }

 private:
  enum class Open : uint8_t { Tuple, List, Call };
  struct Frame {
    Open kind;
    bool has_items;
  };
  void open(char bracket, Open kind);
  // ", " before every item of a container but its first.
  void separate();

  SourceBuffer& out_;
  std::vector<Frame> open_;
  size_t deepest_ = 0;
  bool dropped_ = false;
};

// Builds the values; `take_items` gives the items written at the outermost
// level (outside any container).
class ValueTreeWriter final : public SourceWriter {
 public:
  void open_call(std::string_view callee) override;
  void open_tuple() override;
  void open_list() override;
  void close() override;
  void code(std::string_view text) override { add(CodegenValue::code(std::string(text))); }
  void text(std::string_view text) override { add(CodegenValue::text_value(std::string(text))); }
  void str(std::string_view text) override { add(CodegenValue::str(std::string(text))); }
  void integer(uint64_t number) override { add(CodegenValue::integer(number)); }
  void boolean(bool truth) override { add(CodegenValue::boolean(truth)); }
  void span(uint64_t start, uint64_t end) override { add(span_value(start, end)); }
  void open_text() override { pieces_.clear(); }
  void text_piece(std::string_view piece) override { pieces_.append(piece); }
  void close_text() override { add(CodegenValue::text_value(std::move(pieces_))); }

  std::vector<CodegenValue> take_items() { return std::move(top_); }

 private:
  void add(CodegenValue value);

  std::vector<CodegenValue> top_;
  std::vector<CodegenValue> open_;  // the containers being filled
  std::string pieces_;
};

}  // namespace zarvo::template_parser
