// Construction, inspection, copy and release of format elements.
//
// Copy and release walk nested lists depth-first on an explicit stack of
// (list, next index) frames, so a best fitting nested a million deep costs
// heap, not C stack. Release keeps the order of a recursive walk: each
// element of a list is released before the next, a nested list completely
// before the element that follows it, and a list's storage after its
// elements. Copy fills blocks that start out all blanks, so a copy that
// fails half-way (out of memory) can still be released.
#include "formatter/format_element.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "support/internal_failure.hpp"

namespace vesk::formatter {

using zarvo::support::check_invariant;

// Packs document elements into a few shared payload fields and reads them back. The factories
// write a kind or tag number plus the fields that kind uses, and the matching accessors check the
// kind or tag before they interpret a field, because the same byte or word means something
// different elsewhere. Elements that own heap memory go through ElementStorage, which the copy
// constructor and release() use too. The field that ties this together is kind_: it alone decides
// whether slot_ is an owned pointer, so storage must be in place before an element claims it.
std::string_view tag_kind_name(TagKind kind) {
  // Indexed by the enum value, so the order must match TagKind. A kind added to the enum and the
  // count but not here would show as an empty name.
  static constexpr std::array<std::string_view, kTagKindCount> kNames = {
      "Indent", "Align",   "Dedent",    "Group",        "ConditionalGroup", "ConditionalContent",
      "IndentIfGroupBreaks", "Fill", "Entry", "LineSuffix", "Verbatim", "Labelled", "FitsExpanded",
      "BestFittingEntry", "BestFitParenthesize"};
  const auto index = static_cast<size_t>(kind);
  // A number past the last kind is reported as "Root" instead of reading outside the table.
  return index < kNames.size() ? kNames[index] : std::string_view("Root");
}

// Zero is reserved because the payload form of an optional id uses it for "no group"; a real id 0
// could not be told apart from none.
GroupId::GroupId(uint32_t value) : value_(value) { check_invariant(value != 0, "a group id is never 0"); }

// Allocation, copy and release of element blocks; a friend of FormatElement.
class ElementStorage {
 public:
  // A block of `length` blanks with one owner.
  static ElementBlock* allocate_block(size_t length) {
    // Header and elements share one allocation, so a single operator delete on the header frees
    // both. The elements begin right behind the header.
    void* memory = ::operator new(sizeof(ElementBlock) + length * sizeof(FormatElement));
    auto* block = ::new (memory) ElementBlock{1, length};
    // Blanks own nothing, so the block can be released at any moment from here on, however few of
    // its elements have been filled.
    std::uninitialized_default_construct_n(reinterpret_cast<FormatElement*>(block + 1), length);
    return block;
  }

  static char* copy_dynamic_text(std::string_view text) {
    // The length prefix is 32 bits wide, so a longer text would be stored with a truncated length.
    check_invariant(text.size() <= UINT32_MAX, "a text is limited to 4 GiB");
    const auto length = static_cast<uint32_t>(text.size());
    // The prefix takes four bytes: "abc" needs 7, the number 3 followed by the three characters.
    // There is no terminating zero, and the text may contain zero bytes.
    auto* storage = static_cast<char*>(::operator new(sizeof length + text.size()));
    std::memcpy(storage, &length, sizeof length);
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty()) std::memcpy(storage + sizeof length, text.data(), text.size());
    return storage;
  }

  // The view points into the storage and is valid only until the owning element is released.
  static std::string_view dynamic_text(const char* storage) {
    uint32_t length = 0;
    std::memcpy(&length, storage, sizeof length);
    return {storage + sizeof length, length};
  }

