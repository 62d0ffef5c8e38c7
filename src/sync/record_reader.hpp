#pragma once

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json_tree.hpp"

namespace quorvel::sync::record {

using Failure = std::optional<std::string>;  // set: the reading failed with this message

inline Failure read_text(const json::Value& v, std::string& out) {
  if (v.kind != json::Value::Kind::String) return json::type_error(v, "a string");
  out = v.text;
  return {};
}

inline Failure read_optional_text(const json::Value& v, std::optional<std::string>& out) {
  if (v.kind == json::Value::Kind::Null) return {};
  if (v.kind != json::Value::Kind::String) return json::type_error(v, "a string");
  out = v.text;
  return {};
}

// The same from a tree that is read once: the text is moved out, not copied (a vault's sealed
// texts are most of its size).
inline Failure take_text(json::Value& v, std::string& out) {
  if (v.kind != json::Value::Kind::String) return json::type_error(v, "a string");
  out = std::move(v.text);
  return {};
}

inline Failure take_optional_text(json::Value& v, std::optional<std::string>& out) {
  if (v.kind == json::Value::Kind::Null) return {};
  if (v.kind != json::Value::Kind::String) return json::type_error(v, "a string");
  out = std::move(v.text);
  return {};
}

// Only an integer literal within the signed 64-bit range: no fraction, no exponent.
inline Failure read_i64(const json::Value& v, std::int64_t& out) {
  if (v.kind != json::Value::Kind::Integer) return json::type_error(v, "i64");
  out = v.integer;
  return {};
}

inline Failure read_optional_i64(const json::Value& v, std::optional<std::int64_t>& out) {
  if (v.kind == json::Value::Kind::Null) return {};
  std::int64_t n = 0;
  if (auto f = read_i64(v, n)) return f;
  out = n;
  return {};
}

// `Tree` is `json::Value` for readers that take the values out of a tree read for them alone.
template <class Record, class Tree = const json::Value>
struct Field {
  std::string_view key;
  bool required;  // missing fails; otherwise missing keeps the record's default
  Failure (*read)(Tree&, Record&);
};

// How many values a record in positional form must carry at least.
enum class Positional {
  EveryValue,          // a record with any required field needs all of them
  ThroughLastRequired  // values up to the last required field; the optional tail may be left off
};

// A record from its object form (keys in any order, unknown keys skipped, a listed key twice
// refused, the first missing required key named) or its positional form (values in field order).
template <Positional rule, class Record, class Tree, std::size_t N>
std::expected<Record, std::string> read_record(std::type_identity_t<Tree>& v, std::string_view name,
                                               const std::array<Field<Record, Tree>, N>& fields) {
  using Kind = json::Value::Kind;
  Record record{};
  if (v.kind == Kind::Object) {
    std::array<bool, N> seen{};
    for (std::size_t m = 0; m < v.keys.size(); ++m) {
      const std::string& key = v.keys[m];
      Tree& member = v.items[m];
      std::size_t index = N;
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key == key) {
          index = i;
          break;
        }
      }
      if (index == N) continue;
      if (seen[index]) return std::unexpected(json::at(member, fmt::format("duplicate field `{}`", key)));
      seen[index] = true;
      if (auto f = fields[index].read(member, record)) return std::unexpected(*f);
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required && !seen[i]) {
        return std::unexpected(json::at(v, fmt::format("missing field `{}`", fields[i].key)));
      }
    }
    return record;
  }
  if (v.kind == Kind::Array) {
    std::size_t required = 0;
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required) required = rule == Positional::EveryValue ? N : i + 1;
    }
    if (v.items.size() < required) {
      return std::unexpected(
          json::at(v, fmt::format("invalid length {}, expected {} with {} elements", v.items.size(), name, N)));
    }
    if (v.items.size() > N) {
      return std::unexpected(
          json::at(v, fmt::format("invalid length {}, expected fewer elements in array", v.items.size())));
    }
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      if (auto f = fields[i].read(v.items[i], record)) return std::unexpected(*f);
    }
    return record;
  }
  return std::unexpected(json::type_error(v, name));
}

}  // namespace quorvel::sync::record
