/*
 * Turns the body of one request into typed handler arguments, one key at a time.
 * Payload::from_body sorts the body into JSON or raw bytes; each decode then finds its key through
 * lookup, or through require when the key must be there, checks the JSON type and copies the value
 * out. Failures come back as an IpcError naming the command and the key, not as exceptions.
 * Nothing is kept between calls and the payload is only read, so the order of decodes decides just
 * which error is met first.
 */
#include "ipc/args.hpp"

#include <fmt/core.h>

#include <limits>

namespace quorvel::ipc {
namespace {

using nlohmann::json;

// How a found value is named in a mismatch description.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case json::value_t::number_float:
      // dump() keeps the fraction, so 3.0 sent for an I64 reads "floating point `3.0`, expected
      // i64" and shows why it was refused.
      return fmt::format("floating point `{}`", value.dump());
    case json::value_t::string:
      // With the default handler dump() throws on text that is not valid UTF-8; replace puts a
      // substitute character there, so building an error cannot fail on such text.
      return fmt::format("string {}", value.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "bytes";
  }
}

// For a value of the wrong JSON type, such as a map where a string is wanted.
IpcError invalid_type(const ArgSource& args, std::string_view key, const json& found,
                      std::string_view expected) {
  return IpcError::wrong_kind(std::string(args.command), std::string(key),
                              fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

// For a value of the right type whose content is not acceptable: -1 for a U64 gives "invalid
// value: integer `-1`, expected u64".
IpcError invalid_value(const ArgSource& args, std::string_view key, const json& found,
                       std::string_view expected) {
  return IpcError::wrong_kind(std::string(args.command), std::string(key),
                              fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

// The value under `key`, or null when the key is absent or the arguments are not an object.
std::expected<const json*, IpcError> lookup(const ArgSource& args, std::string_view key) {
  // Checked first because a bytes payload holds a null value: without this an optional argument
  // would quietly read as absent.
  if (args.payload.form == Payload::Form::Bytes) {
    return std::unexpected(IpcError::bytes_payload(std::string(args.command), std::string(key)));
  }
  const json& object = args.payload.value;
  // A request without a body holds null and ends here, so a command whose arguments are all
  // optional accepts it.
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end()) return nullptr;
  // Points into the payload, so it is good only while the payload lives unchanged.
  return &*found;
}

std::expected<const json*, IpcError> require(const ArgSource& args, std::string_view key) {
  auto value = lookup(args, key);
  // Compares the pointer, not the JSON value: a key holding JSON null counts as present and is
  // refused later by the type check.
  if (value && *value == nullptr) {
    return std::unexpected(IpcError::missing_key(std::string(args.command), std::string(key)));
  }
  return value;
}

std::expected<std::vector<std::string>, IpcError> text_list(const ArgSource& args, std::string_view key,
                                                            const json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(args, key, value, "a sequence"));
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const json& item : value) {
    // One bad item fails the whole list, and the error describes the item: ["a", 7] reports
    // integer `7`. An empty array passes as an empty list.
    if (!item.is_string()) return std::unexpected(invalid_type(args, key, item, "a string"));
    items.push_back(item.get<std::string>());
  }
  return items;
}

}  // namespace

Payload Payload::from_body(std::string_view body) {
  // Parsing an empty text would fail and count as bytes; the default payload is JSON null instead.
  if (body.empty()) return {};
  // The last argument turns parse exceptions off; a failure comes back as a discarded value.
  nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) return {Form::Bytes, {}};
  return {Form::Json, std::move(value)};
}

