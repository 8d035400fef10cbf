// A node's used names through window summaries (see the header).
#include "template_parser/compiler/used_names.hpp"

#include <algorithm>
#include <utility>

namespace zarvo::template_parser {

namespace {

bool token_before(const Token* left, const Token* right) {
  return std::pair(left->start_index(), left->end_index()) < std::pair(right->start_index(), right->end_index());
}

// Whether `token` equals one of `removed` (sorted by range).
bool is_removed(const Token& token, const std::vector<const Token*>& removed) {
  const auto [first, last] = std::equal_range(removed.begin(), removed.end(), &token, token_before);
  return std::any_of(first, last, [&](const Token* candidate) { return *candidate == token; });
}

}  // namespace

void UsedNames::keep_first_seen(const TreeStore& store, std::vector<uint32_t>& positions) {
  constexpr size_t kSearched = 16;
  lowest_.clear();
  bool indexed = false;
  size_t kept = 0;
  for (const uint32_t position : positions) {
    const std::string_view text = store.names[position].content;
    const uint32_t level = store.name_levels[position];
    uint32_t* lowest = nullptr;
    if (!indexed) {
      for (auto& [seen, seen_level] : lowest_) {
        if (seen == text) lowest = &seen_level;
      }
    } else if (const auto found = lowest_index_.find(text); found != lowest_index_.end()) {
      lowest = &lowest_[found->second].second;
    }
    if (lowest != nullptr && *lowest <= level) continue;
    if (lowest != nullptr) {
      *lowest = level;
    } else {
      lowest_.emplace_back(text, level);
      if (indexed) {
        lowest_index_.emplace(text, static_cast<uint32_t>(lowest_.size() - 1));
      } else if (lowest_.size() > kSearched) {
        lowest_index_ = {};
        for (uint32_t index = 0; index < lowest_.size(); ++index) lowest_index_.emplace(lowest_[index].first, index);
        indexed = true;
      }
    }
    positions[kept++] = position;
  }
  positions.resize(kept);
  if (indexed) lowest_index_ = {};
}

void UsedNames::read_window(const TreeList<Token>::Place& place) {
  const TreeStore& store = *place.store;
  own_.clear();
  inner_.clear();
  covered_.clear();
  // The summaries of windows inside this one lie on top of the stack, after
  // those of later siblings (a chain reads its last member first) and any
  // already read. The read ones are linked past, so that none is passed
  // over twice.
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t lowest_kept = kNone;
  size_t index = summaries_.empty() ? kNone : summaries_.size() - 1;
  while (index != kNone) {
    Summary& summary = summaries_[index];
    const size_t below = summary.below;
    if (summary.read) {
      index = below;
      continue;
    }
    if (summary.store != place.store) break;
    if (summary.begin >= place.end) {
      if (lowest_kept != kNone) summaries_[lowest_kept].below = index;
      lowest_kept = index;
      index = below;
      continue;
    }
    const bool inside = summary.begin >= place.begin && summary.end <= place.end && summary.level >= place.level;
    if (!inside) break;
    // The same window read again (a lowered node, then its wrapper) keeps
    // its own names apart: they are the ones a lowering takes off.
    const bool same = summary.begin == place.begin && summary.end == place.end;
    for (size_t at = summary.own_at; at < summary.own_at + summary.own_count; ++at) {
      if (store.name_levels[pool_[at]] <= place.level) (same ? own_ : inner_).push_back(pool_[at]);
    }
    const size_t inner_at = summary.own_at + summary.own_count;
    for (size_t at = inner_at; at < inner_at + summary.inner_count; ++at) {
      if (store.name_levels[pool_[at]] <= place.level) inner_.push_back(pool_[at]);
    }
    covered_.emplace_back(summary.begin, summary.end);
    summary.read = true;
    index = below;
  }
  if (lowest_kept != kNone) summaries_[lowest_kept].below = index;
  std::sort(covered_.begin(), covered_.end());
  uint32_t position = place.begin;
  for (const auto& [begin, end] : covered_) {
    for (; position < begin; ++position) {
      if (store.name_levels[position] <= place.level) own_.push_back(position);
    }
    position = std::max(position, end);
  }
  for (; position < place.end; ++position) {
    if (store.name_levels[position] <= place.level) own_.push_back(position);
  }
  std::sort(own_.begin(), own_.end());
  own_.erase(std::unique(own_.begin(), own_.end()), own_.end());
  std::sort(inner_.begin(), inner_.end());
  inner_.erase(std::unique(inner_.begin(), inner_.end()), inner_.end());
  keep_first_seen(store, inner_);

  while (!summaries_.empty() && summaries_.back().read) {
    pool_.resize(summaries_.back().own_at);
    summaries_.pop_back();
  }
  const size_t top = summaries_.empty() ? kNone : summaries_.size() - 1;
  summaries_.push_back(
      {place.store, place.begin, place.end, place.level, pool_.size(), own_.size(), inner_.size(), false, top});
  pool_.insert(pool_.end(), own_.begin(), own_.end());
  pool_.insert(pool_.end(), inner_.begin(), inner_.end());

  merged_.resize(own_.size() + inner_.size());
  std::merge(own_.begin(), own_.end(), inner_.begin(), inner_.end(), merged_.begin());
}

const std::vector<const Token*>& UsedNames::of(const Node& node, const ChangedNodes& changed) {
  const NameSource* source = changed.name_source(node);
  const TreeList<Token>& list = node_used_variables(source != nullptr ? *source->list_node : node);
  out_.clear();
  removed_.clear();
  if (source != nullptr) {
    for (const HtmlAttr* attr : source->removed) {
      for (const Token& token : attr->used_variables) removed_.push_back(&token);
    }
    std::sort(removed_.begin(), removed_.end(), token_before);
  }
  const TreeList<Token>::Place place = list.place();
  made_summary_ = place.store != nullptr;
  // A lowered attribute's tokens are the node's own, never those of a
  // window inside it, in a parsed tree; a tree built otherwise that has
  // them inside is read whole, so that the names after them are not
  // missed.
  const auto removed_inside = [&] {
    return std::any_of(inner_.begin(), inner_.end(),
                       [&](uint32_t position) { return is_removed(place.store->names[position], removed_); });
  };
  if (place.store != nullptr) read_window(place);
  if (place.store != nullptr && (removed_.empty() || !removed_inside())) {
    for (const uint32_t position : merged_) {
      const Token& token = place.store->names[position];
      if (removed_.empty() || !is_removed(token, removed_)) out_.push_back(&token);
    }
  } else {
    for (const Token& token : list) {
      if (removed_.empty() || !is_removed(token, removed_)) out_.push_back(&token);
    }
  }
  if (source != nullptr && source->appended != nullptr) {
    for (const Token& token : source->appended->used_variables) out_.push_back(&token);
  }
  return out_;
}

// Read from the last node back, so that each finds the summaries of its
// windows on top of the stack. Each node's summary is set aside as it is
// made, and all are put back in order at the end, so that none lies in the
// way of the nodes before it.
const std::vector<const Token*>& UsedNames::of_all(std::span<const Node* const> nodes, const ChangedNodes& changed) {
  all_.clear();
  ranges_.clear();
  aside_.clear();
  aside_pool_.clear();
  for (size_t index = nodes.size(); index-- > 0;) {
    const std::vector<const Token*>& names = of(*nodes[index], changed);
    ranges_.emplace_back(all_.size(), names.size());
    all_.insert(all_.end(), names.begin(), names.end());
    if (!made_summary_) continue;
    // The summary `of` made is on top, its positions at the pool's end.
    Summary made = summaries_.back();
    const size_t at = aside_pool_.size();
    aside_pool_.insert(aside_pool_.end(), pool_.begin() + static_cast<std::ptrdiff_t>(made.own_at), pool_.end());
    pool_.resize(made.own_at);
    summaries_.pop_back();
    made.own_at = at;
    aside_.push_back(made);
  }
  for (size_t index = aside_.size(); index-- > 0;) {
    Summary made = aside_[index];
    const size_t at = made.own_at;
    made.own_at = pool_.size();
    made.below = summaries_.empty() ? static_cast<size_t>(-1) : summaries_.size() - 1;
    pool_.insert(pool_.end(), aside_pool_.begin() + static_cast<std::ptrdiff_t>(at),
                 aside_pool_.begin() + static_cast<std::ptrdiff_t>(at + made.own_count + made.inner_count));
    summaries_.push_back(made);
  }
  out_.clear();
  for (size_t index = ranges_.size(); index-- > 0;) {
    const auto [at, count] = ranges_[index];
    out_.insert(out_.end(), all_.begin() + static_cast<std::ptrdiff_t>(at),
                all_.begin() + static_cast<std::ptrdiff_t>(at + count));
  }
  return out_;
}

}  // namespace zarvo::template_parser
