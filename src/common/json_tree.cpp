#include "common/json_tree.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::json {
namespace {

// Strings at least this long are worth unescaping over the text they came from.
constexpr std::size_t kTakenStringBytes = 64 * 1024;

// Unescaped bytes written over the text being read: an escape is never shorter than what it
// stands for, so the writing never overtakes the reading.
struct InPlace {
  char* base;
  std::size_t size = 0;

  void append(std::string_view bytes) {
    std::memmove(base + size, bytes.data(), bytes.size());
    size += bytes.size();
  }
  InPlace& operator+=(char c) {
    base[size++] = c;
    return *this;
  }
};

class Parser {
 public:
  // With `owned` (the text's own buffer), the first long string is read in place; see taken().
  Parser(std::string_view text, std::size_t max_depth, std::string* owned = nullptr)
      : text_(text), max_depth_(max_depth), owned_(owned) {}

  // The string read in place, if any: where its value ended (line and column) and its length.
  struct Taken {
    std::size_t line;
    std::size_t column;
    std::size_t size;
  };
  const std::optional<Taken>& taken() const { return taken_; }

  std::expected<Value, std::string> document() {
    Value value;
    if (!read_value(value, 0)) return std::unexpected(error_);
    skip_space();
    if (pos_ < text_.size()) {
      advance();
      return std::unexpected(fail("trailing characters"));
    }
    return value;
  }

