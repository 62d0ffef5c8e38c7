#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::json {

// A JSON value as read, with every object member kept in order (repeated keys included) and the
// place where the value ended, so record readers can refuse repeats and say where they stopped.
struct Value {
  enum class Kind { Null, Bool, Integer, BigInteger, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::string text;  // String: the unescaped text; numbers: the literal as written
  std::vector<Value> items;        // Array: the elements; Object: the member values
  std::vector<std::string> keys;   // Object: the member keys, parallel to `items`
  std::size_t line = 1;
  std::size_t column = 0;
};

// Reads one value; only white space may follow it. The message names the line and column where
// reading stopped. Nesting deeper than `max_depth` is refused.
std::expected<Value, std::string> parse(std::string_view text, std::size_t max_depth = 128);

// The same, from a text it takes: the first string of 64 KiB or more is unescaped over the text's
// own bytes, which then become that string, so a document that is mostly one long string (a reply
// carrying a whole vault) needs no second buffer of its size.
std::expected<Value, std::string> parse_taking(std::string text, std::size_t max_depth = 128);

// "invalid type: string \"x\", expected {expected} at line L column C"
std::string type_error(const Value& value, std::string_view expected);
std::string at(const Value& value, std::string_view message);

}  // namespace quorvel::json
