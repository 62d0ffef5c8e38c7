#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorvel::ipc {

// Appends compact JSON straight to a text, with no document tree in between: a list of a hundred
// thousand records is written at about the speed of copying its bytes. The bytes are those of
// json_text() for the same values (UTF-8 kept, control characters escaped, invalid UTF-8
// replaced by U+FFFD), so a reply reads the same whichever way it was made.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out), start_(out.size()) {}

  void null() { separate(), out_ += "null"; }
  void boolean(bool value) { separate(), out_ += value ? "true" : "false"; }
  void integer(std::int64_t value);
  void string(std::string_view text);
  void begin_array() { separate(), out_ += '['; }
  void end_array() { out_ += ']'; }
  void begin_object() { separate(), out_ += '{'; }
  void end_object() { out_ += '}'; }
  // A value already encoded as JSON by this writer (several values when joined with commas).
  void encoded(std::string_view json) { separate(), out_ += json; }
  // A key of the open object; its value follows. Keys are the code's own ASCII names.
  void key(std::string_view name);

  std::size_t size() const { return out_.size(); }
  void reserve_more(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  // Hands over the whole text, which is left empty; what is written next carries on from where
  // the handed-over text stopped.
  std::string hand_over();

 private:
  // A value or key after another one in the same array or object gets its comma.
  void separate() {
    const char last = out_.size() > start_ ? out_.back() : handed_last_;
    if (last != '\0' && last != '[' && last != '{' && last != ':') out_ += ',';
  }

  std::string& out_;
  std::size_t start_;
  char handed_last_ = '\0';  // the last character handed over, while nothing is written since
};

namespace detail {
template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;
template <class T>
inline constexpr bool is_std_optional = false;
template <class T>
inline constexpr bool is_std_optional<std::optional<T>> = true;
}  // namespace detail

// Values the writer takes: text, integers, booleans, lists and optionals of them, and records
// with a write_json(JsonWriter&, const Record&) beside them (found by argument-dependent lookup).
template <class T>
constexpr bool writes_json() {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, bool> || std::is_same_v<V, std::int64_t>) {
    return true;
  } else if constexpr (detail::is_vector<V> || detail::is_std_optional<V>) {
    return writes_json<typename V::value_type>();
  } else {
    return requires(JsonWriter& writer, const V& value) { write_json(writer, value); };
  }
}

template <class T>
void write_value(JsonWriter& writer, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    writer.string(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    writer.boolean(value);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    writer.integer(value);
  } else if constexpr (detail::is_std_optional<T>) {
    if (value) {
      write_value(writer, *value);
    } else {
      writer.null();
    }
  } else if constexpr (detail::is_vector<T>) {
    writer.begin_array();
    // A long list is written once into memory sized from its first items: growing the text
    // step by step would copy it again and again and touch fresh pages each time.
    constexpr std::size_t kSample = 64;
    const std::size_t start = writer.size();
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i == kSample && value.size() > 4 * kSample) {
        const std::size_t per_item = (writer.size() - start) / kSample + 1;
        writer.reserve_more(per_item * (value.size() - kSample) / 8 * 9 + 16);
      }
      write_value(writer, value[i]);
    }
    writer.end_array();
  } else {
    write_json(writer, value);
  }
}

// One record field: the key and its value.
template <class T>
void write_field(JsonWriter& writer, std::string_view name, const T& value) {
  writer.key(name);
  write_value(writer, value);
}

}  // namespace quorvel::ipc
