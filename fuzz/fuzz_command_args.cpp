// libFuzzer target: any bytes as the body of a command call, read with every argument kind. Each
// read either gives a value or an error that can be sent to the page, and kinds that accept the
// same JSON value agree on it; none converts a value of another kind.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ipc/args.hpp"

namespace {

using namespace quorvel::ipc;

void require(bool condition) {
  if (!condition) std::abort();
}

// The page gets the message inside a JSON reply; dump() throws on text that is not UTF-8.
template <class T>
void check_sendable(const std::expected<T, IpcError>& result) {
  if (!result) require(!nlohmann::json(result.error().message()).dump().empty());
}

void check_key(const ArgSource& args, std::string_view key) {
  auto text = decode(args, Text{key});
  auto path = decode(args, Path{key});
  auto optional_text = decode(args, OptionalText{key});
  auto list = decode(args, TextList{key});
  auto optional_list = decode(args, OptionalTextList{key});
  auto boolean = decode(args, Boolean{key});
  auto i64 = decode(args, I64{key});
  auto u64 = decode(args, U64{key});
  auto f64 = decode(args, F64{key});
  check_sendable(text);
  check_sendable(path);
  check_sendable(optional_text);
  check_sendable(list);
  check_sendable(optional_list);
  check_sendable(boolean);
  check_sendable(i64);
  check_sendable(u64);
  check_sendable(f64);

  if (args.payload.form == Payload::Form::Bytes) {
    require(!text && !path && !optional_text && !list && !optional_list && !boolean && !i64 && !u64 && !f64);
    return;
  }
  if (!args.payload.value.is_object()) {
    require(!text && !path && !list && !boolean && !i64 && !u64 && !f64);
    require(optional_text && !*optional_text && optional_list && !*optional_list);
    return;
  }
  if (text) require(optional_text && *optional_text == *text);
  // A path is the text itself, refused only for a NUL in it.
  if (path) require(text && *path == *text && path->find('\0') == std::string::npos);
  if (text && text->find('\0') == std::string::npos) require(path.has_value());
  if (optional_text && *optional_text) require(text && *text == **optional_text);
  if (list) require(optional_list && *optional_list == *list);
  if (optional_list && *optional_list) require(list && *list == **optional_list);
  if (i64) {
    require(f64.has_value());
    require((*i64 >= 0) == u64.has_value());
    if (u64) require(static_cast<std::uint64_t>(*i64) == *u64);
  }
  if (u64) {
    require(f64.has_value());
    require((*u64 <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) == i64.has_value());
  }
  int kinds = int(text.has_value()) + int(list.has_value()) + int(boolean.has_value()) + int(f64.has_value());
  require(kinds <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Payload payload = Payload::from_body({reinterpret_cast<const char*>(data), size});
  ArgSource args{"fuzz_every_kind", payload};
  for (std::string_view key : {"id", "n", ""}) check_key(args, key);
  return 0;
}
