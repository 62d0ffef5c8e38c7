#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/cmd_error.hpp"
#include "exchange/merge.hpp"
#include "exchange/records.hpp"
#include "vault/app_state.hpp"
#include "vault/session.hpp"

namespace quorvel::exchange {

// A file the import itself wrote into the exchange folder (a note file rewritten after a merge,
// a baseline copy, a conflict copy), with the modification time it had when written. A folder
// watch that re-imports on change hands in an ImportTrace and ignores change notices for these
// paths while their time is still this one, so that the import's own writes do not set off the
// next import.
struct ImportWrite {
  std::filesystem::path path;
  std::int64_t mtime_ns = 0;
};
// The writes of a clean merge, in the order they are made.
enum class MergeWrite : std::uint8_t { Vault, File, Baseline };

struct ImportTrace {
  std::vector<ImportWrite> writes;
  // When set, called after each write of a clean merge; false stops the import right there, as a
  // kill would, and it fails with "import stopped". Tests use it to prove that a stop between
  // any two writes leaves a folder from which the next import keeps both sides' edits.
  std::function<bool(MergeWrite)> continue_after;
};

// Brings an exchange folder back into the open vault. Every Markdown file whose path holds no
// hidden name is read (one that cannot be, or is not UTF-8, is named in `unreadable_files`); by
// the export manifest, the file's and the vault's modification times it is skipped as unchanged,
// skipped because the vault is newer, taken over whole, merged three-way with `git merge-file`
// against its baseline copy, or made a new note (decide_file). The times only ever skip a file
// that holds its baseline copy; a file that holds what the vault holds counts as unchanged and
// nothing is written. The note's folder follows the file's
// directory (missing folders are made). A file at another path than the one the manifest names
// for its note (left there by an earlier export) is never taken over whole: after the rest of the
// folder, it merges with the vault's text on no common base, so every difference is kept from
// both sides, and the note keeps its title, tags and folder. A merge that ends in conflicts
// leaves markers in the file; a merge that fails leaves a "<name>.conflict.md" copy beside it;
// neither stops the import. Either is remembered beside the baseline copy: while the file holds
// what was written it is named as a conflict again and nothing changes; once the user changed
// it, it is the settlement and merges against the vault's text of the time. A second file naming
// a note already written from another file in the same import gets its differences from the
// vault between markers, never overwriting the first. Rewritten files keep their front matter and line endings as they
// were. A file without an id that becomes a note gets the new id written into its front matter
// (and a baseline copy), so that the next import finds the note instead of making it again; a
// file that cannot take it (a block that is never closed among the lines read, say) is left as
// it was and named in `files_without_id`. Temporary files that a kill left in the folder are
// removed. Each note's writes are one transaction. Links in the folder are never followed.
// Takes the vault lock itself for its whole run, git runs included; the caller must not hold it.
CmdResult<ImportSummary> import_vault_from_dir(vault::AppState& state, const std::string& target_dir,
                                               ImportTrace* trace = nullptr);

// The import's merge step: the note's stored body ("vault (your edits)") and the file's body
// ("agent (Claude)") against the baseline copy ("baseline (at export)") in `baseline_folder`,
// with git started through `env`.
// An id that cannot name a file fails as if its baseline were missing, before anything is read.
CmdResult<Merged> try_git_merge(Env& env, int baseline_folder, const std::string& id, std::string_view vault_body,
                                std::string_view file_body);

}  // namespace quorvel::exchange
