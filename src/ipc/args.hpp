#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/ipc_error.hpp"

namespace quorvel::ipc {

// The argument value of one request as the page sent it: a JSON value (null when there was no
// body), or raw bytes when the body was not JSON at all.
struct Payload {
  enum class Form { Json, Bytes };
  Form form = Form::Json;
  nlohmann::json value;

  static Payload from_body(std::string_view body);
  static Payload of(nlohmann::json value) { return {Form::Json, std::move(value)}; }
};

struct ArgSource {
  std::string_view command;
  const Payload& payload;
};

// The argument kinds. Each names the key it is read from; decoding never converts between
// kinds.
struct Text {
  std::string_view key;
  using value_type = std::string;
};
// A text that names a file or folder. The system reads a path only up to its first NUL, so a
// path holding one would name another place than the one sent: it is refused.
struct Path {
  std::string_view key;
  using value_type = std::string;
};
struct OptionalText {
  std::string_view key;
  using value_type = std::optional<std::string>;
};
struct TextList {
  std::string_view key;
  using value_type = std::vector<std::string>;
};
struct OptionalTextList {
  std::string_view key;
  using value_type = std::optional<std::vector<std::string>>;
};
struct Boolean {
  std::string_view key;
  using value_type = bool;
};
struct I64 {
  std::string_view key;
  using value_type = std::int64_t;
};
struct OptionalI64 {
  std::string_view key;
  using value_type = std::optional<std::int64_t>;
};
struct U64 {
  std::string_view key;
  using value_type = std::uint64_t;
};
struct F64 {
  std::string_view key;
  using value_type = double;
};

std::expected<std::string, IpcError> decode(const ArgSource& args, const Text& kind);
std::expected<std::string, IpcError> decode(const ArgSource& args, const Path& kind);
std::expected<std::optional<std::string>, IpcError> decode(const ArgSource& args, const OptionalText& kind);
std::expected<std::vector<std::string>, IpcError> decode(const ArgSource& args, const TextList& kind);
std::expected<std::optional<std::vector<std::string>>, IpcError> decode(const ArgSource& args,
                                                                        const OptionalTextList& kind);
std::expected<bool, IpcError> decode(const ArgSource& args, const Boolean& kind);
std::expected<std::int64_t, IpcError> decode(const ArgSource& args, const I64& kind);
std::expected<std::optional<std::int64_t>, IpcError> decode(const ArgSource& args, const OptionalI64& kind);
std::expected<std::uint64_t, IpcError> decode(const ArgSource& args, const U64& kind);
std::expected<double, IpcError> decode(const ArgSource& args, const F64& kind);

}  // namespace quorvel::ipc