 private:
  std::string fail(std::string_view what) {
    error_ = fmt::format("{} at line {} column {}", what, line_, column_);
    return error_;
  }

  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++pos_;
  }

  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      advance();
    }
  }

  void mark(Value& value) const {
    value.line = line_;
    value.column = column_;
  }

  bool literal(std::string_view word) {
    for (char c : word) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a value"), false;
      if (text_[pos_] != c) return advance(), fail("expected ident"), false;
      advance();
    }
    return true;
  }

  bool read_value(Value& value, std::size_t depth) {
    skip_space();
    if (pos_ >= text_.size()) return fail("EOF while parsing a value"), false;
    const char c = text_[pos_];
    switch (c) {
      case 'n':
        if (!literal("null")) return false;
        value.kind = Value::Kind::Null;
        break;
      case 't':
        if (!literal("true")) return false;
        value.kind = Value::Kind::Bool;
        value.boolean = true;
        break;
      case 'f':
        if (!literal("false")) return false;
        value.kind = Value::Kind::Bool;
        break;
      case '"':
        value.kind = Value::Kind::String;
        if (owned_ != nullptr && !taken_ && closing_quote(pos_ + 1) - (pos_ + 1) >= kTakenStringBytes) {
          // Written from the start of the buffer: what lies before was read already, and every
          // other string keeps a copy of its own.
          InPlace out{owned_->data()};
          if (!read_string(out)) return false;
          taken_ = Taken{line_, column_, out.size};
        } else if (!read_string(value.text)) {
          return false;
        }
        break;
      case '[':
        if (depth >= max_depth_) return advance(), fail("recursion limit exceeded"), false;
        if (!read_array(value, depth + 1)) return false;
        break;
      case '{':
        if (depth >= max_depth_) return advance(), fail("recursion limit exceeded"), false;
        if (!read_object(value, depth + 1)) return false;
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          if (!read_number(value)) return false;
        } else {
          advance();
          return fail("expected value"), false;
        }
    }
    mark(value);
    return true;
  }

  bool read_number(Value& value) {
    const std::size_t start = pos_;
    bool fraction = false;
    if (text_[pos_] == '-') advance();
    auto digits = [&] {
      std::size_t n = 0;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') advance(), ++n;
      return n;
    };
    if (pos_ < text_.size() && text_[pos_] == '0') {
      advance();
      if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') return fail("invalid number"), false;
    } else if (digits() == 0) {
      return fail("invalid number"), false;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      advance();
      fraction = true;
      if (digits() == 0) return fail("invalid number"), false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      advance();
      fraction = true;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) advance();
      if (digits() == 0) return fail("invalid number"), false;
    }
    value.text.assign(text_.substr(start, pos_ - start));
    if (fraction) {
      value.kind = Value::Kind::Float;
      return true;
    }
    const char* first = value.text.data();
    const char* last = first + value.text.size();
    if (auto [end, ec] = std::from_chars(first, last, value.integer); ec == std::errc() && end == last) {
      value.kind = Value::Kind::Integer;
      return true;
    }
    std::uint64_t big = 0;
    if (auto [end, ec] = std::from_chars(first, last, big); ec == std::errc() && end == last) {
      value.kind = Value::Kind::BigInteger;
    } else {
      value.kind = Value::Kind::Float;  // beyond 64 bits, read as a floating-point number
    }
    return true;
  }

  template <class Out>
  static void append_utf8(Out& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a string"), false;
      const char c = text_[pos_];
      advance();
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return fail("invalid escape"), false;
    }
    return true;
  }

  // Where the string starting at `from` ends: the first quote after an even run of backslashes,
  // or the end of the text. memchr jumps over the long runs without quotes that sealed texts are.
  std::size_t closing_quote(std::size_t from) const {
    const char* data = text_.data();
    std::size_t at = from;
    while (true) {
      const void* found = at < text_.size() ? std::memchr(data + at, '"', text_.size() - at) : nullptr;
      if (found == nullptr) return text_.size();
      const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      std::size_t backslashes = 0;
      while (quote - backslashes > from && data[quote - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return quote;
      at = quote + 1;
    }
  }

  // The first quote, backslash or control character at or after `from`, or the end of the text.
  // Sixteen or eight bytes are looked at in one step: a vault's long strings, escaped inside a
  // reply or not, are mostly runs of plain bytes, and a byte at a time made reading them the
  // slowest part.
  std::size_t plain_run_end(std::size_t from) const {
    const char* data = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i quotes = _mm_set1_epi8('"');
    const __m128i backslashes = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    for (; at + 16 <= size; at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      // Unsigned: a byte is a control character when the smaller of it and 0x1F is itself.
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes)),
                       _mm_cmpeq_epi8(_mm_min_epu8(bytes, last_control), bytes));
      if (const int mask = _mm_movemask_epi8(special); mask != 0) {
        return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
      }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
      constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
      for (; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, 8);
        const std::uint64_t quote = word ^ (kOnes * '"');
        const std::uint64_t backslash = word ^ (kOnes * '\\');
        // A byte's high bit is set where it is zero (or below 0x20 for the last term); a false
        // mark can follow only a true one, so the lowest mark is always right.
        const std::uint64_t marks = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                    ((word - kOnes * 0x20) & ~word);
        if (const std::uint64_t found = marks & kHighs; found != 0) {
          return at + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
      }
    }
    for (; at < size; ++at) {
      const auto c = static_cast<unsigned char>(data[at]);
      if (c == '"' || c == '\\' || c < 0x20) break;
    }
    return at;
  }

  template <class Out>
  bool read_string(Out& out) {
    advance();  // the opening quote
    for (bool first_run = true;; first_run = false) {
      // Copy a run of plain bytes at once: long sealed texts are the common case.
      const std::size_t run_start = pos_;
      pos_ = plain_run_end(pos_);
      column_ += pos_ - run_start;
      if constexpr (std::is_same_v<Out, std::string>) {
        // A string without escapes is copied once at its size. One with escapes is sized at once:
        // a text of many megabytes would otherwise be copied at every doubling.
        if (first_run && pos_ < text_.size() && text_[pos_] != '"') {
          out.reserve(out.size() + closing_quote(run_start) - run_start);
        }
      }
      out.append(text_.substr(run_start, pos_ - run_start));
      if (pos_ >= text_.size()) return fail("EOF while parsing a string"), false;
      const char c = text_[pos_];
      if (c == '"') {
        advance();
        return true;
      }
      if (c != '\\') {
        advance();
        return fail("control character (\\u0000-\\u001F) found while parsing a string"), false;
      }
      advance();
      if (pos_ >= text_.size()) return fail("EOF while parsing a string"), false;
      const char e = text_[pos_];
      advance();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            std::uint32_t low = 0;
            if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
              advance();
              advance();
              if (!hex4(low)) return false;
            }
            if (low < 0xDC00 || low >= 0xE000) return fail("lone leading surrogate in hex escape"), false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            return fail("lone leading surrogate in hex escape"), false;
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return fail("invalid escape"), false;
      }
    }
  }

  bool read_array(Value& value, std::size_t depth) {
    value.kind = Value::Kind::Array;
    advance();
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      advance();
      return true;
    }
    while (true) {
      Value item;
      if (!read_value(item, depth)) return false;
      value.items.push_back(std::move(item));
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing a list"), false;
      const char c = text_[pos_];
      advance();
      if (c == ']') return true;
      if (c != ',') return fail("expected `,` or `]`"), false;
    }
  }

  bool read_object(Value& value, std::size_t depth) {
    value.kind = Value::Kind::Object;
    advance();
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      advance();
      return true;
    }
    while (true) {
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object"), false;
      if (text_[pos_] != '"') return advance(), fail("key must be a string"), false;
      std::string key;
      if (!read_string(key)) return false;
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object"), false;
      if (text_[pos_] != ':') return advance(), fail("expected `:`"), false;
      advance();
      Value member;
      if (!read_value(member, depth)) return false;
      value.keys.push_back(std::move(key));
      value.items.push_back(std::move(member));
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object"), false;
      const char c = text_[pos_];
      advance();
      if (c == '}') return true;
      if (c != ',') return fail("expected `,` or `}`"), false;
    }
  }

  std::string_view text_;
  std::size_t max_depth_;
  std::string* owned_;
  std::optional<Taken> taken_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
  std::string error_;
};