  // Makes `out` (a blank) a copy of `element`, except that a best fitting
  // gets `block` as its list (filled by the caller).
  static void copy_shallow(const FormatElement& element, FormatElement& out, ElementBlock* block = nullptr) {
    switch (element.kind_) {
      case ElementKind::DynamicText:
        // May throw. The kind of `out` is still Space at this point, so a failed copy leaves a
        // blank that owns nothing.
        out.slot_.dynamic_text = copy_dynamic_text(dynamic_text(element.slot_.dynamic_text));
        break;
      case ElementKind::Interned:
        out.slot_.block = element.slot_.block;
        // Only the count grows; the list itself is shared, along with everything nested in it. The
        // count is a plain integer, so elements sharing a list must not be copied or destroyed on
        // several threads at once.
        ++out.slot_.block->owners;
        break;
      case ElementKind::BestFitting:
        out.slot_.block = block;
        break;
      default:
        out.slot_ = element.slot_;
        break;
    }
    // Set only after the slot is valid, since the kind is what makes a later release treat the
    // slot as owned storage.
    out.kind_ = element.kind_;
    out.byte1_ = element.byte1_;
    out.byte2_ = element.byte2_;
    out.byte3_ = element.byte3_;
    out.word_ = element.word_;
  }

  // A copy of `source`'s elements in a new block, nested best fittings
  // copied too.
  static ElementBlock* copy_block(const ElementBlock* source) {
    // Allocated outside the try block: if this throws there is nothing to clean up yet.
    ElementBlock* root = allocate_block(source->length);
    struct Frame {
      const ElementBlock* from;
      ElementBlock* to;
      size_t next;
    };
    try {
      std::vector<Frame> stack;
      // The current list is kept outside the stack, which holds only the suspended parents.
      // Copying a list without nested best fittings therefore never allocates stack memory.
      Frame frame{source, root, 0};
      for (;;) {
        // Tested before any element is read, so an empty list finishes at once, and a parent whose
        // last element was the nested list finishes right after it is resumed.
        if (frame.next == frame.from->length) {
          if (stack.empty()) break;
          frame = stack.back();
          stack.pop_back();
          continue;
        }
        const FormatElement& element = frame.from->elements()[frame.next];
        FormatElement& out = frame.to->elements()[frame.next];
        // Advanced before the frame may be pushed, so that a resumed parent continues behind the
        // nested list and does not copy it again.
        ++frame.next;
        if (element.kind_ == ElementKind::BestFitting) {
          // The new child block is attached to its parent while still all blanks. If the push
          // below or a later copy throws, the child is reachable from the root and gets released
          // with it.
          copy_shallow(element, out, allocate_block(element.slot_.block->length));
          stack.push_back(frame);
          frame = Frame{element.slot_.block, out.slot_.block, 0};
        } else {
          copy_shallow(element, out);
        }
      }
    } catch (...) {
      // Blocks hang together from the root at every point where the loop can throw, so this one
      // call frees the whole partial copy and gives back the owners added to shared lists.
      release_block(root);
      throw;
    }
    return root;
  }

  // Turns `element` into a blank. Returns the list it held when that list
  // must now be released (a best fitting's, or a shared list's last owner).
  static ElementBlock* take_for_release(FormatElement& element) {
    // Stays null when the element owns no list or when other owners of a shared list remain; the
    // caller then has nothing to walk.
    ElementBlock* to_release = nullptr;
    switch (element.kind_) {
      case ElementKind::DynamicText:
        ::operator delete(element.slot_.dynamic_text);
        break;
      case ElementKind::Interned:
        // With two owners inside one tree, the first visit lowers the count to 1 and moves on, and
        // the second reaches 0 and hands the list over.
        if (--element.slot_.block->owners == 0) to_release = element.slot_.block;
        break;
      case ElementKind::BestFitting:
        to_release = element.slot_.block;
        break;
      default:
        break;
    }
    // The blank must be in place before the returned list is walked, so that the destructor of
    // this element cannot release the same storage again.
    element.kind_ = ElementKind::Space;
    element.slot_.value = 0;
    return to_release;
  }

  // Releases every element of `root` in order, then its storage.
  static void release_block(ElementBlock* root) {
    struct Frame {
      ElementBlock* block;
      size_t next;
    };
    std::vector<Frame> stack;
    Frame frame{root, 0};
    for (;;) {
      // For a list holding a text A, a best fitting of x and y, and a text B, the order is A, x,
      // y, the inner block, B, the outer block.
      if (frame.next == frame.block->length) {
        // Every element is a blank now: nothing left to destroy.
        ::operator delete(frame.block);
        if (stack.empty()) return;
        frame = stack.back();
        stack.pop_back();
        continue;
      }
      // The index moves on before a child list is entered, so the parent resumes at the following
      // element.
      FormatElement& element = frame.block->elements()[frame.next++];
      if (ElementBlock* child = take_for_release(element)) {
        stack.push_back(frame);
        frame = Frame{child, 0};
      }
    }
  }

