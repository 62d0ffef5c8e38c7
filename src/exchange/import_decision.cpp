#include "exchange/import_decision.hpp"

namespace quorvel::exchange {

FileOutcome decide_file(const FileFacts& facts) {
  if (facts.conflict_written) {
    return facts.text == *facts.conflict_written ? FileOutcome::StillInConflict : FileOutcome::Settle;
  }
  const bool in_vault = facts.vault_updated_at.has_value();
  const std::int64_t updated_at = facts.vault_updated_at.value_or(0);
  const bool untouched_since_export =
      facts.exported && facts.exported->file_mtime != 0 && facts.mtime <= facts.exported->file_mtime;
  // The baseline copy is the text of the manifest's file: an older file at another path is told by
  // its time alone, and merges on no common base when it changed.
  if (!facts.at_manifest_path) {
    if (!in_vault) return FileOutcome::TakeFile;
    return untouched_since_export ? FileOutcome::Unchanged : FileOutcome::MergeWithoutBase;
  }
  if (facts.note_written_by_another_file) return FileOutcome::SecondFile;
  const bool edited = facts.baseline && facts.body != *facts.baseline;
  if (untouched_since_export && in_vault) return edited ? FileOutcome::Merge : FileOutcome::Unchanged;
  const bool vault_unchanged_since_export =
      facts.exported && facts.exported->vault_updated_at != 0 && updated_at <= facts.exported->vault_updated_at;
  if (vault_unchanged_since_export) {
    if (in_vault && facts.mtime <= updated_at) return edited ? FileOutcome::Merge : FileOutcome::VaultNewer;
    return FileOutcome::TakeFile;
  }
  return in_vault ? FileOutcome::Merge : FileOutcome::TakeFile;
}

}  // namespace quorvel::exchange
