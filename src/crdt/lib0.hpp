#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.hpp"

// The lib0 binary primitives the update format is built from.
namespace quorvel::crdt {

inline constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;
inline constexpr int kMaxAnyDepth = 64;

// A bounds-checked reader with a sticky error: after the first failure every read returns zero
// and error() names the first fault, so decoders check once per struct instead of per field.
class Reader {
 public:
  Reader() = default;
  explicit Reader(ByteView data) : data_(data) {}

  std::uint8_t u8();
  // Most values of an update fit in one byte: those take no call.
  std::uint64_t var_uint() {
    if (pos_ < data_.size() && data_[pos_] < 0x80) return data_[pos_++];
    return var_uint_long();
  }
  // lib0's signed varint is sign and magnitude: -0 is a distinct, meaningful value.
  struct Signed {
    std::uint64_t magnitude;
    bool negative;
  };
  Signed var_int();
  ByteView bytes(std::size_t count);
  ByteView var_bytes();
  // The raw bytes of one "any" value, checked for shape and valid UTF-8.
  ByteView any();

  std::size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ == data_.size(); }
  bool failed() const { return error_ != nullptr; }
  const char* error() const { return error_; }
  void fail(const char* why) {
    if (error_ == nullptr) error_ = why;
    pos_ = data_.size();
  }

 private:
  std::uint64_t var_uint_long();

  ByteView data_;
  std::size_t pos_ = 0;
  const char* error_ = nullptr;
};

bool valid_utf8(std::string_view text);

void write_var_uint(Bytes& out, std::uint64_t value);
void write_var_int(Bytes& out, std::uint64_t magnitude, bool negative);
void write_var_bytes(Bytes& out, ByteView bytes);
void write_var_string(Bytes& out, std::string_view text);

}  // namespace quorvel::crdt
