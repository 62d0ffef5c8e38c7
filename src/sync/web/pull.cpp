#include "sync/web/pull.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_set>

#include "common/parallel.hpp"
#include "notes/folder_writer.hpp"
#include "store/folders.hpp"
#include "sync/web/exchange.hpp"
#include "sync/web/keys.hpp"
#include "sync/web/local_listing.hpp"
#include "sync/web/pull_memo.hpp"
#include "sync/web/reconcile.hpp"
#include "sync/web/records.hpp"
#include "sync/web/seal.hpp"
#include "sync/web/session.hpp"
#include "vault/module_errors.hpp"
#include "vault/session.hpp"

namespace quorvel::sync {
namespace {

CmdResult<void> write_folders(vault::VaultSession& session, const std::vector<PulledFolder>& folders,
                              std::int64_t now) {
  for (const auto& folder : folders) {
    if (auto written = notes::write_pulled_folder(session, folder.id, folder.name, folder.parent_id, now); !written) {
      return written;
    }
  }
  return {};
}

// A failed read is no vault without folders: the pulled notes would lose theirs.
CmdResult<std::unordered_set<std::string>> local_folder_ids(vault::VaultSession& session) {
  auto ids = store::list_folder_ids(session.db);
  if (!ids) return std::unexpected(ids.error());
  return std::unordered_set<std::string>(ids->begin(), ids->end());
}

// What the note records add to the summary besides the notes themselves.
struct NoteCounts {
  std::int64_t skipped = 0;
  std::int64_t decrypt_errors = 0;
};

// Opens every live note record on a few threads, counting those skipped or that did not open;
// the notes keep the order of the records.
std::vector<PulledNote> open_notes(ByteView sym, std::vector<EncryptedNote>& records, NoteCounts& counts) {
  std::vector<std::optional<PulledNote>> opened(records.size());
  for_each_index(records.size(), kNotesPerBlock, [&](std::size_t i) {
    EncryptedNote& remote = records[i];
    if (remote.deleted_at) return;
    auto plain = decrypt_note(sym, remote);
    if (!plain) return;
    opened[i] = PulledNote{std::move(remote.id), std::move(plain->title), std::move(plain->content),
                           plain->tags.value_or(std::vector<std::string>{}), std::move(plain->project),
                           std::move(plain->proof_hash), std::move(plain->proof_tx), std::move(remote.folder_id),
                           remote.created_at, remote.updated_at};
  });
  std::vector<PulledNote> notes;
  notes.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].deleted_at) {
      ++counts.skipped;
    } else if (!opened[i]) {
      ++counts.decrypt_errors;
    } else {
      notes.push_back(std::move(*opened[i]));
    }
  }
  return notes;
}

// The live remote folders, parents first.
std::vector<PulledFolder> open_folders(ByteView sym, const std::vector<EncryptedFolder>& records,
                                       WebPullSummary& summary) {
  std::vector<PulledFolder> folders;
  for (const auto& folder : records) {
    if (folder.deleted_at) {
      ++summary.skipped;
      continue;
    }
    auto name = decrypt_folder_name(sym, folder);
    if (!name) {
      ++summary.decrypt_errors;
      continue;
    }
    folders.push_back(PulledFolder{folder.id, std::move(*name), folder.parent_id});
  }
  folders = order_parents_first(std::move(folders));
  summary.imported_folders = static_cast<std::int64_t>(folders.size());
  return folders;
}

// Whether the notes found at rest by an earlier pull may stand for this one's: the same note
// records, and no remote folder that would add a local folder id a note could now link to.
bool may_stay_at_rest(const std::optional<PulledNotesAtRest>& at_rest, const WebDigest& records,
                      const std::vector<PulledFolder>& folders) {
  if (!at_rest || at_rest->records != records) return false;
  return std::ranges::all_of(folders, [&](const PulledFolder& f) { return at_rest->folder_ids.contains(f.id); });
}

// What the first hold of the vault lock reads: the seed, and whether the notes were at rest.
struct PullStart {
  FirstHold hold;
  std::uint64_t opening = 0;
  std::optional<PulledNotesAtRest> at_rest;
};

