#pragma once

#include <map>
#include <string>

// The conflicts the import wrote into files of an exchange folder (markers in a note file, or a
// conflict copy beside it), kept beside the note's baseline copy, so that a later import can
// tell a conflict left as written from one the user has settled.
namespace quorvel::exchange {

struct WrittenConflict {
  std::string text;        // the whole file as the import wrote it
  std::string vault_body;  // the note's body in the vault at that time: the settlement's base
};
// By the file's path below the exchange folder, "/" between components.
using ConflictRecord = std::map<std::string, WrittenConflict>;

// The note's record in the baseline folder; empty when there is none or it cannot be read.
ConflictRecord read_conflicts(int baseline_folder, const std::string& id);

// Replaces the note's record, or removes it when empty; false when that failed.
bool write_conflicts(int baseline_folder, const std::string& id, const ConflictRecord& record);

}  // namespace quorvel::exchange
