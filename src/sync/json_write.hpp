#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::sync {

// A JSON string that escapes only what JSON requires; every other byte goes out unchanged.
void append_json_string(std::string& out, std::string_view text);
void append_json_optional(std::string& out, const std::optional<std::string>& text);

}  // namespace quorvel::sync
