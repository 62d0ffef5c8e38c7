#include "crdt/columns.hpp"

#include "crdt/utf.hpp"

namespace quorvel::crdt {
namespace {
constexpr const char* kExhausted = "column exhausted";
}

void RleByteEncoder::write(std::uint8_t value) {
  if (count_ > 0 && value == value_) {
    ++count_;
    return;
  }
  if (count_ > 0) write_var_uint(out_, count_ - 1);
  out_.push_back(value);
  value_ = value;
  count_ = 1;
}

std::uint8_t RleByteDecoder::read() {
  if (endless_) return value_;
  if (count_ == 0) {
    if (in_.at_end()) {
      in_.fail(kExhausted);
      return 0;
    }
    value_ = in_.u8();
    if (in_.at_end()) {
      endless_ = true;
      return value_;
    }
    const std::uint64_t more = in_.var_uint();
    count_ = more + 1;
  }
  --count_;
  return value_;
}

void UintOptRleEncoder::write(std::uint64_t value) {
  if (count_ > 0 && value == value_) {
    ++count_;
    return;
  }
  flush();
  value_ = value;
  count_ = 1;
}

void UintOptRleEncoder::flush() {
  if (count_ == 0) return;
  write_var_int(out_, value_, count_ > 1);
  if (count_ > 1) write_var_uint(out_, count_ - 2);
}

Bytes UintOptRleEncoder::finish() {
  flush();
  count_ = 0;
  return std::move(out_);
}

std::uint64_t UintOptRleDecoder::read() {
  if (count_ == 0) {
    if (in_.at_end()) {
      in_.fail(kExhausted);
      return 0;
    }
    const Reader::Signed head = in_.var_int();
    value_ = head.magnitude;
    count_ = head.negative ? in_.var_uint() + 2 : 1;
    if (in_.failed()) return 0;
  }
  --count_;
  return value_;
}

void IntDiffOptRleEncoder::write(std::uint64_t value) {
  const std::int64_t v = static_cast<std::int64_t>(value);
  if (count_ > 0 && diff_ == v - last_) {
    last_ = v;
    ++count_;
    return;
  }
  flush();
  count_ = 1;
  diff_ = v - last_;
  last_ = v;
}

void IntDiffOptRleEncoder::flush() {
  if (count_ == 0) return;
  const std::int64_t encoded = diff_ * 2 + (count_ == 1 ? 0 : 1);
  const bool negative = encoded < 0;
  write_var_int(out_, static_cast<std::uint64_t>(negative ? -encoded : encoded), negative);
  if (count_ > 1) write_var_uint(out_, count_ - 2);
}

Bytes IntDiffOptRleEncoder::finish() {
  flush();
  count_ = 0;
  return std::move(out_);
}

std::uint64_t IntDiffOptRleDecoder::read() {
  if (count_ == 0) {
    if (in_.at_end()) {
      in_.fail(kExhausted);
      return 0;
    }
    const Reader::Signed head = in_.var_int();
    const std::int64_t magnitude = static_cast<std::int64_t>(head.magnitude);
    const std::int64_t encoded = head.negative ? -magnitude : magnitude;
    diff_ = encoded >> 1;  // arithmetic shift: the low bit says whether a count follows
    count_ = (encoded & 1) != 0 ? in_.var_uint() + 2 : 1;
    if (in_.failed()) return 0;
  }
  --count_;
  last_ += diff_;
  if (last_ < 0 || static_cast<std::uint64_t>(last_) > kMaxSafeInteger) {
    error_ = "clock out of range";
    in_.fail(error_);
    last_ = 0;
    return 0;
  }
  return static_cast<std::uint64_t>(last_);
}

void StringEncoder::write(std::u16string_view text) {
  text_.append(text);
  lengths_.write(text.size());
}

void StringEncoder::write_utf8(std::string_view text, std::uint64_t units) {
  text_.append_utf8(text);
  lengths_.write(units);
}

void StringEncoder::finish_into(Bytes& out) {
  text_.finish();
  Bytes lengths = lengths_.finish();
  Bytes head;
  write_var_uint(head, utf8_.size());
  write_var_uint(out, head.size() + utf8_.size() + lengths.size());
  out.insert(out.end(), head.begin(), head.end());
  const auto* text = reinterpret_cast<const std::uint8_t*>(utf8_.data());
  out.insert(out.end(), text, text + utf8_.size());
  out.insert(out.end(), lengths.begin(), lengths.end());
}

StringDecoder::StringDecoder(ByteView column) {
  Reader in(column);
  ByteView utf8 = in.var_bytes();
  if (in.failed()) {
    error_ = in.error();
    return;
  }
  auto text = utf8_to_utf16_strict(as_text(utf8));
  if (!text) {
    error_ = "invalid UTF-8";
    return;
  }
  text_ = std::move(*text);
  lengths_ = UintOptRleDecoder(column.subspan(column.size() - in.remaining()));
}

std::u16string_view StringDecoder::read() {
  if (error_) return {};
  const std::uint64_t length = lengths_.read();
  if (lengths_.error()) return {};
  if (length > text_.size() - pos_) {
    error_ = "string lengths exceed the string column";
    return {};
  }
  std::u16string_view out(text_.data() + pos_, static_cast<std::size_t>(length));
  pos_ += static_cast<std::size_t>(length);
  return out;
}

std::u16string StringDecoder::read_text() {
  const std::u16string_view text = read();
  if (text.size() == text_.size() && !text.empty()) {
    std::u16string whole = std::move(text_);
    text_.clear();
    pos_ = 0;
    return whole;
  }
  return std::u16string(text);
}

}  // namespace quorvel::crdt
