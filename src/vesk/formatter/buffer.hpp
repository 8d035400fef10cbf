// Buffers: the sinks that format rules write elements into.
//
// `Buffer` is the seven-operation interface (write_element, elements,
// write_fmt, state, state_mut, snapshot, restore_snapshot). `VecBuffer`
// appends to a list it owns; `BufferRef` is the handle every format
// function receives and forwards to the buffer it refers to;
// `RemoveSoftLinesBuffer` (remove_soft_lines_buffer.hpp) filters.
//
// A `FormatArgument` is a value together with the function that formats
// it, a borrowed reference like std::string_view: it is built where a
// write is spelled out and used within the same expression. Anything with
// a `FormatResult fmt(BufferRef&) const` member, and any callable taking a
// `BufferRef&` and returning a FormatResult, converts to one.
//
// Snapshots let a rule undo what it wrote: `Position` (an element count)
// for list buffers, `Any` (a value owned by the buffer that took it) for
// buffers that keep more state. Restoring the wrong kind, a snapshot of
// another buffer type, or an outdated position throws InternalFailure.
#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "formatter/format_element.hpp"
#include "formatter/format_error.hpp"
#include "formatter/format_state.hpp"

namespace vesk::formatter {

class BufferRef;

template <class T>
concept FormatValue = requires(const T& value, BufferRef& f) {
  { value.fmt(f) } -> std::same_as<FormatResult>;
};
template <class T>
concept FormatFunction = std::is_invocable_r_v<FormatResult, const T&, BufferRef&>;

class FormatArgument {
 public:
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, FormatArgument> && (FormatValue<T> || FormatFunction<T>))
  FormatArgument(const T& value)  // NOLINT: implicit by design
      : value_(&value), function_(&call<T>) {}

  FormatResult format(BufferRef& f) const { return function_(value_, f); }

 private:
  template <class T>
  static FormatResult call(const void* value, BufferRef& f) {
    if constexpr (FormatValue<T>) {
      return static_cast<const T*>(value)->fmt(f);
    } else {
      return (*static_cast<const T*>(value))(f);
    }
  }

  const void* value_;
  FormatResult (*function_)(const void*, BufferRef&);
};

// The value an `Any` snapshot holds; `type_name` is its type identity.
class AnySnapshot {
 public:
  virtual ~AnySnapshot() = default;
  virtual std::string_view type_name() const = 0;
};

class BufferSnapshot {
 public:
  static BufferSnapshot position(size_t count) { return BufferSnapshot(count, nullptr); }
  static BufferSnapshot any(std::unique_ptr<AnySnapshot> value) { return BufferSnapshot(0, std::move(value)); }

  bool is_position() const { return any_ == nullptr; }
  // The element count of a Position snapshot; throws for an Any snapshot.
  size_t unwrap_position() const;
  // The value of an Any snapshot of type T; throws for a Position snapshot
  // or an Any snapshot of another type.
  template <class T>
  std::unique_ptr<T> unwrap_any() && {
    check_any(T::kTypeName);
    return std::unique_ptr<T>(static_cast<T*>(any_.release()));
  }

 private:
  BufferSnapshot(size_t count, std::unique_ptr<AnySnapshot> any) : count_(count), any_(std::move(any)) {}
  void check_any(std::string_view expected) const;

  size_t count_;
  std::unique_ptr<AnySnapshot> any_;
};

class Buffer {
 public:
  // Ownership of `element` passes to the buffer.
  virtual void write_element(FormatElement element) = 0;
  // The elements written so far (for a filter: those of the buffer below).
  virtual std::span<const FormatElement> elements() const = 0;
  // Formats each argument in order into this buffer; stops at the first error.
  virtual FormatResult write_fmt(std::span<const FormatArgument> arguments) = 0;
  virtual const FormatState& state() const = 0;
  virtual FormatState& state_mut() = 0;
  virtual BufferSnapshot snapshot() = 0;
  virtual void restore_snapshot(BufferSnapshot snapshot) = 0;

  FormatResult write(std::initializer_list<FormatArgument> arguments) {
    return write_fmt(std::span<const FormatArgument>(arguments.begin(), arguments.size()));
  }

 protected:
  Buffer() = default;
  Buffer(const Buffer&) = default;
  Buffer& operator=(const Buffer&) = default;
  ~Buffer() = default;
};

// The handle a format function receives: forwards to `inner`. Its
// write_fmt passes this same reference on to the arguments.
class BufferRef final : public Buffer {
 public:
  explicit BufferRef(Buffer& inner) : inner_(&inner) {}

  void write_element(FormatElement element) override { inner_->write_element(std::move(element)); }
  std::span<const FormatElement> elements() const override { return inner_->elements(); }
  FormatResult write_fmt(std::span<const FormatArgument> arguments) override;
  const FormatState& state() const override { return inner_->state(); }
  FormatState& state_mut() override { return inner_->state_mut(); }
  BufferSnapshot snapshot() override { return inner_->snapshot(); }
  void restore_snapshot(BufferSnapshot snapshot) override { inner_->restore_snapshot(std::move(snapshot)); }

  Buffer& inner() const { return *inner_; }

 private:
  Buffer* inner_;
};

// Calls each argument with `f`, stopping at the first error.
FormatResult format_arguments(std::span<const FormatArgument> arguments, BufferRef& f);

class VecBuffer final : public Buffer {
 public:
  explicit VecBuffer(FormatState& state, size_t capacity = 0) : state_(&state) { elements_.reserve(capacity); }
  VecBuffer(const VecBuffer&) = delete;
  VecBuffer& operator=(const VecBuffer&) = delete;

  void write_element(FormatElement element) override { elements_.push_back(std::move(element)); }
  std::span<const FormatElement> elements() const override { return elements_; }
  FormatResult write_fmt(std::span<const FormatArgument> arguments) override;
  const FormatState& state() const override { return *state_; }
  FormatState& state_mut() override { return *state_; }
  BufferSnapshot snapshot() override { return BufferSnapshot::position(elements_.size()); }
  void restore_snapshot(BufferSnapshot snapshot) override;

  // Takes the finished list out; the buffer is empty afterwards.
  std::vector<FormatElement> take_elements() { return std::exchange(elements_, {}); }

 private:
  FormatState* state_;
  std::vector<FormatElement> elements_;
};

// Formats every variant into one new list, each between a start and an end
// tag of kind BestFittingEntry, and writes one BestFitting element holding
// the list (at its exact length) to `target`. Needs two variants or more.
// A variant's error is returned and everything written so far released.
FormatResult write_best_fitting(std::span<const FormatArgument> variants, BestFittingMode mode, Buffer& target);

}  // namespace vesk::formatter
