#pragma once

#include <string_view>

// Fixed names inside an exchange folder.
namespace quorvel::exchange {

inline constexpr std::string_view kManifestName = ".quorvel-export-manifest.json";
inline constexpr std::string_view kBaselineFolder = ".quorvel-baseline";
inline constexpr std::string_view kNoteExtension = ".md";

}  // namespace quorvel::exchange
