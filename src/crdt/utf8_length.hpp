#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::crdt {

// The UTF-16 length of `text` when it is well-formed UTF-8 (no overlong forms, surrogate code
// points, values above U+10FFFF or cut-off sequences), or nothing when it is not. Checks whole
// blocks at once, so that text can be kept as the UTF-8 it came in without converting it to learn
// its length.
std::optional<std::uint64_t> utf16_length_strict(std::string_view text);

// Where the `units` UTF-16 units of well-formed UTF-8 `text` that start at byte `at` end, or
// nothing when they end inside a surrogate pair. The text must hold that many units from `at`.
std::optional<std::size_t> utf8_units_end(std::string_view text, std::size_t at,
                                          std::uint64_t units);

}  // namespace quorvel::crdt
