#include "sync/web/push.hpp"

#include <unordered_map>
#include <unordered_set>

#include "notes/note_store.hpp"
#include "store/note_times.hpp"
#include "store/notes.hpp"
#include "store/tags_text.hpp"
#include "store/web_rows.hpp"
#include "sync/web/exchange.hpp"
#include "sync/web/keys.hpp"
#include "sync/web/merge.hpp"
#include "sync/web/meta.hpp"
#include "sync/web/note_write.hpp"
#include "sync/web/pull_memo.hpp"
#include "sync/web/records.hpp"
#include "sync/web/seal.hpp"
#include "sync/web/session.hpp"
#include "vault/module_errors.hpp"
#include "vault/session.hpp"

namespace quorvel::sync {
namespace {

struct LocalNote {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::vector<std::string> tags;
  std::string body;
  std::int64_t rev = 0;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  WebMeta meta;
};

struct VaultRead {
  FirstHold hold;
  std::vector<store::WebFolderRow> folders;
  std::vector<LocalNote> notes;          // the notes to send, opened
  std::int64_t in_step = 0;              // notes the last pull left as they are, neither opened nor sent
  std::int64_t unreadable = 0;           // folder and note rows whose columns do not read, not sent
  std::optional<WebDigest> known_reply;  // the last pull reply whose vault text read as a whole
};

// A note that the last pull wrote and nobody changed since goes nowhere, so its document is not
// opened: a push at rest then costs next to nothing however large the vault.
bool in_step(const store::WebNoteRow& row) {
  return row.original_updated_at && *row.original_updated_at == row.updated_at;
}

// The rows of the notes to send, and how many notes are in step. When nothing but folders was
// written since the last push listed the notes, only the rows it sent are read again; otherwise
// the whole listing is read, leaving out (and counting) rows whose columns cannot be read.
CmdResult<std::vector<store::WebNoteRow>> rows_to_send(vault::VaultSession& session, std::int64_t& in_step_count,
                                                       std::int64_t& unreadable) {
  if (auto at_rest = push_listing_at_rest(session)) {
    std::vector<store::WebNoteRow> rows;
    for (const auto& id : at_rest->not_in_step) {
      auto row = store::load_note_for_web(session.db, id);
      if (!row || !*row) break;
      rows.push_back(std::move(**row));
    }
    if (rows.size() == at_rest->not_in_step.size()) {
      in_step_count = at_rest->in_step;
      return rows;
    }
  }
  // Read before the listing, so that a commit made meanwhile by another connection tells.
  auto mark = session.db.change_mark();
  auto listed = store::list_readable_notes_for_web(session.db);
  if (!listed) return std::unexpected(listed.error());
  unreadable += listed->unreadable;
  PushListingAtRest found;
  std::vector<store::WebNoteRow> rows;
  for (auto& row : listed->rows) {
    if (in_step(row)) {
      ++found.in_step;
      continue;
    }
    found.not_in_step.push_back(row.id);
    rows.push_back(std::move(row));
  }
  in_step_count = found.in_step;
  auto& kept = web_sync_memo(session).push_listing;
  kept.reset();
  // A listing that passed rows over is read again next time, so the count is never lost.
  if (mark && listed->unreadable == 0) {
    found.mark = *mark;
    kept = std::move(found);
  }
  return rows;
}

CmdResult<VaultRead> read_vault(vault::VaultSession& session) {
  auto seed = open_identity_seed(session);
  if (!seed) return std::unexpected(seed.error());
  auto folders = store::list_readable_folders_for_web(session.db);
  if (!folders) return std::unexpected(folders.error());
  VaultRead read{FirstHold{std::move(*seed), session.vault_id}, std::move(folders->rows), {}, 0,
                 folders->unreadable, web_sync_memo(session).valid_reply};
  auto rows = rows_to_send(session, read.in_step, read.unreadable);
  if (!rows) return std::unexpected(rows.error());
  for (auto& r : *rows) {
    auto opened = notes::open_document(session, r.id, r.rev, r.doc_snapshot);
    if (!opened) return std::unexpected(notes::naming_note(opened.error(), r.title, r.id));
    read.notes.push_back(LocalNote{std::move(r.id), std::move(r.title), std::move(r.folder_id),
                                   store::parse_tags(r.tags), std::move(opened->body), r.rev, r.created_at, r.updated_at,
                                   read_web_meta(r.web_meta)});
  }
  return read;
}

// The remote bodies the merges can ask for: of each wanted id the last live copy that opens, and
// whether any live copy opens at all (with none, nothing is merged).
struct RemoteBodies {
  bool any = false;
  std::unordered_map<std::string, std::string> bodies;
};

RemoteBodies open_remote_bodies(ByteView sym, const VaultBlob& blob, const std::unordered_set<std::string>& wanted) {
  RemoteBodies remote;
  for (auto it = blob.notes.rbegin(); it != blob.notes.rend(); ++it) {
    if (it->deleted_at || !wanted.contains(it->id) || remote.bodies.contains(it->id)) continue;
    if (auto plain = decrypt_note(sym, *it)) remote.bodies.emplace(it->id, std::move(plain->content));
  }
  remote.any = !remote.bodies.empty();
  for (const auto& note : blob.notes) {
    if (remote.any) break;
    remote.any = !note.deleted_at && decrypt_note(sym, note).has_value();
  }
  return remote;
}

// The pre-pull's vault text as the merges need it. A reply the same as one whose vault text was
// read as a whole is known to read, so when no note can merge it is not even unescaped.
CmdResult<RemoteBodies> read_remote_bodies(ByteView sym, std::string reply, const std::optional<WebDigest>& known_reply,
                                           const std::unordered_set<std::string>& wanted) {
  if (wanted.empty() && known_reply && *known_reply == digest_pull_reply(reply)) return RemoteBodies{};
  auto vault_text = vault_text_of(std::move(reply));
  if (!vault_text) return std::unexpected(vault_text.error());
  if (!*vault_text) return RemoteBodies{};
  auto blob = read_vault_blob(**vault_text);
  if (!blob) return std::unexpected(CmdError(WebSyncError::json(blob.error())));
  if (wanted.empty()) return RemoteBodies{};
  return open_remote_bodies(sym, *blob, wanted);
}

struct QueuedConflict {
  std::string id;
  std::string text;
  std::int64_t updated_at_read = 0;  // the note's updated_at when the push read it
};

CmdResult<void> store_conflicts(vault::AppState& state, const std::string& vault_id,
                                const std::vector<QueuedConflict>& queue, Env& env) {
  return state.with_session([&](vault::VaultSession* session) -> CmdResult<void> {
    if (auto same = check_same_vault(session, vault_id); !same) return same;
    for (const auto& conflict : queue) {
      auto stored = store::load_note_snapshot(session->db, conflict.id);
      if (!stored) return std::unexpected(stored.error());
      if (!*stored) continue;  // purged since the push read it
      // Typed into during the network wait: the marked text was made from an older body and
      // must not replace the newer one. The next push merges it again.
      auto updated = store::load_note_updated_at(session->db, conflict.id);
      if (!updated) return std::unexpected(updated.error());
      if (!*updated || **updated != conflict.updated_at_read) continue;
      SyncedNote note{conflict.id, (*stored)->title, (*stored)->folder_id, (*stored)->tags,
                      conflict.text, env.now_ms(), std::move(*stored), std::nullopt};
      if (auto written = write_synced_note(*session, note); !written) return written;
    }
    return {};
  });
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const WebPushSummary& s) {
  out = nlohmann::ordered_json{{"pushed_notes", s.pushed_notes},     {"pushed_folders", s.pushed_folders},
                               {"skipped_unchanged", s.skipped_unchanged}, {"auto_merged", s.auto_merged},
                               {"conflicts", s.conflicts},           {"conflict_titles", s.conflict_titles},
                               {"unreadable_rows", s.unreadable_rows},
                               {"wallet_address", s.wallet_address}, {"base_url", s.base_url}};
}

CmdResult<WebPushSummary> web_push_vault(vault::AppState& state, const HttpClient& client,
                                         const std::string& base_url, const std::optional<std::string>& only_vault) {
  auto read = state.with_session([&](vault::VaultSession* session) -> CmdResult<VaultRead> {
    if (session == nullptr) return std::unexpected(CmdError::locked());
    if (only_vault) {
      if (auto same = check_same_vault(session, *only_vault); !same) return std::unexpected(same.error());
    }
    return read_vault(*session);
  });
  if (!read) return std::unexpected(read.error());

  auto keys = derive_keys_from_solana_seed(ByteView(read->hold.seed.data(), read->hold.seed.size()));
  read->hold.seed.clear();
  if (!keys) return std::unexpected(keys.error());
  const ByteView sym(keys->sym_key.data(), keys->sym_key.size());

  std::vector<PushFolderRow> folder_rows;
  folder_rows.reserve(read->folders.size());
  for (const auto& folder : read->folders) {
    auto sealed = encrypt_blob(sym, as_bytes(folder.name));
    if (!sealed) return std::unexpected(sealed.error());
    folder_rows.push_back(PushFolderRow{folder.id, std::move(sealed->ciphertext), std::move(sealed->nonce),
                                        folder.parent_id, folder.created_at, folder.updated_at});
  }

  std::unordered_set<std::string> wanted;
  for (const auto& note : read->notes) {
    if (note.meta.baseline_body) wanted.insert(note.id);
  }
  auto reply = fetch_pull_reply(client, base_url, *keys);
  if (!reply) return std::unexpected(reply.error());
  auto remote = read_remote_bodies(sym, std::move(*reply), read->known_reply, wanted);
  if (!remote) return std::unexpected(remote.error());

  WebPushSummary summary;
  summary.wallet_address = keys->wallet_address;
  summary.base_url = base_url;
  summary.skipped_unchanged = read->in_step;
  summary.unreadable_rows = read->unreadable;
  std::vector<PushNoteRow> note_rows;
  std::vector<QueuedConflict> queue;
  for (const auto& note : read->notes) {
    const WebMeta& meta = note.meta;
    std::string text = note.body;
    if (meta.baseline_body && remote->any) {
      auto it = remote->bodies.find(note.id);
      if (it != remote->bodies.end() && it->second != *meta.baseline_body) {
        auto merged = merge_web_bodies(client.env, *meta.baseline_body, note.body, it->second);
        if (merged.has_conflicts) {
          queue.push_back(QueuedConflict{note.id, std::move(merged.text), note.updated_at});
          ++summary.conflicts;
          summary.conflict_titles.push_back(note.title);
          continue;
        }
        text = std::move(merged.text);
        ++summary.auto_merged;
      }
    }
    PushNotePlaintext plain{note.title, std::move(text), meta.proof_tx, meta.proof_hash,
                            note.tags.empty() ? std::nullopt : std::optional(note.tags), meta.project};
    auto sealed = encrypt_blob(sym, as_bytes(write_push_note_plaintext(plain)));
    if (!sealed) return std::unexpected(sealed.error());
    note_rows.push_back(PushNoteRow{note.id, std::move(sealed->ciphertext), std::move(sealed->nonce), note.folder_id,
                                    note.created_at, note.updated_at});
  }
  read->notes.clear();

  if (!queue.empty()) {
    if (auto stored = store_conflicts(state, read->hold.vault_id, queue, client.env); !stored) {
      return std::unexpected(stored.error());
    }
  }

  summary.pushed_notes = static_cast<std::int64_t>(note_rows.size());
  summary.pushed_folders = static_cast<std::int64_t>(folder_rows.size());
  const std::string blob = write_push_blob(note_rows, folder_rows);
  if (auto pushed = push_vault_blob(client, base_url, *keys, blob); !pushed) return std::unexpected(pushed.error());
  return summary;
}

}  // namespace quorvel::sync
