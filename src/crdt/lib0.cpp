/*
 * Reads and writes variable-length integers, length-prefixed bytes and tagged values. The read
 * methods share one position and one sticky error: a fault moves the position to the end, so later
 * reads yield zero or nothing and callers may test failed() late. Larger reads are built from
 * smaller ones, up to any(), which walks a whole nested value and returns the bytes it spans. The
 * write functions append the same layouts to a caller's buffer.
 */
#include "crdt/lib0.hpp"

#include <vector>

#include "crdt/utf.hpp"

namespace quorvel::crdt {
namespace {

constexpr const char* kTruncated = "unexpected end of data";
constexpr const char* kOutOfRange = "integer out of range";

enum AnyTag : std::uint8_t {
  kUndefined = 127,
  kNull = 126,
  kVarInt = 125,
  kFloat32 = 124,
  kFloat64 = 123,
  kBigInt64 = 122,
  kFalse = 121,
  kTrue = 120,
  kString = 119,
  kObject = 118,
  kArray = 117,
  kBinary = 116,
};

// Whether the 7 payload bits of b, placed at shift, keep the value at most 2^53-1.
bool fits_safe_integer(std::uint8_t b, int shift) {
  // Shifts step by 7, up to 49 and 56 from var_uint_long and 48 and 55 from var_int. At shift 49
  // only 4 bits remain below 2^53, so a payload of 15 passes and 16 fails. Beyond that a single
  // zero byte is accepted, and it must end the number.
  const unsigned payload = b & 0x7Fu;
  if (shift >= 53) return payload == 0 && (b & 0x80) == 0 && shift <= 56;
  if (shift > 46) return (payload >> (53 - shift)) == 0;
  return true;
}

}  // namespace

std::uint8_t Reader::u8() {
  if (pos_ >= data_.size()) {
    fail(kTruncated);
    return 0;
  }
  return data_[pos_++];
}

std::uint64_t Reader::var_uint_long() {
  // Seven bytes carry at most 49 bits, within range: while that many remain, no check per byte.
  if (remaining() >= 7) {
    const std::uint8_t* p = data_.data() + pos_;
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 7; ++k) {
      value |= std::uint64_t{p[k] & 0x7Fu} << (7 * k);
      if ((p[k] & 0x80) == 0) {
        pos_ += k + 1;
        return value;
      }
    }
  }
  // pos_ hasn't moved if the fast path found no final byte, so decoding starts over from the first
  // byte.
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    if (pos_ >= data_.size()) {
      fail(kTruncated);
      return 0;
    }
    const std::uint8_t b = data_[pos_++];
    if (!fits_safe_integer(b, shift)) {
      fail(kOutOfRange);
      return 0;
    }
    value |= std::uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return value;
  }
}

Reader::Signed Reader::var_int() {
  if (pos_ >= data_.size()) {
    fail(kTruncated);
    return {0, false};
  }
  std::uint8_t b = data_[pos_++];
  // The first byte holds the sign and only six bits, so later groups start at shift 6: C1 01 is 1
  // + (1 << 6) = 65, negative.
  Signed out{std::uint64_t{b & 0x3Fu}, (b & 0x40) != 0};
  if ((b & 0x80) == 0) return out;
  for (int shift = 6;; shift += 7) {
    if (pos_ >= data_.size()) {
      fail(kTruncated);
      return {0, false};
    }
    b = data_[pos_++];
    if (!fits_safe_integer(b, shift)) {
      fail(kOutOfRange);
      return {0, false};
    }
    out.magnitude |= std::uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return out;
  }
}

ByteView Reader::bytes(std::size_t count) {
  if (count > remaining()) {
    fail(kTruncated);
    return {};
  }
  ByteView out = data_.subspan(pos_, count);
  pos_ += count;
  return out;
}

ByteView Reader::var_bytes() {
  const std::uint64_t count = var_uint();
  if (failed()) return {};
  // Compared at 64 bits, before the cast could narrow count.
  if (count > remaining()) {
    fail(kTruncated);
    return {};
  }
  return bytes(static_cast<std::size_t>(count));
}

ByteView Reader::any() {
  const std::size_t start = pos_;
  // Entries still to read in each open array or object; nesting lives here, never on the C++ stack.
  struct Level {
    std::uint64_t left;
    bool object;
  };
  std::vector<Level> stack;
  const auto read_key = [&] {
    ByteView key = var_bytes();
    if (!failed() && !valid_utf8(as_text(key))) fail("invalid UTF-8");
  };
  while (!failed()) {
    const std::uint8_t tag = u8();
    switch (tag) {
      case kUndefined:
      case kNull:
      case kFalse:
      case kTrue:
        break;
      case kVarInt:
        var_int();
        break;
      case kFloat32:
        bytes(4);
        break;
      case kFloat64:
      case kBigInt64:
        bytes(8);
        break;
      case kString: {
        ByteView text = var_bytes();
        if (!failed() && !valid_utf8(as_text(text))) fail("invalid UTF-8");
        break;
      }
      case kBinary:
        var_bytes();
        break;
      case kObject:
      case kArray: {
        const std::uint64_t count = var_uint();
        // An empty container is already a complete value, so it leaves the switch as a scalar
        // does.
        if (failed() || count == 0) break;
        if (count > remaining()) {  // every entry takes at least one byte
          fail(kTruncated);
          break;
        }
        // At most 63 containers can be open at once.
        if (stack.size() + 1 >= static_cast<std::size_t>(kMaxAnyDepth)) {
          fail("nesting too deep");
          break;
        }
        stack.push_back({count, tag == kObject});
        if (tag == kObject) read_key();
        continue;
      }
      default:
        fail("invalid any value");  // keeps the first fault if the tag itself was missing
        break;
    }
    if (failed()) break;
    // One value is complete: close every container it completes.
    while (!stack.empty()) {
      Level& top = stack.back();
      // In [1, {"a": 2}] the 2 completes the object, which in turn counts as the array's second
      // value and completes that too.
      if (--top.left > 0) {
        if (top.object) read_key();
        break;
      }
      stack.pop_back();
    }
    // This is a view into the reader's data, not a copy, so it lasts only as long as those bytes.
    if (stack.empty()) return data_.subspan(start, pos_ - start);
  }
  return {};
}

bool valid_utf8(std::string_view text) {
  for (unsigned char c : text) {
    // ASCII text needs no conversion; the first higher byte sends the whole text through the
    // strict converter.
    if (c >= 0x80) return utf8_to_utf16_strict(text).has_value();
  }
  return true;
}

void write_var_uint(Bytes& out, std::uint64_t value) {
  // 300 becomes AC 02: the low seven bits, 44, with the continuation bit, then 300 >> 7 = 2. Zero
  // still writes one byte.
  while (value > 0x7F) {
    out.push_back(static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

void write_var_int(Bytes& out, std::uint64_t magnitude, bool negative) {
  // The sign is kept even for magnitude 0, so -0 is written as the byte 40.
  std::uint8_t first = static_cast<std::uint8_t>((magnitude & 0x3F) | (negative ? 0x40 : 0));
  magnitude >>= 6;
  if (magnitude == 0) {
    out.push_back(first);
    return;
  }
  out.push_back(static_cast<std::uint8_t>(first | 0x80));
  write_var_uint(out, magnitude);
}

void write_var_bytes(Bytes& out, ByteView bytes) {
  write_var_uint(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void write_var_string(Bytes& out, std::string_view text) { write_var_bytes(out, as_bytes(text)); }

}  // namespace quorvel::crdt