  static ElementBlock* block_of(std::vector<FormatElement>&& elements) {
    // Allocated before any element is moved: if this throws, the caller's vector still holds
    // everything.
    ElementBlock* block = allocate_block(elements.size());
    FormatElement* out = block->elements();
    // Swapping with the blanks hands over owned storage without copying text or touching owner
    // counts, and leaves blanks in the vector for clear() to destroy.
    for (size_t i = 0; i < elements.size(); ++i) out[i].swap(elements[i]);
    elements.clear();
    return block;
  }
};

// The element is turned into a blank first; only then is the detached list walked. A shared list
// with remaining owners, or a dynamic text, needs no walk.
void FormatElement::release() {
  if (ElementBlock* block = ElementStorage::take_for_release(*this)) ElementStorage::release_block(block);
}

// The nested lists are copied before copy_shallow runs, so a failure there happens while this
// element is still a blank.
FormatElement::FormatElement(const FormatElement& other) {
  ElementStorage::copy_shallow(
      other, *this, other.kind_ == ElementKind::BestFitting ? ElementStorage::copy_block(other.slot_.block) : nullptr);
}

// Copies first and swaps afterwards, so a failed copy leaves the target unchanged. The old content
// dies with `copy` at the end of the block, which also allows assigning from an element nested in
// a list this one owns.
FormatElement& FormatElement::operator=(const FormatElement& other) {
  if (this != &other) {
    FormatElement copy(other);
    swap(copy);
  }
  return *this;
}

// --- construction ---

FormatElement FormatElement::line(LineMode mode) {
  FormatElement element(ElementKind::Line);
  element.byte1_ = static_cast<uint8_t>(mode);
  return element;
}

FormatElement FormatElement::source_position(TextSize offset) {
  FormatElement element(ElementKind::SourcePosition);
  element.word_ = offset.raw;
  return element;
}

// Keeps the pointer, not the characters, so the text must outlive the element and its copies. The
// length in bytes goes into word_, which is why text_width() rejects this kind.
FormatElement FormatElement::static_text(std::string_view text) {
  check_invariant(text.size() <= UINT32_MAX, "a text is limited to 4 GiB");
  for (const char c : text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // the comparison.
    check_invariant(static_cast<unsigned char>(c) < 0x80 && c != '\n',
                    "a static text must be ASCII without a line feed");
  }
  FormatElement element(ElementKind::StaticText);
  element.word_ = static_cast<uint32_t>(text.size());
  element.slot_.static_text = text.data();
  return element;
}

FormatElement FormatElement::dynamic_text(std::string_view text, TextWidth width) {
  FormatElement element(ElementKind::DynamicText);
  // If this throws, the element already has its kind but a null slot, and its destructor deletes a
  // null pointer, which does nothing.
  element.slot_.dynamic_text = ElementStorage::copy_dynamic_text(text);
  element.word_ = width.raw();
  return element;
}

FormatElement FormatElement::source_code_slice(TextRange range, TextWidth width) {
  FormatElement element(ElementKind::SourceCodeSlice);
  element.word_ = width.raw();
  // The end fills the upper half and the start the lower: 5 to 12 becomes 12 * 2^32 + 5. Widening
  // before the shift is required, as shifting a 32-bit value by 32 is undefined.
  element.slot_.value = (static_cast<uint64_t>(range.end().raw) << 32) | range.start().raw;
  return element;
}

FormatElement FormatElement::interned(std::vector<FormatElement>&& elements) {
  // Built before the element exists. An element already marked Interned would have its null block
  // dereferenced by the destructor if the allocation threw.
  ElementBlock* block = ElementStorage::block_of(std::move(elements));
  FormatElement element(ElementKind::Interned);
  element.slot_.block = block;
  return element;
}

