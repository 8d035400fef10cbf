/* The visible nodes of a tree-sitter tree in pre-order, read straight from
 * the runtime's subtrees (C, beside the pinned runtime it reads).
 *
 * A `TSTreeCursor` does the same walk, but it looks the field of every node
 * up again through the stack of its hidden ancestors, rebuilds a `TSNode`
 * for every step and keeps 32 bytes per level, hidden levels included. This
 * walk carries what a node needs down from its parent frame: the byte
 * offset of the next child, the alias sequence and the field that a hidden
 * node passes on to its visible descendants, in 24 bytes a level. It yields
 * what the cursor would: the same nodes, kinds (aliases applied), named
 * flags, fields and byte spans. */
#ifndef ZARVO_TREE_SITTER_WALK_H_
#define ZARVO_TREE_SITTER_WALK_H_

#include <stdbool.h>
#include <stdint.h>

#include <tree_sitter/api.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint32_t start;  /* byte offsets, end exclusive */
  uint32_t end;
  TSSymbol symbol; /* the alias where the parent's production gives one */
  TSFieldId field; /* 0 when the node fills no field */
  uint32_t depth;  /* the number of visible ancestors */
  bool named;
} ZarvoVisibleNode;

/* Calls `visit(context, node)` for every visible node of `tree`, root first,
 * in pre-order; a node for which it returns false has its descendants
 * passed over. Returns false when memory for the walk's stack ran out (the
 * walk then stops). */
bool zarvo_walk_visible_nodes(const TSTree* tree, bool (*visit)(void* context, const ZarvoVisibleNode* node),
                              void* context);

#ifdef __cplusplus
}
#endif

#endif