// Valid UTF-8 unchanged, every ill-formed sequence replaced by U+FFFD: a message quotes remote
// text and must still travel inside a JSON reply.
std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool ok = length > 0 && i + length <= text.size();
    std::uint32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= least[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string unexpected_of(const Value& value) {
  switch (value.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return fmt::format("boolean `{}`", value.boolean);
    case Value::Kind::Integer:
    case Value::Kind::BigInteger: return fmt::format("integer `{}`", value.text);
    case Value::Kind::Float: return fmt::format("floating point `{}`", value.text);
    case Value::Kind::String: {
      std::string shown = value.text;
      if (shown.size() > 64) {
        std::size_t cut = 64;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
        shown = shown.substr(0, cut) + "…";
      }
      return fmt::format("string \"{}\"", valid_utf8(shown));
    }
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "value";
}

}  // namespace

std::expected<Value, std::string> parse(std::string_view text, std::size_t max_depth) {
  return Parser(text, max_depth).document();
}

namespace {

Value* string_ending_at(Value& value, std::size_t line, std::size_t column) {
  if (value.kind == Value::Kind::String) return value.line == line && value.column == column ? &value : nullptr;
  for (Value& item : value.items) {
    if (Value* found = string_ending_at(item, line, column)) return found;
  }
  return nullptr;
}

}  // namespace

std::expected<Value, std::string> parse_taking(std::string text, std::size_t max_depth) {
  Parser parser(text, max_depth, &text);
  auto value = parser.document();
  if (!value || !parser.taken()) return value;
  // No two strings end at the same place, so the place finds the one read in place.
  Value* taken = string_ending_at(*value, parser.taken()->line, parser.taken()->column);
  if (taken != nullptr) {
    text.resize(parser.taken()->size);
    taken->text = std::move(text);
  }
  return value;
}

std::string at(const Value& value, std::string_view message) {
  return fmt::format("{} at line {} column {}", message, value.line, value.column);
}

std::string type_error(const Value& value, std::string_view expected) {
  const char* kind = value.kind == Value::Kind::BigInteger ? "invalid value" : "invalid type";
  return at(value, fmt::format("{}: {}, expected {}", kind, unexpected_of(value), expected));
}

}  // namespace quorvel::json
