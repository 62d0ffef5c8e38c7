#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

#include "ipc/json_writer.hpp"

namespace quorvel::ipc {

// One reply to one request: a JSON value, or the error's text as one JSON string.
struct Reply {
  enum class Status { Ok, Rejected, Failed };
  Status status = Status::Ok;
  std::string json;  // compact JSON text

  static Reply ok(const nlohmann::ordered_json& value);
  static Reply rejected(const std::string& text);  // refused before any handler ran
  static Reply failed(const std::string& text);    // the handler's error

  int http_status() const;
};

// Invalid UTF-8 from a handler is replaced rather than thrown over, so every value has a reply.
std::string json_text(const nlohmann::json& value);
std::string json_text(const nlohmann::ordered_json& value);
std::string json_text(const std::string& text);  // the text as one JSON string

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Records keep their fields in the order their to_json writes them.
template <class T>
nlohmann::ordered_json to_json_value(T&& value) {
  if constexpr (is_optional<std::remove_cvref_t<T>>) {
    if (!value) return nullptr;
    return to_json_value(*std::forward<T>(value));
  } else {
    return nlohmann::ordered_json(std::forward<T>(value));
  }
}

template <class E>
std::string error_text(const E& error) {
  if constexpr (std::is_convertible_v<const E&, std::string>) {
    return std::string(error);
  } else {
    return error.message();
  }
}

// A handler's result as a reply: values become JSON (nothing and an absent optional become null),
// errors their display text.
template <class T, class E>
Reply reply_from(std::expected<T, E>&& result) {
  if (!result) return Reply::failed(error_text(result.error()));
  if constexpr (std::is_void_v<T>) {
    return Reply::ok(nullptr);
  } else if constexpr (writes_json<T>()) {
    // Large lists go straight into the reply's text.
    Reply reply;
    JsonWriter writer(reply.json);
    write_value(writer, *result);
    return reply;
  } else {
    return Reply::ok(to_json_value(std::move(*result)));
  }
}

}  // namespace quorvel::ipc
