#include "sync/web/reconcile.hpp"

#include <utility>

#include "common/parallel.hpp"
#include "store/notes.hpp"
#include "store/tags_text.hpp"
#include "sync/web/merge.hpp"
#include "sync/web/meta.hpp"
#include "sync/web/note_write.hpp"
#include "vault/module_errors.hpp"

namespace quorvel::sync {
namespace {

std::optional<std::string> linked_folder(const PulledNote& remote, const std::unordered_set<std::string>& folder_ids) {
  if (remote.folder_id && folder_ids.contains(*remote.folder_id)) return remote.folder_id;
  return std::nullopt;
}

// Any difference counts as a local change: a local clock behind the service's would make a fresh
// edit look older than the last pull.
bool changed_locally(const LocalNote& local) {
  return local.original_updated_at && local.updated_at != *local.original_updated_at;
}

// Whether the pull has nothing to write: the local copy holds the remote note as it is, or the
// remote note is as the last pull that wrote it found it and only the local copy changed since (a
// rename, retag, move or edit that the next push sends up). Writing the remote copy then would
// undo the local change.
bool already_pulled(const PulledNote& remote, const LocalNote& local,
                    const std::unordered_set<std::string>& folder_ids) {
  if (local.original_updated_at != remote.updated_at) return false;
  if (changed_locally(local)) return true;
  if (local.stored.title != remote.title || local.stored.folder_id != linked_folder(remote, folder_ids) ||
      local.stored.tags != store::join_pulled_tags(remote.tags)) {
    return false;
  }
  return local.body && *local.body == remote.content;
}

// One remote note against its local copy, under the vault lock, once it is known not to be there
// already: a new note is added, a note changed only on the web takes the remote copy, and a note
// changed on both sides takes the three-way merge of the bodies (a conflict keeps both texts).
CmdResult<void> reconcile(vault::VaultSession& session, const PulledNote& remote, std::optional<LocalNote> local,
                          const std::unordered_set<std::string>& folder_ids, std::int64_t now,
                          WebPullSummary& summary) {
  SyncedNote note{remote.id, remote.title, linked_folder(remote, folder_ids), store::join_pulled_tags(remote.tags), remote.content,
                  remote.updated_at, std::nullopt, std::nullopt};

  if (local) {
    note.stored = std::move(local->stored);
    if (changed_locally(*local)) {
      const auto& local_body = local->body;
      if (local_body && *local_body != remote.content) {
        // A bookkeeping that does not read is no missing baseline: merged against the local body
        // as base, the remote text would replace the local edits.
        auto stored_meta = store::get_note_web_meta(session.db, remote.id);
        if (!stored_meta) return std::unexpected(stored_meta.error());
        const WebMeta meta = read_web_meta(*stored_meta);
        const std::string& base = meta.baseline_body ? *meta.baseline_body : *local_body;
        auto merged = merge_web_bodies(session.env, base, *local_body, remote.content);
        note.body = std::move(merged.text);
        if (merged.has_conflicts) {
          ++summary.conflicts;
          summary.conflict_titles.push_back(remote.title);
        } else {
          ++summary.auto_merged;
        }
        note.time = (!merged.has_conflicts && note.body == remote.content) ? remote.updated_at : now;
      }
    }
  }

  note.bookkeeping = WebBookkeeping{write_web_meta(remote.content, remote.project, remote.proof_hash, remote.proof_tx),
                                    remote.created_at, remote.updated_at, remote.proof_tx};
  if (auto written = write_synced_note(session, note); !written) return std::unexpected(written.error());
  ++summary.imported_notes;
  return {};
}

// What is known of a remote note before the notes are written one by one.
enum class Ahead : std::uint8_t {
  Repeated,       // a later copy of an id: checked against what the first copy wrote
  Differs,        // a first copy that is new or not as stored
  AlreadyPulled,  // a first copy that the vault holds as it is
};

// Checks the first copy of every id against the listing on a few threads.
std::vector<Ahead> check_first_copies(const std::vector<PulledNote>& notes, const LocalNotes& listing,
                                      const std::unordered_set<std::string>& folder_ids) {
  std::vector<Ahead> ahead(notes.size(), Ahead::Differs);
  std::vector<std::pair<std::size_t, const LocalNote*>> stored;
  std::unordered_set<std::string_view> firsts;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!firsts.insert(notes[i].id).second) {
      ahead[i] = Ahead::Repeated;
      continue;
    }
    auto it = listing.find(notes[i].id);
    if (it != listing.end() && it->second) stored.emplace_back(i, &*it->second);
  }
  for_each_index(stored.size(), kNotesPerBlock, [&](std::size_t k) {
    const auto [i, local] = stored[k];
    if (already_pulled(notes[i], *local, folder_ids)) ahead[i] = Ahead::AlreadyPulled;
  });
  return ahead;
}

}  // namespace

CmdResult<void> reconcile_notes(vault::VaultSession& session, const std::vector<PulledNote>& notes,
                                const LocalNotes& listing, const std::unordered_set<std::string>& folder_ids,
                                std::int64_t now, WebPullSummary& summary) {
  const std::vector<Ahead> ahead = check_first_copies(notes, listing, folder_ids);
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const PulledNote& note = notes[i];
    if (ahead[i] == Ahead::AlreadyPulled) {
      seen.insert(note.id);
      ++summary.skipped_unchanged;
      continue;
    }
    auto local = take_local_note(session, listing, seen, note.id);
    if (!local) return std::unexpected(local.error());
    // A repeated record meets what its first copy wrote, so only first copies were checked ahead.
    if (ahead[i] == Ahead::Repeated && *local && already_pulled(note, **local, folder_ids)) {
      ++summary.skipped_unchanged;
      continue;
    }
    if (auto done = reconcile(session, note, std::move(*local), folder_ids, now, summary); !done) return done;
  }
  return {};
}

}  // namespace quorvel::sync
