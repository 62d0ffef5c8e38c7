/*
 * Turns sequences of bytes, integers and strings into compact columns and reads them back. An
 * integer encoder holds the current run in memory and writes it when a different value arrives, so
 * its last run reaches the output only through finish(). A decoder reads one run head at a time
 * and hands out its values; a read that fails gives 0 or an empty result, and the caller learns of
 * it from error(). The string codec keeps its text apart from its lengths and stores the lengths
 * with the unsigned run codec.
 */
#include "crdt/columns.hpp"

#include "crdt/utf.hpp"
#include "crdt/utf8_length.hpp"

namespace quorvel::crdt {
namespace {
constexpr const char* kExhausted = "column exhausted";
}

void RleByteEncoder::write(std::uint8_t value) {
  if (count_ > 0 && value == value_) {
    ++count_;
    return;
  }
  // The value itself is already out, so only the count of the run that ends here is added, less
  // one: 5 5 5 7 becomes 5, 2, 7.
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
    // A value with no count behind it is the last run and repeats without limit, so the caller
    // must know how many values to read.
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
  // The sign is passed apart from the magnitude because a run of zeros needs a negative zero. 7 7
  // 7 gives -7 and then 1.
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
  // The first value counts as a step from 0: 10 11 12 13 is one step of 10 and then three steps of
  // 1.
  diff_ = v - last_;
  last_ = v;
}

void IntDiffOptRleEncoder::flush() {
  if (count_ == 0) return;
  // Doubling frees the low bit for the run flag. Three steps of 1 give 3 and then 1; two steps of
  // -3 give -5, which the decoder's shift turns back into -3.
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
  // It starts with a whole character, so a high surrogate held from before stays lone.
  text_.finish();
  // The size is taken after text_.finish(), so whatever that call writes for a held surrogate
  // stays in front of the borrowed text.
  borrowed_.push_back({utf8_.size(), text});
  borrowed_size_ += text.size();
  lengths_.write(units);
}

void StringEncoder::finish_into(Bytes& out) {
  text_.finish();
  Bytes lengths = lengths_.finish();
  const std::size_t text_size = utf8_.size() + borrowed_size_;
  // The text length is encoded apart first, because the column's own length prefix must include
  // the bytes it takes up.
  Bytes head;
  write_var_uint(head, text_size);
  write_var_uint(out, head.size() + text_size + lengths.size());
  out.insert(out.end(), head.begin(), head.end());
  const auto append = [&out](std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    out.insert(out.end(), bytes, bytes + text.size());
  };
  const std::string_view own = utf8_;
  std::size_t at = 0;
  // Own text and borrowed pieces are put back in the order they were written: own "abcd" with "XY"
  // borrowed after 2 gives "abXYcd".
  for (const Borrowed& piece : borrowed_) {
    append(own.substr(at, piece.after - at));
    append(piece.text);
    at = piece.after;
  }
  append(own.substr(at));
  out.insert(out.end(), lengths.begin(), lengths.end());
}

StringDecoder::StringDecoder(ByteView column) {
  Reader in(column);
  ByteView utf8 = in.var_bytes();
  if (in.failed()) {
    error_ = in.error();
    return;
  }
  utf8_ = as_text(utf8);
  auto units = utf16_length_strict(utf8_);
  if (!units) {
    error_ = "invalid UTF-8";
    return;
  }
  units_ = *units;
  lengths_ = UintOptRleDecoder(column.subspan(column.size() - in.remaining()));
}

std::optional<std::uint64_t> StringDecoder::next_length() {
  if (error_) return std::nullopt;
  const std::uint64_t length = lengths_.read();
  if (lengths_.error()) return std::nullopt;
  // next_units() cuts its view without a check of its own, so a length beyond the text has to stop
  // here.
  if (length > units_left()) {
    error_ = "string lengths exceed the string column";
    return std::nullopt;
  }
  return length;
}

std::optional<std::string_view> StringDecoder::next_utf8(std::uint64_t length) {
  if (!as_units_) {
    // The rest of the column needs no walk: the usual case of a note's text, the last string.
    const std::optional<std::size_t> end =
        length == units_left() ? utf8_.size() : utf8_units_end(utf8_, byte_, length);
    if (end) {
      const std::string_view piece = utf8_.substr(byte_, *end - byte_);
      byte_ = *end;
      units_read_ += length;
      return piece;
    }
    as_units_ = true;
    // The whole column is converted, not just its tail, so units_read_ is a valid index into text_
    // at once.
    text_ = utf8_to_utf16(utf8_);  // well-formed, so nothing is replaced
  }
  return std::nullopt;
}

std::u16string_view StringDecoder::next_units(std::uint64_t length) {
  std::u16string_view out(text_.data() + units_read_, static_cast<std::size_t>(length));
  units_read_ += length;
  return out;
}

std::u16string_view StringDecoder::read() {
  const std::optional<std::uint64_t> length = next_length();
  if (!length) return {};
  if (const std::optional<std::string_view> utf8 = next_utf8(*length)) {
    piece_ = utf8_to_utf16(*utf8);
    return piece_;
  }
  return next_units(*length);
}

std::uint64_t StringDecoder::read_text(std::string& utf8, std::u16string& units) {
  const std::optional<std::uint64_t> length = next_length();
  if (!length) return 0;
  if (const std::optional<std::string_view> piece = next_utf8(*length)) {
    utf8.assign(*piece);
  } else {
    units.assign(next_units(*length));
  }
  return *length;
}

}  // namespace quorvel::crdt
