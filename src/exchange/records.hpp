#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::exchange {

// Replies of the folder export and import; field names and order are part of the command
// contract.

struct ExportSummary {
  std::uint64_t written_notes = 0;
  std::uint64_t written_folders = 0;  // folder directories made, one per folder with a path
  std::string target_dir;
};

struct ImportSummary {
  std::uint64_t imported_notes = 0;       // a file won, or a merge was clean
  std::uint64_t created_notes = 0;        // files without an id
  std::uint64_t unchanged_skipped = 0;    // files not modified since the export, or holding what the vault holds
  std::uint64_t vault_newer_skipped = 0;  // the vault's copy is at least as new
  std::uint64_t conflicts = 0;            // conflict markers or a failed merge
  std::vector<std::string> conflict_files;
  // Files that became new notes but could not be given the note's id (unwritable, changed while
  // read, or front matter with no room for it or that cannot be read): the next import makes them
  // new notes again.
  std::vector<std::string> files_without_id;
  // Markdown files that could not be read, or are not UTF-8 (a file saved as Latin-1, say).
  std::vector<std::string> unreadable_files;
  std::string target_dir;
};

void to_json(nlohmann::ordered_json& out, const ExportSummary& summary);
void to_json(nlohmann::ordered_json& out, const ImportSummary& summary);

}  // namespace quorvel::exchange
