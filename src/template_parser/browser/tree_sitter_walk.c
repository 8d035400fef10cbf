/* The walk over tree-sitter's subtrees (see the header). One frame per open
 * subtree, hidden ones included; a frame's `position` is the start of its
 * next child (a child's padding lies before it, except the first child's,
 * which is its parent's). A child's field is the non-inherited entry of its
 * parent's production for its structural index (extras have none); a
 * hidden node with no field of its own passes on its hidden parent's, and
 * stops at a visible one, as the runtime's own field lookup does. */
#include "template_parser/browser/tree_sitter_walk.h"

#include <stdlib.h>

#include "language.h"
#include "subtree.h"
#include "tree.h"

typedef struct {
  Subtree parent;
  uint32_t child_index;
  uint32_t structural_child_index;
  uint32_t position;
  TSFieldId field;
  bool visible;
} Frame;

typedef struct {
  Frame* frames;
  uint32_t size;
  uint32_t capacity;
} FrameStack;

static bool push_frame(FrameStack* stack, Frame frame) {
  if (stack->size == stack->capacity) {
    const uint32_t capacity = stack->capacity == 0 ? 64 : stack->capacity * 2;
    Frame* grown = (Frame*)realloc(stack->frames, (size_t)capacity * sizeof(Frame));
    if (grown == NULL) {
      return false;
    }
    stack->frames = grown;
    stack->capacity = capacity;
  }
  stack->frames[stack->size++] = frame;
  return true;
}

static TSFieldId own_field(const TSLanguage* language, Subtree parent, uint32_t structural_index) {
  const TSFieldMapEntry* entry;
  const TSFieldMapEntry* end;
  ts_language_field_map(language, ts_subtree_production_id(parent), &entry, &end);
  for (; entry < end; ++entry) {
    if (!entry->inherited && entry->child_index == structural_index) {
      return entry->field_id;
    }
  }
  return 0;
}

bool zarvo_walk_visible_nodes(const TSTree* tree, bool (*visit)(void* context, const ZarvoVisibleNode* node),
                              void* context) {
  const TSLanguage* language = tree->language;
  const Subtree root = tree->root;
  ZarvoVisibleNode node;
  node.start = ts_subtree_padding(root).bytes;
  node.end = node.start + ts_subtree_size(root).bytes;
  node.symbol = ts_subtree_symbol(root);
  node.field = 0;
  node.depth = 0;
  node.named = ts_subtree_named(root);
  if (!visit(context, &node) || ts_subtree_child_count(root) == 0) {
    return true;
  }
  FrameStack stack = {NULL, 0, 0};
  const Frame first = {root, 0, 0, node.start, 0, true};
  bool ok = push_frame(&stack, first);
  uint32_t visible_depth = 1;
  while (ok && stack.size > 0) {
    Frame* frame = &stack.frames[stack.size - 1];
    if (frame->child_index == ts_subtree_child_count(frame->parent)) {
      visible_depth -= frame->visible ? 1 : 0;
      --stack.size;
      continue;
    }
    const Subtree child = ts_subtree_children(frame->parent)[frame->child_index];
    if (frame->child_index > 0) {
      frame->position += ts_subtree_padding(child).bytes;
    }
    const uint32_t start = frame->position;
    frame->position += ts_subtree_size(child).bytes;
    ++frame->child_index;

    const bool extra = ts_subtree_extra(child);
    TSSymbol alias = 0;
    TSFieldId field = 0;
    if (!extra) {
      const TSSymbol* aliases = ts_language_alias_sequence(language, ts_subtree_production_id(frame->parent));
      if (aliases != NULL) {
        alias = aliases[frame->structural_child_index];
      }
      field = own_field(language, frame->parent, frame->structural_child_index);
      if (field == 0 && !frame->visible) {
        field = frame->field;
      }
      ++frame->structural_child_index;
    }
    const bool visible = ts_subtree_visible(child) || alias != 0;
    bool descend = true;
    if (visible) {
      node.start = start;
      node.end = start + ts_subtree_size(child).bytes;
      node.symbol = alias != 0 ? alias : ts_subtree_symbol(child);
      node.field = field;
      node.depth = visible_depth;
      node.named = alias != 0 ? ts_language_symbol_metadata(language, alias).named : ts_subtree_named(child);
      descend = visit(context, &node);
    }
    if (descend && ts_subtree_child_count(child) > 0) {
      const Frame next = {child, 0, 0, start, field, visible};
      ok = push_frame(&stack, next);
      visible_depth += visible ? 1 : 0;
    }
  }
  free(stack.frames);
  return ok;
}
