// A node's used names as the compiler reads them, in time linear in the
// template however deep it nests.
//
// The compiler reads a node's used names only through a distinct set (the
// NFKC tuple of a component, slot or fill; a chain's names as written), so
// what it needs of a list is, for each text, its first occurrence. A parsed
// node's list is a window on its template's store: the names written while
// the node was open, less those bound beneath (`tree_list.hpp`). Reading
// each window whole would read a nest of n nodes' names n times over. So
// the names of every window read are kept as a short summary, and a window
// that encloses summarised ones reads their summaries instead of their
// ranges:
// - its own names (those of no summarised window inside it) as they are;
// - from the windows inside, per text only the occurrences that are
//   earlier-seen than all before them (lower level): the first occurrence
//   of a text seen at any enclosing level is among them.
// The compiler asks for a node's names after its body is written, so the
// windows inside are summarised first; a summary is read once, by the
// first enclosing window read, and is then dropped.
//
// The names of a node the compiler changed (`changed_nodes.hpp`) are those
// of the node it was made from, less the tokens of the control-flow
// attributes lowered off it, and, for a wrapper, followed by the tokens of
// the attribute it took.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "template_parser/compiler/changed_nodes.hpp"
#include "template_parser/template_tree.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_parser {

class UsedNames {
 public:
  // Tokens of `node`'s used names, in order, whose first occurrence of each
  // text is that of the whole list; valid until the next call.
  const std::vector<const Token*>& of(const Node& node, const ChangedNodes& changed);
  // The same for sibling nodes (a chain's members), one list after the
  // other.
  const std::vector<const Token*>& of_all(std::span<const Node* const> nodes, const ChangedNodes& changed);
  // Drops every summary kept. A summary is only ever read by a window that
  // encloses it, that of a node still open; the compiler calls this when no
  // open node will read its names, so that what is kept stays as large as
  // one such node's names, not as the template's.
  void drop_summaries() {
    summaries_.clear();
    pool_.clear();
  }

 private:
  // A window read, and its summary: store positions, own names first.
  struct Summary {
    const TreeStore* store;
    uint32_t begin;
    uint32_t end;
    uint32_t level;
    size_t own_at;
    size_t own_count;
    size_t inner_count;  // after the own names
    bool read;           // read by an enclosing window: dropped
    // The next summary down that may still be unread (read ones between
    // are passed over at once).
    size_t below;
  };

  // Positions of the window's names: summarised windows inside it are read
  // from their summaries. The window is summarised in turn.
  void read_window(const TreeList<Token>::Place& place);
  // Keeps, per text, the occurrences at a lower level than all before.
  void keep_first_seen(const TreeStore& store, std::vector<uint32_t>& positions);

  std::vector<Summary> summaries_;
  std::vector<uint32_t> pool_;  // the summaries' positions, in their order
  std::vector<std::pair<uint32_t, uint32_t>> covered_;
  std::vector<uint32_t> own_;
  std::vector<uint32_t> inner_;
  std::vector<uint32_t> merged_;
  std::vector<std::pair<std::string_view, uint32_t>> lowest_;
  support::TextViewMap<uint32_t> lowest_index_;
  std::vector<const Token*> removed_;
  std::vector<const Token*> out_;
  bool made_summary_ = false;  // by the last `of`
  std::vector<Summary> aside_;
  std::vector<uint32_t> aside_pool_;
  std::vector<const Token*> all_;
  std::vector<std::pair<size_t, size_t>> ranges_;
};

}  // namespace zarvo::template_parser
