#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvel::recovery {

inline constexpr std::size_t kWordCount = 2048;

// The BIP39 English word list in its published (alphabetical) order.
extern const std::array<std::string_view, kWordCount> kEnglishWords;

}  // namespace quorvel::recovery