std::expected<std::string, IpcError> decode(const ArgSource& args, const Text& kind) {
  auto value = require(args, kind.key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(invalid_type(args, kind.key, **value, "a string"));
  return (*value)->get<std::string>();
}

std::expected<std::string, IpcError> decode(const ArgSource& args, const Path& kind) {
  auto text = decode(args, Text{kind.key});
  if (text && text->find('\0') != std::string::npos) {
    return std::unexpected(invalid_value(args, kind.key, *text, "a path without NUL characters"));
  }
  return text;
}

std::expected<std::optional<std::string>, IpcError> decode(const ArgSource& args, const OptionalText& kind) {
  auto value = lookup(args, kind.key);
  if (!value) return std::unexpected(value.error());
  // An absent key and an explicit null mean the same here, while "" gives an empty string and a
  // wrong type is still an error.
  if (*value == nullptr || (*value)->is_null()) return std::nullopt;
  if (!(*value)->is_string()) return std::unexpected(invalid_type(args, kind.key, **value, "a string"));
  return (*value)->get<std::string>();
}

std::expected<std::vector<std::string>, IpcError> decode(const ArgSource& args, const TextList& kind) {
  auto value = require(args, kind.key);
  if (!value) return std::unexpected(value.error());
  return text_list(args, kind.key, **value);
}

std::expected<std::optional<std::vector<std::string>>, IpcError> decode(const ArgSource& args,
                                                                        const OptionalTextList& kind) {
  auto value = lookup(args, kind.key);
  if (!value) return std::unexpected(value.error());
  // No list and an empty list stay apart: null gives nullopt, [] gives an empty vector.
  if (*value == nullptr || (*value)->is_null()) return std::nullopt;
  return text_list(args, kind.key, **value);
}

std::expected<bool, IpcError> decode(const ArgSource& args, const Boolean& kind) {
  auto value = require(args, kind.key);
  if (!value) return std::unexpected(value.error());
  // No truthiness: 0, 1 and "true" are all refused.
  if (!(*value)->is_boolean()) return std::unexpected(invalid_type(args, kind.key, **value, "a boolean"));
  return (*value)->get<bool>();
}

// A number written with a fraction or an exponent reads as floating point and is refused even
// when its value is whole; integers beyond 64 bits also read as floating point.
namespace {

std::expected<std::int64_t, IpcError> signed_integer(const ArgSource& args, std::string_view key, const json& number) {
  // is_number_integer() is also true for unsigned values, and the parser stores non-negative
  // integers as unsigned, so this branch must exclude them to leave them to the range check below.
  if (number.is_number_integer() && !number.is_number_unsigned()) return number.get<std::int64_t>();
  if (number.is_number_unsigned()) {
    // Compared as unsigned so that nothing wraps: 9223372036854775807 passes, 9223372036854775808
    // is an invalid value.
    if (number.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(number.get<std::uint64_t>());
    }
    return std::unexpected(invalid_value(args, key, number, "i64"));
  }
  return std::unexpected(invalid_type(args, key, number, "i64"));
}

}  // namespace

std::expected<std::int64_t, IpcError> decode(const ArgSource& args, const I64& kind) {
  auto value = require(args, kind.key);
  if (!value) return std::unexpected(value.error());
  return signed_integer(args, kind.key, **value);
}

std::expected<std::optional<std::int64_t>, IpcError> decode(const ArgSource& args, const OptionalI64& kind) {
  auto value = lookup(args, kind.key);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr || (*value)->is_null()) return std::nullopt;
  return signed_integer(args, kind.key, **value);
}

std::expected<std::uint64_t, IpcError> decode(const ArgSource& args, const U64& kind) {
  auto value = require(args, kind.key);
  if (!value) return std::unexpected(value.error());
  const json& number = **value;
  if (number.is_number_unsigned()) return number.get<std::uint64_t>();
  // Parsed negatives arrive here, but so can a non-negative number stored as signed, as when a
  // Payload is built in code from an int; hence the sign test.
  if (number.is_number_integer()) {
    if (number.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(number.get<std::int64_t>());
    return std::unexpected(invalid_value(args, kind.key, number, "u64"));
  }
  return std::unexpected(invalid_type(args, kind.key, number, "u64"));
}

std::expected<double, IpcError> decode(const ArgSource& args, const F64& kind) {
  auto value = require(args, kind.key);
  if (!value) return std::unexpected(value.error());
  // Whole numbers are accepted too, so 3 gives 3.0. Integers beyond 2^53 may be rounded:
  // 9007199254740993 becomes 9007199254740992.
  if (!(*value)->is_number()) return std::unexpected(invalid_type(args, kind.key, **value, "f64"));
  return (*value)->get<double>();
}

}  // namespace quorvel::ipc
