#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

// The export manifest as the import reads it back.
namespace quorvel::exchange {

struct ManifestEntry {
  std::int64_t vault_updated_at = 0;     // V
  std::int64_t file_mtime = 0;           // F
  std::optional<std::string> file_path;  // where the export wrote the note's file
};
using Manifest = std::unordered_map<std::string, ManifestEntry>;

// The manifest in the exchange folder open at `target`. Missing, unreadable or malformed: an
// empty table, so every file counts as changed. A value that is no integer of the signed 64-bit
// range counts as 0.
Manifest read_manifest(int target);

}  // namespace quorvel::exchange
