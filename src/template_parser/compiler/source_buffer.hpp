// The storage the generated source is written into.
//
// The compiler appends bytes; where they are kept is the caller's: a
// `std::string` (`StringSourceBuffer`), or, in the Python binding, the str
// object that is returned, so that the source is written once where its
// reader will find it and never copied into another object afterwards.
// Appending is inline and only asks the storage for room when what is
// written does not fit (the compile asks for its estimate up front). The
// buffer also notes, as bytes are appended, whether any lies outside
// ASCII, which decides the kind of str the source makes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zarvo::template_parser {

class SourceBuffer {
 public:
  SourceBuffer() = default;
  SourceBuffer(const SourceBuffer&) = delete;
  SourceBuffer& operator=(const SourceBuffer&) = delete;

  void append(std::string_view text) {
    append_seen(text);
    see(or_of_bytes(text));
  }
  // Text known to be ASCII (the writer's own punctuation and digits).
  void append_ascii(std::string_view text) { append_seen(text); }
  void push_back(char byte) {
    if (size_ == capacity_) make_room(1);
    data_[size_++] = byte;
    see(static_cast<unsigned char>(byte));
  }
  // For a writer that reads every byte anyway (the escaping): appends
  // bytes it hands to `see` itself.
  void append_seen(std::string_view text) {
    if (text.empty()) return;
    if (text.size() > capacity_ - size_) make_room(text.size());
    if (text.size() <= 16) {
      copy_short(data_ + size_, text.data(), text.size());
    } else {
      std::memcpy(data_ + size_, text.data(), text.size());
    }
    size_ += text.size();
  }
  // Copies 1 to 16 bytes inline (most pieces of the source are a few bytes:
  // punctuation, names, short runs between escapes), as two moves of a
  // fixed width that overlap when the length is not a multiple of it; a
  // call to memcpy costs more than such a copy.
  static void copy_short(char* to, const char* from, size_t n) {
    if (n >= 8) {
      uint64_t head;
      uint64_t tail;
      std::memcpy(&head, from, sizeof head);
      std::memcpy(&tail, from + n - 8, sizeof tail);
      std::memcpy(to, &head, sizeof head);
      std::memcpy(to + n - 8, &tail, sizeof tail);
    } else if (n >= 4) {
      uint32_t head;
      uint32_t tail;
      std::memcpy(&head, from, sizeof head);
      std::memcpy(&tail, from + n - 4, sizeof tail);
      std::memcpy(to, &head, sizeof head);
      std::memcpy(to + n - 4, &tail, sizeof tail);
    } else {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  // `bits` is the bitwise or of bytes appended.
  void see(unsigned char bits) { seen_ |= bits; }
  // The bitwise or of the eight bytes of `word`.
  static unsigned char or_of_word(uint64_t word) {
    word |= word >> 32;
    word |= word >> 16;
    word |= word >> 8;
    return static_cast<unsigned char>(word);
  }
  // The bitwise or of the bytes of `text`, eight at a time.
  static unsigned char or_of_bytes(std::string_view text) {
    uint64_t word_bits = 0;
    size_t at = 0;
    for (; text.size() - at >= 8; at += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      word_bits |= word;
    }
    unsigned char bits = or_of_word(word_bits);
    for (; at < text.size(); ++at) bits |= static_cast<unsigned char>(text[at]);
    return bits;
  }
  // Room for `total` bytes in all, so that appending up to there asks
  // the storage for nothing more.
  void reserve(size_t total) {
    if (total > capacity_) grow(capacity_, total);
  }

  size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  // Whether every byte appended is ASCII (known without reading them again).
  bool ascii() const { return seen_ < 0x80; }

 protected:
  ~SourceBuffer() = default;
  // Makes room for at least `needed` bytes in all, the `size()` bytes
  // written kept, and points `data_` and `capacity_` at it; `wanted` is
  // how many are expected in all (at least `needed`), for the storage to
  // allocate at once.
  virtual void grow(size_t needed, size_t wanted) = 0;

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;

 private:
  unsigned char seen_ = 0;

  // Asks for at least twice the room, so that appending is linear in what
  // is written.
  void make_room(size_t more) { grow(size_ + more, std::max(size_ + more, capacity_ * 2)); }
};

// The source in a `std::string`, taken once written.
class StringSourceBuffer final : public SourceBuffer {
 public:
  StringSourceBuffer() = default;
  // Appends after what `text` holds.
  explicit StringSourceBuffer(std::string text);
  ~StringSourceBuffer() = default;

  std::string take();

 private:
  void grow(size_t needed, size_t wanted) override;

  std::string text_;
};

}  // namespace zarvo::template_parser