CmdResult<PullStart> read_first_hold(vault::AppState& state, const std::optional<std::string>& only_vault) {
  return state.with_session([&](vault::VaultSession* session) -> CmdResult<PullStart> {
    if (session == nullptr) return std::unexpected(CmdError::locked());
    if (only_vault) {
      if (auto same = check_same_vault(session, *only_vault); !same) return std::unexpected(same.error());
    }
    auto seed = open_identity_seed(*session);
    if (!seed) return std::unexpected(seed.error());
    return PullStart{FirstHold{std::move(*seed), session->vault_id}, session->opening, notes_at_rest(*session)};
  });
}

// The remote vault as the pull reads it without the lock. Its note records are opened only when
// the notes may not be at rest; otherwise the second hold opens them if it must.
struct RemoteVault {
  WebDigest valid_reply{};
  VaultBlob blob;
  std::vector<PulledFolder> folders;
  WebDigest records{};
  bool hope_at_rest = false;
  std::vector<PulledNote> notes;
  NoteCounts counts;
};

CmdResult<RemoteVault> fetch_remote(const HttpClient& client, const std::string& base_url, const DerivedKeys& keys,
                                    const std::optional<PulledNotesAtRest>& at_rest, WebPullSummary& summary) {
  auto reply = fetch_pull_reply(client, base_url, keys);
  if (!reply) return std::unexpected(reply.error());
  RemoteVault remote;
  // Taken before the reply is read, which happens over its own bytes.
  remote.valid_reply = digest_pull_reply(*reply);
  auto vault_text = vault_text_of(std::move(*reply));
  if (!vault_text) return std::unexpected(vault_text.error());
  if (!*vault_text) return std::unexpected(CmdError::message("No vault found for this wallet on the web server."));
  auto blob = read_vault_blob(**vault_text);
  if (!blob) return std::unexpected(CmdError(WebSyncError::json(blob.error())));
  vault_text->reset();
  remote.blob = std::move(*blob);
  const ByteView sym(keys.sym_key.data(), keys.sym_key.size());
  remote.folders = open_folders(sym, remote.blob.folders, summary);
  remote.records = digest_note_records(remote.blob.notes);
  remote.hope_at_rest = may_stay_at_rest(at_rest, remote.records, remote.folders);
  if (!remote.hope_at_rest) remote.notes = open_notes(sym, remote.blob.notes, remote.counts);
  return remote;
}

// Everything the pull writes, under the second hold of the vault lock: the folders, then the notes
// unless they are still at rest, and the memo the next pull and push start from.
CmdResult<void> write_pulled(vault::VaultSession& session, ByteView sym, RemoteVault& remote,
                             std::optional<Listing>& early, std::int64_t now, WebPullSummary& summary) {
  WebSyncMemo& memo = web_sync_memo(session);
  memo.valid_reply = remote.valid_reply;
  const auto still_at_rest = remote.hope_at_rest ? notes_at_rest(session) : std::nullopt;
  // A pull that writes no note writes only folders, which every push lists afresh anyway.
  auto push_listing = push_listing_at_rest(session);
  memo.notes.reset();
  memo.push_listing.reset();
  const auto keep_push_listing = [&](const store::Db::ChangeMark& mark) {
    if (!push_listing) return;
    push_listing->mark = mark;
    memo.push_listing = std::move(push_listing);
  };

  if (auto done = write_folders(session, remote.folders, now); !done) return done;
  const auto read_ids = local_folder_ids(session);
  if (!read_ids) return std::unexpected(read_ids.error());
  const auto& folder_ids = *read_ids;

  if (still_at_rest && still_at_rest->records == remote.records && still_at_rest->folder_ids == folder_ids) {
    auto mark = session.db.change_mark();
    if (!mark) return std::unexpected(mark.error());
    summary.skipped += still_at_rest->skipped;
    summary.decrypt_errors += still_at_rest->decrypt_errors;
    summary.skipped_unchanged = still_at_rest->skipped_unchanged;
    memo.notes = *still_at_rest;
    memo.notes->mark = *mark;
    keep_push_listing(*mark);
    return {};
  }
  // Written to during the wait: the records are opened now, under the lock.
  if (remote.hope_at_rest) {
    remote.notes = open_notes(sym, remote.blob.notes, remote.counts);
  }
  summary.skipped += remote.counts.skipped;
  summary.decrypt_errors += remote.counts.decrypt_errors;

  LocalNotes reread;
  const LocalNotes* listing = early && still_current(session, *early) ? &early->notes : nullptr;
  if (listing == nullptr) {
    auto read = read_local_notes(session);
    if (!read) return std::unexpected(read.error());
    reread = std::move(*read);
    listing = &reread;
  }
  if (auto done = reconcile_notes(session, remote.notes, *listing, folder_ids, now, summary); !done) return done;
  if (summary.imported_notes == 0) {
    if (auto mark = session.db.change_mark()) {
      memo.notes = PulledNotesAtRest{remote.records, *mark, folder_ids, remote.counts.skipped,
                                     remote.counts.decrypt_errors, summary.skipped_unchanged};
      keep_push_listing(*mark);
    }
  }
  return {};
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const WebPullSummary& s) {
  out = nlohmann::ordered_json{{"imported_notes", s.imported_notes},       {"imported_folders", s.imported_folders},
                               {"skipped", s.skipped},                     {"skipped_unchanged", s.skipped_unchanged},
                               {"decrypt_errors", s.decrypt_errors},       {"auto_merged", s.auto_merged},
                               {"conflicts", s.conflicts},                 {"conflict_titles", s.conflict_titles},
                               {"wallet_address", s.wallet_address},       {"base_url", s.base_url}};
}

