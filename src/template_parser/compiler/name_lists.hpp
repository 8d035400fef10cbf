// The name tuples of node and attribute calls, written straight into the
// output with scratch that every node reuses.
//
// - `write_normalized`: the NFKC form of each token's text, each distinct
//   form once, in order of first occurrence (a node's used or introduced
//   names);
// - `write_as_written`: each token's text as written, duplicates kept (an
//   attribute's or an expression's names);
// - `begin_distinct` / `add_distinct`: texts as written, each once (a
//   chain's used names).
// A name of ASCII letters only is its own NFKC form, so only other names
// are normalised (into scratch strings); repeats are found by searching a
// short list, and through a set once a tuple holds many.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "template_parser/compiler/source_writer.hpp"
#include "template_parser/template_tree.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_parser {

class NameLists {
 public:
  template <class Tokens>
  void write_normalized(const Tokens& tokens, SourceWriter& writer) {
    writer.open_tuple();
    begin_distinct();
    for (const auto& token : tokens) {
      const std::string_view name = normalized(content_of(token));
      if (add_distinct(name)) writer.str(name);
    }
    writer.close();
  }

  // Texts as written, each once.
  void write_distinct(const std::vector<const Token*>& tokens, SourceWriter& writer) {
    writer.open_tuple();
    begin_distinct();
    for (const Token* token : tokens) {
      if (add_distinct(token->content)) writer.str(token->content);
    }
    writer.close();
  }

  template <class Tokens>
  static void write_as_written(const Tokens& tokens, SourceWriter& writer) {
    writer.open_tuple();
    for (const Token& token : tokens) writer.str(token.content);
    writer.close();
  }

  // Starts a new set of distinct names (the scratch of the last is reused).
  void begin_distinct();
  // Whether `name` is new to the set; it is then added. The text must stay
  // valid until the next `begin_distinct`.
  bool add_distinct(std::string_view name);
  // The NFKC form of `text`, valid until the next `begin_distinct`.
  std::string_view normalized(std::string_view text);

 private:
  static std::string_view content_of(const Token& token) { return token.content; }
  static std::string_view content_of(const Token* token) { return token->content; }

  static constexpr size_t kSearched = 16;
  std::vector<std::string_view> names_;
  support::TextViewSet set_;
  bool set_used_ = false;
  std::deque<std::string> forms_;
};

}  // namespace zarvo::template_parser
