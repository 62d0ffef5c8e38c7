/*
 * Encodes JSON values into the writer's text, with separate() putting in the comma a value or key
 * needs. Well-formed strings are escaped here in a single pass and ill-formed ones go to
 * json_text(). hand_over() gives the text away but remembers its last character, so that the next
 * piece continues correctly.
 */
#include "ipc/json_writer.hpp"

#include <charconv>

#include "ipc/reply.hpp"

namespace quorvel::ipc {
namespace {

// Well-formed UTF-8 as the standard defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // These bounds hold for the second byte only, which is enough to rule out the bad ranges: E0
    // A0 80 is U+0800, the first code point that needs three bytes, and ED 9F BF is U+D7FF, the
    // last before the surrogates.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // i is below size here, so the subtraction cannot wrap.
    if (size - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

void JsonWriter::integer(std::int64_t value) {
  separate();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
}

void JsonWriter::string(std::string_view text) {
  separate();
  // Replacing ill-formed bytes has rules of its own; the general encoder keeps them.
  if (!valid_utf8(text)) {
    out_ += json_text(std::string(text));
    return;
  }
  out_ += '"';
  // Everything before copied is dealt with; plain bytes are passed over and appended as one run
  // when an escape or the end is reached.
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(text.data() + copied, i - copied);
    copied = i + 1;
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\t':
        out_ += "\\t";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\r':
        out_ += "\\r";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out_.append(escaped, sizeof escaped);
      }
    }
  }
  out_.append(text.data() + copied, text.size() - copied);
  out_ += '"';
}

void JsonWriter::key(std::string_view name) {
  separate();
  out_ += '"';
  out_ += name;
  out_ += "\":";
}

std::string JsonWriter::hand_over() {
  // With nothing written since the last call, the older character still decides about the next
  // comma.
  if (out_.size() > start_) handed_last_ = out_.back();
  std::string text = std::move(out_);
  out_.clear();
  start_ = 0;
  return text;
}

}  // namespace quorvel::ipc