std::vector<PulledFolder> order_parents_first(std::vector<PulledFolder> folders) {
  std::unordered_set<std::string> remote_ids;
  for (const auto& f : folders) remote_ids.insert(f.id);
  std::unordered_set<std::string> placed;
  std::vector<PulledFolder> order;
  std::vector<PulledFolder> pending = std::move(folders);
  while (!pending.empty()) {
    std::vector<PulledFolder> next;
    const std::size_t before = order.size();
    for (auto& folder : pending) {
      if (!folder.parent_id || !remote_ids.contains(*folder.parent_id) || placed.contains(*folder.parent_id)) {
        placed.insert(folder.id);
        order.push_back(std::move(folder));
      } else {
        next.push_back(std::move(folder));
      }
    }
    pending = std::move(next);
    if (order.size() == before) break;
  }
  for (auto& folder : pending) {
    folder.parent_id.reset();
    order.push_back(std::move(folder));
  }
  return order;
}

CmdResult<WebPullSummary> web_pull_vault(vault::AppState& state, const HttpClient& client,
                                         const std::string& base_url, const std::optional<std::string>& only_vault) {
  auto first = read_first_hold(state, only_vault);
  if (!first) return std::unexpected(first.error());

  // The local listing (pages read and decrypted one by one, documents opened) is read in a hold
  // of its own while the vault text is fetched and opened without the lock; the second hold takes
  // it when nothing was written in between, and reads it afresh otherwise. A vault at rest since
  // the last pull most likely needs no listing at all.
  std::optional<Listing> early;
  std::atomic<bool> abandoned{false};
  std::jthread lister;
  if (!first->at_rest) {
    lister = std::jthread([&] { early = read_listing_ahead(state, first->opening, abandoned); });
  }
  struct Abandon {
    std::atomic<bool>& flag;
    ~Abandon() { flag = true; }
  } abandon_on_return{abandoned};

  auto keys = derive_keys_from_solana_seed(ByteView(first->hold.seed.data(), first->hold.seed.size()));
  first->hold.seed.clear();
  if (!keys) return std::unexpected(keys.error());
  WebPullSummary summary;
  summary.wallet_address = keys->wallet_address;
  summary.base_url = base_url;
  auto remote = fetch_remote(client, base_url, *keys, first->at_rest, summary);
  if (!remote) return std::unexpected(remote.error());
  if (lister.joinable()) lister.join();

  auto written = state.with_session([&](vault::VaultSession* session) -> CmdResult<void> {
    if (auto same = check_same_vault(session, first->hold.vault_id); !same) return same;
    return write_pulled(*session, ByteView(keys->sym_key.data(), keys->sym_key.size()), *remote, early,
                        client.env.now_ms(), summary);
  });
  if (!written) return std::unexpected(written.error());
  return summary;
}

}  // namespace quorvel::sync
