// The gathered lists of a parse: see gathered_lists.hpp.
#include "template_parser/builder/gathered_lists.hpp"

#include <algorithm>

#include "template_parser/builder/element_validation.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/builder/variable_scopes.hpp"

namespace zarvo::template_parser {

namespace {

// The form under which names are compared: NFKC (made in `scratch`), an
// ASCII name as it is (a view of it: nothing is copied).
std::string_view compared_form(std::string_view name, std::string& scratch) {
  // The cast matters where `char` is signed: a byte of 0x80 or more would be negative there, and
  // would pass for ASCII.
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
  if (ascii) return name;
  // The returned view now points into `scratch`, so it holds only until the next call with the
  // same `scratch`. Callers use it up, or copy it into a string, before then.
  scratch = nfkc_form(name);
  return scratch;
}

}  // namespace

void GatheredLists::add_names(std::span<const Token> names) {
  if (names.empty()) return;
  store_->names.insert(store_->names.end(), names.begin(), names.end());
  // `name_levels` runs parallel to `names`, one entry for each name, so both must grow together.
  // Level 0 means that no binding has hidden the name yet.
  store_->name_levels.insert(store_->name_levels.end(), names.size(), 0);
}

NameList waiting_attribute_names(const TemplateParseContext& context, std::span<const Token> names) {
  // Without a waiting store the list gets its own copy of the names.
  if (!context.waiting_names) return NameList(std::vector<Token>(names.begin(), names.end()));
  std::vector<Token>& waiting = context.waiting_names->names;
  const size_t first = waiting.size();
  waiting.insert(waiting.end(), names.begin(), names.end());
  return NameList::window(context.waiting_names, first, waiting.size());
}

void GatheredLists::add_comments(std::span<const Comment> comments) {
  if (comments.empty()) return;
  store_->comments.insert(store_->comments.end(), comments.begin(), comments.end());
}

void GatheredLists::add_slot_record_of_slot(const HtmlStartTag& tag) {
  if (std::optional<StaticNamedSlot> record = slot_record(tag)) store_->slots.push_back(std::move(*record));
}

void GatheredLists::set_body_lists(Template& body, const ListMarks& from, uint32_t level) const {
  // Each window ends at the store's present size, so this has to run when the body is complete and
  // before anything that follows it is added. Only names carry a level; comments and slots are not
  // filtered.
  body.used_variables = TreeList<Token>::window(store_, from.names, store_->names.size(), level);
  body.comments = TreeList<Comment>::window(store_, from.comments, store_->comments.size());
  body.slots = TreeList<StaticNamedSlot>::window(store_, from.slots, store_->slots.size());
}

// Hides the names at or past `from` that one of `bindings` binds. It first brings the index up to
// date with the names stored since the last call, then walks each binding's chain back from its
// newest position.
void GatheredLists::hide_bound(const std::vector<Token>& bindings, size_t from, uint32_t level) {
  std::string scratch;
  earlier_same_form_.resize(store_->names.size(), kNoName);
  for (; indexed_ < store_->names.size(); ++indexed_) {
    // A name that already has a level is bound further in, or by its own loop element, and must
    // not be seen by bindings further out, so it joins no chain.
    if (store_->name_levels[indexed_] != 0) continue;
    const std::string_view form = compared_form(store_->names[indexed_].content, scratch);
    auto found = last_by_form_.find(form);
    // The lookup works on a view; a string is made only for a form met for the first time.
    if (found == last_by_form_.end()) found = last_by_form_.try_emplace(std::string(form), kNoName).first;
    // Links the position to the previous one of its form, then makes it the newest. With one form
    // at 2 and 5, the entry for 5 holds 2 and the map holds 5.
    earlier_same_form_[indexed_] = found->second;
    found->second = static_cast<uint32_t>(indexed_);
  }
  for (const Token& binding : bindings) {
    const auto found = last_by_form_.find(compared_form(binding.content, scratch));
    if (found == last_by_form_.end()) continue;
    uint32_t position = found->second;
    // Chains run from high positions to low, so the first one before `from` ends the walk: it and
    // all earlier ones lie outside this node. For a chain 7, 4, 1 with `from` 3 and `level` 2,
    // names 7 and 4 get level 3.
    while (position != kNoName && position >= from) {
      store_->name_levels[position] = level + 1;
      position = earlier_same_form_[position];
    }
    // The chain now starts at the first name left, 1 in that example, or is empty with `kNoName`.
    // The hidden names are out of it, so a node further out does not visit them again or overwrite
    // their level.
    found->second = position;
  }
}

void GatheredLists::finish_node(Node& node, const ListMarks& from, uint32_t level, bool comments_in_store) {
  NodeWithBody* with_body = std::get_if<NodeWithBody>(&node.value);
  NodeSelfClosing* self_closing = with_body == nullptr ? &std::get<NodeSelfClosing>(node.value) : nullptr;
  const std::vector<Token>& bindings =
      with_body != nullptr ? with_body->introduced_variables : self_closing->introduced_variables;
  HtmlStartTag& tag = with_body != nullptr ? with_body->start_tag : self_closing->start_tag;
  // Must run before the attributes' names are stored: it hides every match from `from.names` to
  // the store's end, and would otherwise take names that the tag itself reads for names of the
  // body.
  if (!bindings.empty()) hide_bound(bindings, from.names, level);

  // The attributes' names; on a loop element those of its other attributes
  // that it binds are hidden from its own level on.
  if (!bindings.empty() && is_loop_element(node)) {
    NameSet bound;
    std::string scratch;
    for (const Token& binding : bindings) bound.insert(std::string(compared_form(binding.content, scratch)));
    for (HtmlAttr& attr : tag.attrs) {
      const size_t first = store_->names.size();
      // The attribute's list is replaced by a window on the names just stored, so it still shows
      // every name the attribute reads, including those hidden from the node's list below.
      attr.used_variables = add_own_names(attr.used_variables.span());
      // The names of a control-flow attribute are stored but keep level 0, even when they match a
      // bound name, so they stay in the node's list and those further out.
      if (is_control_flow_key(attr.key.content)) continue;
      for (size_t i = first; i < store_->names.size(); ++i) {
        // Set directly and not through `hide_bound`, because these names are not indexed yet; when
        // the index reaches them, their level makes it pass them over.
        if (bound.contains(compared_form(store_->names[i].content, scratch))) store_->name_levels[i] = level + 1;
      }
    }
  } else {
    for (HtmlAttr& attr : tag.attrs) {
      if (!attr.used_variables.empty()) attr.used_variables = add_own_names(attr.used_variables.span());
    }
  }

  // The tags' comments, in the order the node lists them.
  std::vector<Comment> own_comments;
  // Sends comments either to the store, where the lists further out see them too, or to a vector
  // that only this node will own.
  const auto add_own = [&](const std::vector<Comment>& comments) {
    if (comments.empty()) return;
    if (comments_in_store) {
      add_comments(comments);
    } else {
      own_comments.insert(own_comments.end(), comments.begin(), comments.end());
    }
  };
  if (with_body != nullptr) {
    add_own(with_body->end_tag.comments);
    for (const HtmlAttr& attr : tag.attrs) add_own(attr.comments);
    add_own(tag.comments);
  } else {
    add_own(tag.comments);
    if (tag.is_self_closing) {
      for (const HtmlAttr& attr : tag.attrs) add_own(attr.comments);
    }
  }

  // Taken after the attributes' names and the tags' comments went in, so the node's windows cover
  // its body and its own tags alike.
  const ListMarks to = mark();
  TreeList<Token> names = TreeList<Token>::window(store_, from.names, to.names, level);
  TreeList<Comment> comments = comments_in_store ? TreeList<Comment>::window(store_, from.comments, to.comments)
                                                 : TreeList<Comment>(std::move(own_comments));
  if (with_body != nullptr) {
    with_body->used_variables = std::move(names);
    with_body->comments = std::move(comments);
  } else {
    self_closing->used_variables = std::move(names);
    self_closing->comments = std::move(comments);
  }
}

void GatheredLists::finish_root(Template& root, std::vector<Comment> element_level_comments) const {
  // The names were reserved ahead; the tree keeps only what it holds.
  store_->names.shrink_to_fit();
  store_->name_levels.shrink_to_fit();
  index_name_levels(*store_);
  // Zero marks make the root's windows start at the store's beginning, and level 0 leaves out
  // every hidden name, since hiding gives a level of at least 1.
  set_body_lists(root, ListMarks{}, 0);
  // A window shows one unbroken stretch of the store, and these comments were never put there, so
  // the root gets a joined list of its own. The stored comments are copied, as the windows of
  // other nodes still show them.
  if (!element_level_comments.empty()) {
    element_level_comments.insert(element_level_comments.end(), store_->comments.begin(), store_->comments.end());
    root.comments = std::move(element_level_comments);
    // The joined list has a store of its own, which must also hold the source, or its tokens could
    // outlive the text they view.
    root.comments.store()->source = store_->source;
  }
}

}  // namespace zarvo::template_parser
