#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What the import does with one note file that names its note, decided from what was read and
// nothing else, so that every case can be shown without a folder or a vault.
namespace quorvel::exchange {

struct ExportTimes {
  std::int64_t vault_updated_at = 0;  // the note's update time at the export, 0 when unknown
  std::int64_t file_mtime = 0;        // the file's modification time at the export, 0 when unknown
};

struct FileFacts {
  std::string_view text;  // the whole file
  std::string_view body;  // the file's body, without front matter
  std::int64_t mtime = 0;
  std::optional<std::string_view> baseline = std::nullopt;  // the note's baseline copy, when it could be read
  std::optional<ExportTimes> exported = std::nullopt;       // the manifest's entry for the note
  // False for a file at another path than the one the manifest names for its note.
  bool at_manifest_path = true;
  std::optional<std::int64_t> vault_updated_at = std::nullopt;  // none when the vault has no such note
  // What the import last wrote into this very file for a conflict, while that is unsettled.
  std::optional<std::string_view> conflict_written = std::nullopt;
  // Another file of this import already wrote the note.
  bool note_written_by_another_file = false;
};

enum class FileOutcome : std::uint8_t {
  Unchanged,         // nothing to bring in
  VaultNewer,        // the vault's copy is at least as new, and the file holds no edit
  TakeFile,          // the file's text becomes the note's
  Merge,             // three ways, against the baseline copy
  MergeWithoutBase,  // a file left by an earlier export: every difference kept from both sides
  StillInConflict,   // the file holds the conflict the import wrote into it: left alone
  Settle,            // the user changed a conflict the import wrote: that text is the settlement
  SecondFile,        // the note was already written from another file: a conflict, never an overwrite
};

// The times are the quick path: a file that holds its baseline copy is decided by them alone,
// but one whose body differs from its baseline copy is an edit whatever they say, and is taken
// or merged.
FileOutcome decide_file(const FileFacts& facts);

}  // namespace quorvel::exchange
