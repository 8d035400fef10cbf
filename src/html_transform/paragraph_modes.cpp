// The paragraph model in the table modes, a select and template contents:
// how start and end tags change the stack of open elements there, as the
// browser's tree builder reads them (see paragraph_scope.cpp).
#include <algorithm>

#include "html_transform/paragraph_rules.hpp"
#include "html_transform/paragraph_scope.hpp"

namespace zarvo::html_transform {

using namespace paragraph_rules;

// The table modes, the select and the template: true when the tag was read
// there, false when it is read as in the body.
bool ParagraphScope::start_by_mode(std::string_view name, TagName tag) {
  const std::uint8_t id = tag.id();
  // A tag may be read in several modes in turn. Each `continue` first pops or pushes an entry, so
  // mode() is asked afresh and the same tag is read again where it now stands; a branch that
  // returns is done with the tag.
  while (true) {
    switch (mode()) {
      case Mode::kBody:
        return false;
      case Mode::kTemplate: {
        // The first tag that is not head-like settles how the template's content is read. A `<td>`
        // gives kRow and a `<tr>` gives kTableBody, while a name that fits none of the tests
        // leaves kBody.
        Mode next = Mode::kBody;
        if (id == kCaption || id == kColgroup || is_table_section(id)) {
          next = Mode::kTable;
        } else if (id == kCol) {
          next = Mode::kColumnGroup;
        } else if (id == kTr) {
          next = Mode::kTableBody;
        } else if (is_cell(id)) {
          next = Mode::kRow;
        } else if (id != 0 && reads_as_head(id)) {
          if (id == kTemplate) {
            push(name, id, flags_of(id), Mode::kTemplate);
          }
          // Head-like tags return before the mode is stored, so a later tag can still settle it.
          // Of these only a nested template goes on the stack.
          return true;
        }
        // The template's content is read in that mode from now on; its
        // table parts open under the template itself.
        entries_[bound(kModeBound)].mode = next;
        // The body mode has been stored by now, so later tags at this level leave through the
        // kBody case without choosing again.
        if (next == Mode::kBody) {
          return false;
        }
        switch (next) {
          case Mode::kTable:
            if (id == kCaption || id == kColgroup || is_table_section(id)) {
              push(name, id, flags_of(id));
            }
            return true;
          case Mode::kColumnGroup:
            return true;  // a col is void
          case Mode::kTableBody:
            push(name, id, flags_of(id));
            return true;
          default:
            // The cell is pushed straight onto the template, with no implied tbody or tr, unlike a
            // cell that stands directly in a table.
            push(name, id, flags_of(id));
            return true;
        }
      }
      case Mode::kSelect:
      case Mode::kSelectInTable:
        if (mode() == Mode::kSelectInTable && (id == kCaption || id == kTable || is_table_section(id) ||
                                               id == kTr || is_cell(id))) {
          // A table part cannot stand in a select, so the select is closed first and the tag is
          // then read by the mode around it.
          pop_through_id(kSelect);
          continue;
        }
        if (id == kOption || id == kOptgroup) {
          // The option goes before the optgroup because it lies above it. With optgroup and option
          // open, `<option>` pops one entry and stays in the group, while `<optgroup>` pops both
          // and opens a sibling group.
          if (top().id == kOption) {
            pop_to(entries_.size() - 1);
          }
          if (id == kOptgroup && top().id == kOptgroup) {
            pop_to(entries_.size() - 1);
          }
          push(name, id, flags_of(id));
        } else if (id == kSelect) {
          // A select start tag inside a select acts as its end tag: the open one is closed and no
          // new one is pushed.
          pop_through_id(kSelect);
        } else if (id == kInput || id == kKeygen || id == kTextarea) {
          pop_through_id(kSelect);
          continue;
        } else if (id == kTemplate) {
          push(name, id, flags_of(id), Mode::kTemplate);
        }
        // Any other start tag is dropped in a select. Returning true without touching the stack
        // keeps the caller from reading it as body content.
        return true;
      case Mode::kCaption:
        if (is_table_part(id)) {
          // With no caption in table scope there is nothing to close, and the tag is ignored.
          // Reading it again without popping would loop forever.
          if (!in_scope(kCaption, kTableScopeBound)) {
            return true;
          }
          generate_implied_end_tags(0, false);
          pop_through_id(kCaption);
          continue;
        }
        return false;
      case Mode::kCell:
        if (is_table_part(id)) {
          if (!in_scope(kTd, kTableScopeBound) && !in_scope(kTh, kTableScopeBound)) {
            return true;
          }
          generate_implied_end_tags(0, false);
          // An absent cell kind counts as index 0, so the one that is open decides. With td at
          // index 5 and no th, max(5, 0) is 5 and pop_to(5) keeps entries 0 to 4, removing the
          // cell itself. The scope test above ensures that at least one is open.
          pop_to(std::max(innermost(kTd) == kNone ? 0U : innermost(kTd), innermost(kTh) == kNone ? 0U : innermost(kTh)));
          continue;
        }
        return false;
      case Mode::kColumnGroup:
        if (id == kCol) {
          return true;
        }
        if (id == kTemplate) {
          push(name, id, flags_of(id), Mode::kTemplate);
          return true;
        }
        // Column-group mode can also come from a template whose first content was a col. No
        // colgroup is on top then, so the tag is ignored.
        if (top().id != kColgroup) {
          return true;
        }
        // Any other tag ends the colgroup and is read again in the mode below it.
        pop_to(entries_.size() - 1);
        continue;
      case Mode::kRow:
        if (is_cell(id)) {
          clear_to(kRowContext);
          push(name, id, flags_of(id));
          return true;
        }
        if (id == kCaption || id == kCol || id == kColgroup || is_table_section(id) || id == kTr) {
          // A template can be in row mode without a tr, as after a leading `<td>`. The tag is
          // ignored in that case.
          if (!in_scope(kTr, kTableScopeBound)) {
            return true;
          }
          // Clearing removes what is open above the row, which leaves the tr on top for the single
          // pop that follows. The order matters: popping first would remove the wrong entry.
          clear_to(kRowContext);
          pop_to(entries_.size() - 1);
          continue;
        }
        break;  // as in a table
      case Mode::kTableBody:
        if (id == kTr) {
          clear_to(kTableBodyContext);
          push(name, id, flags_of(id));
          return true;
        }
        if (is_cell(id)) {
          clear_to(kTableBodyContext);
          // The row is implied, so its name is given here and not taken from the tag. The cell is
          // then read again, now inside that row.
          push("tr", kTr, flags_of(kTr));
          continue;
        }
        if (id == kCaption || id == kCol || id == kColgroup || is_table_section(id)) {
          if (!in_scope(kTbody, kTableScopeBound) && !in_scope(kThead, kTableScopeBound) &&
              !in_scope(kTfoot, kTableScopeBound)) {
            return true;
          }
          clear_to(kTableBodyContext);
          pop_to(entries_.size() - 1);
          continue;
        }
        break;  // as in a table
      case Mode::kTable:
        break;
    }
    // In a table.
    if (id == kCaption || id == kColgroup || is_table_section(id)) {
      clear_to(kTableContext);
      push(name, id, flags_of(id));
      return true;
    }
    if (id == kCol) {
      clear_to(kTableContext);
      push("colgroup", kColgroup, flags_of(kColgroup));
      continue;
    }
    if (id == kTr || is_cell(id)) {
      // Missing levels are added one per pass. For `<table><td>`, this pass pushes tbody, the next
      // pushes tr in table-body mode, and the third pushes the td in row mode.
      clear_to(kTableContext);
      push("tbody", kTbody, flags_of(kTbody));
      continue;
    }
    if (id == kTable) {
      if (!in_scope(kTable, kTableScopeBound)) {
        return true;
      }
      // A table directly inside a table closes the open one, so the new table becomes its sibling
      // and not its child.
      pop_through_id(kTable);
      continue;
    }
    if (id == kStyle || id == kScript || id == kTemplate) {
      if (id == kTemplate) {
        push(name, id, flags_of(id), Mode::kTemplate);
      }
      return true;
    }
    if (id == kForm) {
      // The form is noted only when no template is open and no form is already pointed at. In
      // either case nothing is pushed, so content after the tag does not count as inside the form.
      if (innermost(kTemplate) == kNone && form_ == kNone) {
        form_ = 0;  // entered and closed at once: pointed at, no longer open
      }
      return true;
    }
    return false;  // as in the body, foster parented
  }
}

// Reads an end tag (`apply`) or only says whether it would close anything.
bool ParagraphScope::end_by_mode(std::string_view name, TagName tag, bool apply) {
  const std::uint8_t id = tag.id();
  // As for start tags, `continue` reads the same tag again after a pop. `</table>` in a cell takes
  // the cell, the row, the section and then the table, one per pass. When `apply` is false, each
  // branch must answer before its first change to the stack.
  while (true) {
    const Mode current = mode();
    switch (current) {
      case Mode::kBody:
        return end_in_body(name, tag, apply);
      case Mode::kTemplate:
        if (id == kTemplate) {
          if (apply) {
            end_template();
          }
          return true;
        }
        return false;
      case Mode::kSelect:
      case Mode::kSelectInTable:
        if (current == Mode::kSelectInTable &&
            is_table_row_or_part(id) && id != kCol && id != kColgroup) {
          // The select is given up only if the element named by the end tag is really open around
          // it; otherwise the tag is ignored and the select stays open.
          if (!in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          pop_through_id(kSelect);
          continue;
        }
        if (id == kOptgroup) {
          const bool option_on_optgroup = top().id == kOption && entries_.size() > 2 &&
                                          entries_[entries_.size() - 2].id == kOptgroup;
          if (!apply) {
            // This foretells the result of the pops below: an option directly on an optgroup would
            // be popped first, which would put the optgroup on top.
            return option_on_optgroup || top().id == kOptgroup;
          }
          if (option_on_optgroup) {
            pop_to(entries_.size() - 1);
          }
          // The top is looked at again because the option may just have been popped; `</optgroup>`
          // can thus close two entries.
          if (top().id == kOptgroup) {
            pop_to(entries_.size() - 1);
            return true;
          }
          return false;
        }
        if (id == kOption) {
          if (top().id != kOption) {
            return false;
          }
          if (apply) {
            pop_to(entries_.size() - 1);
          }
          return true;
        }
        if (id == kSelect) {
          if (apply) {
            pop_through_id(kSelect);
          }
          return true;
        }
        if (id == kTemplate) {
          if (apply) {
            end_template();
          }
          return true;
        }
        return false;
      case Mode::kCaption:
        if (id == kCaption || id == kTable) {
          if (!in_scope(kCaption, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          generate_implied_end_tags(0, false);
          pop_through_id(kCaption);
          if (id == kCaption) {
            return true;
          }
          continue;
        }
        if (id == kBody || id == kCol || id == kColgroup || id == kHtml || is_table_section(id) ||
            id == kTr || is_cell(id)) {
          return false;
        }
        return end_in_body(name, tag, apply);
      case Mode::kCell:
        if (is_cell(id)) {
          // The cell must be of the same kind: `</th>` in an open td finds no th in table scope
          // and is ignored.
          if (!in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (apply) {
            generate_implied_end_tags(0, false);
            pop_through_id(id);
          }
          return true;
        }
        if (id == kBody || id == kCaption || id == kCol || id == kColgroup || id == kHtml) {
          return false;
        }
        if (id == kTable || is_table_section(id) || id == kTr) {
          // The named element itself must be open. `</tfoot>` in a cell of a tbody leaves the cell
          // as it is, while `</tr>` closes the cell and is then read in row mode.
          if (!in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          generate_implied_end_tags(0, false);
          pop_to(std::max(innermost(kTd) == kNone ? 0U : innermost(kTd),
                          innermost(kTh) == kNone ? 0U : innermost(kTh)));
          continue;
        }
        return end_in_body(name, tag, apply);
      case Mode::kColumnGroup:
        if (id == kColgroup || top().id != kColgroup) {
          if (id == kColgroup && top().id == kColgroup && apply) {
            pop_to(entries_.size() - 1);
          }
          if (id == kTemplate) {
            // Whether a template is open is noted before end_template runs, since that call can
            // change the answer.
            const bool open = innermost(kTemplate) != kNone;
            if (apply) {
              end_template();
            }
            return open;
          }
          return id == kColgroup && top().id == kColgroup;
        }
        if (id == kCol) {
          return false;
        }
        if (!apply) {
          return true;
        }
        pop_to(entries_.size() - 1);
        continue;
      case Mode::kRow:
        if (id == kTr || id == kTable || is_table_section(id)) {
          // A section end tag needs both its own section and a row in scope; `</tr>` and
          // `</table>` need only the row here.
          if (is_table_section(id) && !in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (!in_scope(kTr, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          clear_to(kRowContext);
          pop_to(entries_.size() - 1);
          if (id == kTr) {
            return true;
          }
          continue;
        }
        if (id == kBody || id == kCaption || id == kCol || id == kColgroup || id == kHtml || is_cell(id)) {
          return false;
        }
        break;  // as in a table
      case Mode::kTableBody:
        if (is_table_section(id) || id == kTable) {
          const bool any = in_scope(kTbody, kTableScopeBound) || in_scope(kThead, kTableScopeBound) ||
                           in_scope(kTfoot, kTableScopeBound);
          // `</table>` is content with any open section, whereas `</tbody>`, `</thead>` and
          // `</tfoot>` each need their own kind.
          if (id == kTable ? !any : !in_scope(id, kTableScopeBound)) {
            return false;
          }
          if (!apply) {
            return true;
          }
          clear_to(kTableBodyContext);
          pop_to(entries_.size() - 1);
          if (id != kTable) {
            return true;
          }
          // The section is gone, so the next pass reads `</table>` in the mode below, where the
          // table itself is closed.
          continue;
        }
        if (id == kBody || id == kCaption || id == kCol || id == kColgroup || id == kHtml || id == kTr ||
            is_cell(id)) {
          return false;
        }
        break;  // as in a table
      case Mode::kTable:
        break;
    }
    // In a table.
    if (id == kTable) {
      if (!in_scope(kTable, kTableScopeBound)) {
        return false;
      }
      if (apply) {
        pop_through_id(kTable);
      }
      return true;
    }
    if (id == kBody || id == kCaption || id == kCol || id == kColgroup || id == kHtml || is_table_section(id) ||
        id == kTr || is_cell(id)) {
      return false;
    }
    if (id == kTemplate) {
      const bool open = innermost(kTemplate) != kNone;
      if (apply) {
        end_template();
      }
      return open;
    }
    // End tags with no table meaning, such as `</div>`, follow the body rules even directly inside
    // a table.
    return end_in_body(name, tag, apply);
  }
}

}  // namespace zarvo::html_transform
