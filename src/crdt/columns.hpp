#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
  // `text` is well-formed UTF-8 of `units` UTF-16 units.
  void write_utf8(std::string_view text, std::uint64_t units);
  // The column is appended to `out`, saving a copy of what can be megabytes of text.
  void finish_into(Bytes& out);
  std::size_t size_hint() const { return utf8_.size() + 16; }

 private:
  std::string utf8_;
  Utf8Appender text_;
  UintOptRleEncoder lengths_;
};

class StringDecoder {
 public:
  explicit StringDecoder(ByteView column);
  std::u16string_view read();
  // The next string as its own text; when it is the whole column (a note's text, most often) the
  // column's buffer is handed over instead of copied.
  std::u16string read_text();
  std::size_t units_left() const { return text_.size() - pos_; }
  bool finished() const { return pos_ == text_.size() && lengths_.finished(); }
  const char* error() const { return error_ ? error_ : lengths_.error(); }

 private:
  std::u16string text_;
  std::size_t pos_ = 0;
  UintOptRleDecoder lengths_;
  const char* error_ = nullptr;
};

}  // namespace quorvel::crdt