FormatElement FormatElement::best_fitting(BestFittingMode mode, std::vector<FormatElement>&& variants) {
  // Built first for the same reason as in interned().
  ElementBlock* block = ElementStorage::block_of(std::move(variants));
  FormatElement element(ElementKind::BestFitting);
  element.byte1_ = static_cast<uint8_t>(mode);
  element.slot_.block = block;
  return element;
}

FormatElement FormatElement::tag(uint8_t number) {
  FormatElement element(ElementKind::Tag);
  element.byte1_ = number;
  return element;
}

// Group is kind 3, so its end tag is number 7, and halving that with a shift gives back 3.
FormatElement FormatElement::end_tag(TagKind kind) { return tag(static_cast<uint8_t>(2 * static_cast<int>(kind) + 1)); }

FormatElement FormatElement::start_tag(TagKind kind) {
  // The other kinds have their own factories; opened here, they would silently read back a payload
  // of zeros.
  check_invariant(kind == TagKind::Indent || kind == TagKind::Fill || kind == TagKind::Entry ||
                      kind == TagKind::BestFittingEntry,
                  "this start tag carries a payload");
  return tag(static_cast<uint8_t>(2 * static_cast<int>(kind)));
}

FormatElement FormatElement::start_align(uint8_t count) {
  check_invariant(count != 0, "an alignment is never 0");
  FormatElement element = tag(2 * static_cast<int>(TagKind::Align));
  element.byte3_ = count;
  return element;
}

FormatElement FormatElement::start_dedent(DedentTarget target) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::Dedent));
  element.byte3_ = static_cast<uint8_t>(target);
  return element;
}

FormatElement FormatElement::start_group(std::optional<GroupId> id, GroupExpandMode expand) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::Group));
  element.word_ = GroupId::raw(id);
  // Kept in byte2_, the one mutable byte, so that set_expand_mode() can change it through a const
  // reference.
  element.byte2_ = static_cast<uint8_t>(expand);
  return element;
}

// The condition and the group's own expand mode are independent, so they use separate bytes; the
// expand mode sits where start_group() puts it, letting one accessor pair serve both tags.
FormatElement FormatElement::start_conditional_group(GroupCondition condition, GroupExpandMode expand) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::ConditionalGroup));
  element.word_ = condition.group_id;
  element.byte3_ = static_cast<uint8_t>(condition.mode);
  element.byte2_ = static_cast<uint8_t>(expand);
  return element;
}

FormatElement FormatElement::start_conditional_content(GroupCondition condition) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::ConditionalContent));
  element.word_ = condition.group_id;
  element.byte3_ = static_cast<uint8_t>(condition.mode);
  return element;
}

FormatElement FormatElement::start_indent_if_group_breaks(GroupId id) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::IndentIfGroupBreaks));
  element.word_ = id.value();
  return element;
}

FormatElement FormatElement::start_line_suffix(uint32_t reserved_width) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::LineSuffix));
  element.word_ = reserved_width;
  return element;
}

FormatElement FormatElement::start_verbatim(VerbatimReason reason, TextSize length) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::Verbatim));
  element.word_ = static_cast<uint32_t>(reason);
  element.slot_.value = length.raw;
  return element;
}

FormatElement FormatElement::start_labelled(uint64_t label) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::Labelled));
  element.slot_.value = label;
  return element;
}

FormatElement FormatElement::start_fits_expanded(std::optional<GroupCondition> condition, bool propagate_expand) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::FitsExpanded));
  element.word_ = condition ? condition->group_id : 0;
  // Modes 0 and 1 are Flat and Expanded, so 2 is free to mean "no condition". A zero in word_
  // could not mark this, because group id 0 is a valid condition on the enclosing content.
  element.byte3_ = condition ? static_cast<uint8_t>(condition->mode) : 2;
  element.byte2_ = propagate_expand ? 1 : 0;
  return element;
}

FormatElement FormatElement::start_best_fit_parenthesize(std::optional<GroupId> id) {
  FormatElement element = tag(2 * static_cast<int>(TagKind::BestFitParenthesize));
  element.word_ = GroupId::raw(id);
  return element;
}

// --- inspection ---

void FormatElement::wrong_kind() { throw zarvo::support::InternalFailure("format element read as another kind"); }

