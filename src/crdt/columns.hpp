#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.hpp"
#include "crdt/lib0.hpp"
#include "crdt/utf.hpp"

// The run-length column codecs of the version-2 update encoding.
namespace quorvel::crdt {

// Byte values; a run's count is written only when the next run starts, so the last run never ends.
class RleByteEncoder {
 public:
  void write(std::uint8_t value);
  const Bytes& bytes() const { return out_; }

 private:
  Bytes out_;
  std::uint8_t value_ = 0;
  std::uint64_t count_ = 0;
};

class RleByteDecoder {
 public:
  explicit RleByteDecoder(ByteView column) : in_(column) {}
  std::uint8_t read();
  bool finished() const { return in_.at_end() && (count_ == 0 || endless_); }
  const char* error() const { return in_.error(); }

 private:
  Reader in_;
  std::uint8_t value_ = 0;
  std::uint64_t count_ = 0;
  bool endless_ = false;
};

// Unsigned values; a run of n >= 2 is marked by a negative sign (-0 included) and n-2 follows.
class UintOptRleEncoder {
 public:
  void write(std::uint64_t value);
  Bytes finish();

 private:
  void flush();
  Bytes out_;
  std::uint64_t value_ = 0;
  std::uint64_t count_ = 0;
};

class UintOptRleDecoder {
 public:
  UintOptRleDecoder() = default;
  explicit UintOptRleDecoder(ByteView column) : in_(column) {}
  std::uint64_t read();
  bool finished() const { return in_.at_end() && count_ == 0; }
  const char* error() const { return in_.error(); }

 private:
  Reader in_;
  std::uint64_t value_ = 0;
  std::uint64_t count_ = 0;
};

// Runs of equal differences; the running value carries across the whole update.
class IntDiffOptRleEncoder {
 public:
  void write(std::uint64_t value);
  Bytes finish();

 private:
  void flush();
  Bytes out_;
  std::int64_t last_ = 0;
  std::int64_t diff_ = 0;
  std::uint64_t count_ = 0;
};

class IntDiffOptRleDecoder {
 public:
  explicit IntDiffOptRleDecoder(ByteView column) : in_(column) {}
  std::uint64_t read();
  bool finished() const { return in_.at_end() && count_ == 0; }
  const char* error() const { return error_ ? error_ : in_.error(); }

 private:
  Reader in_;
  std::int64_t last_ = 0;
  std::int64_t diff_ = 0;
  std::uint64_t count_ = 0;
  const char* error_ = nullptr;
};

// All strings as one UTF-8 text, then their UTF-16 lengths as a UintOptRle list.
class StringEncoder {
 public:
  StringEncoder() : text_(utf8_) {}
  StringEncoder(const StringEncoder&) = delete;
  StringEncoder& operator=(const StringEncoder&) = delete;
  void write(std::u16string_view text);
  // `text` is well-formed UTF-8 of `units` UTF-16 units. It is borrowed, not copied, until
  // finish_into: a note's text goes to the column in one copy.
  void write_utf8(std::string_view text, std::uint64_t units);
  // The column is appended to `out`, saving a copy of what can be megabytes of text.
  void finish_into(Bytes& out);
  std::size_t size_hint() const { return utf8_.size() + borrowed_size_ + 16; }

 private:
  struct Borrowed {
    std::size_t after;  // how much of utf8_ comes before it
    std::string_view text;
  };
  std::string utf8_;
  Utf8Appender text_;
  std::vector<Borrowed> borrowed_;
  std::size_t borrowed_size_ = 0;
  UintOptRleEncoder lengths_;
};

// The column's text is only checked up front; strings are cut from it as UTF-8 while they end on
// whole characters, so that text content is never converted. A string that ends inside a
// surrogate pair (two strings joined into one code point) turns the rest of the column to units.
class StringDecoder {
 public:
  explicit StringDecoder(ByteView column);
  // The next string as units; the view lasts until the next read.
  std::u16string_view read();
  // The next string as text content: into `utf8` while the column is read as UTF-8, else into
  // `units`. Returns its length in units.
  std::uint64_t read_text(std::string& utf8, std::u16string& units);
  std::uint64_t units_left() const { return units_ - units_read_; }
  bool finished() const { return units_read_ == units_ && lengths_.finished(); }
  const char* error() const { return error_ ? error_ : lengths_.error(); }

 private:
  // The next string's length, or nothing (and an error) when the column has fewer units left.
  std::optional<std::uint64_t> next_length();
  // The bytes of the next `length` units, or nothing when they end inside a surrogate pair: the
  // column is then converted and read as units from here on.
  std::optional<std::string_view> next_utf8(std::uint64_t length);
  std::u16string_view next_units(std::uint64_t length);

  std::string_view utf8_;
  std::size_t byte_ = 0;  // where the next string starts in utf8_ while it is read as UTF-8
  std::uint64_t units_ = 0;
  std::uint64_t units_read_ = 0;
  bool as_units_ = false;
  std::u16string text_;   // the column as units, once as_units_
  std::u16string piece_;  // what read() returned while reading UTF-8
  UintOptRleDecoder lengths_;
  const char* error_ = nullptr;
};

}  // namespace quorvel::crdt