void FormatElement::wrong_tag() {
  throw zarvo::support::InternalFailure("format element read as another kind of tag");
}

TextSize FormatElement::source_position() const {
  check_kind(ElementKind::SourcePosition);
  return TextSize(word_);
}

// Elements that share a list return equal identities, because copying an Interned element copies
// the block pointer.
ListIdentity FormatElement::interned_identity() const {
  check_kind(ElementKind::Interned);
  return ListIdentity{slot_.block->elements(), slot_.block->length};
}

size_t FormatElement::interned_owner_count() const {
  check_kind(ElementKind::Interned);
  return slot_.block->owners;
}

BestFittingMode FormatElement::best_fitting_mode() const {
  check_kind(ElementKind::BestFitting);
  return static_cast<BestFittingMode>(byte1_);
}

uint8_t FormatElement::align_count() const {
  check_start(TagKind::Align);
  return byte3_;
}

DedentTarget FormatElement::dedent_target() const {
  check_start(TagKind::Dedent);
  return static_cast<DedentTarget>(byte3_);
}

// ConditionalGroup is rejected although it also keeps an id in word_: that id belongs to its
// condition and is read through condition().
uint32_t FormatElement::group_id_raw() const {
  check_invariant(is_start_of(TagKind::Group) || is_start_of(TagKind::IndentIfGroupBreaks) ||
                      is_start_of(TagKind::BestFitParenthesize),
                  "format element read as another kind of tag");
  return word_;
}

GroupExpandMode FormatElement::expand_mode() const {
  check_invariant(is_start_of(TagKind::Group) || is_start_of(TagKind::ConditionalGroup),
                  "format element read as another kind of tag");
  return static_cast<GroupExpandMode>(byte2_);
}

// Writes in place, so every element sharing the enclosing list sees the new mode. Copies of a best
// fitting have their own block and keep the mode they were copied with.
void FormatElement::set_expand_mode(GroupExpandMode mode) const {
  check_invariant(is_start_of(TagKind::Group) || is_start_of(TagKind::ConditionalGroup),
                  "format element read as another kind of tag");
  byte2_ = static_cast<uint8_t>(mode);
}

// FitsExpanded is excluded because its mode byte may be 2, which is no PrintMode;
// fits_expanded_condition() handles that case.
GroupCondition FormatElement::condition() const {
  check_invariant(is_start_of(TagKind::ConditionalGroup) || is_start_of(TagKind::ConditionalContent),
                  "format element read as another kind of tag");
  return GroupCondition{word_, static_cast<PrintMode>(byte3_)};
}

std::optional<GroupCondition> FormatElement::fits_expanded_condition() const {
  check_start(TagKind::FitsExpanded);
  if (byte3_ == 2) return std::nullopt;
  return GroupCondition{word_, static_cast<PrintMode>(byte3_)};
}

bool FormatElement::propagate_expand() const {
  check_start(TagKind::FitsExpanded);
  return byte2_ != 0;
}

// Can only switch the flag on, so repeating the call changes nothing.
void FormatElement::set_propagate_expand() const {
  check_start(TagKind::FitsExpanded);
  byte2_ = 1;
}

uint32_t FormatElement::reserved_width() const {
  check_start(TagKind::LineSuffix);
  return word_;
}

VerbatimReason FormatElement::verbatim_reason() const {
  check_start(TagKind::Verbatim);
  return static_cast<VerbatimReason>(word_);
}

TextSize FormatElement::verbatim_length() const {
  check_start(TagKind::Verbatim);
  return TextSize(static_cast<uint32_t>(slot_.value));
}

uint64_t FormatElement::label() const {
  check_start(TagKind::Labelled);
  return slot_.value;
}

std::vector<FormatElement> copy_elements(std::span<const FormatElement> elements) {
  return std::vector<FormatElement>(elements.begin(), elements.end());
}

void drop_format_elements(std::vector<FormatElement>& elements) {
  for (FormatElement& element : elements) {
    // Moving into a temporary releases each element before the next one is touched. The standard
    // does not fix the order in which clear() destroys elements, and here it only meets blanks.
    FormatElement released(std::move(element));
  }
  elements.clear();
}

}  // namespace vesk::formatter
