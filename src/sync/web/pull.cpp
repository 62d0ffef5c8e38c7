#include "sync/web/pull.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "notes/folder_writer.hpp"
#include "common/parallel.hpp"
#include "store/folders.hpp"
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

struct PulledNote {
  std::string id;
  std::string title;
  std::string content;
  std::vector<std::string> tags;
  std::optional<std::string> project;
  std::optional<std::string> proof_hash;
  std::optional<std::string> proof_tx;
  std::optional<std::string> folder_id;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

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

// A local note as reconciling reads it, its document already opened. The listing of every note
// drops the sealed state once it is opened; a note about to be written is read afresh.
struct LocalNote {
  store::NoteSnapshot stored;
  std::optional<std::int64_t> original_updated_at;
  std::int64_t updated_at = 0;
  std::optional<std::string> body;  // the stored document's text; none when it does not open
};

// Every local note, read with one statement rather than with three for each remote note. A row
// whose columns cannot be read keeps its error: such a note is never taken for a missing one.
using LocalNotes = std::unordered_map<std::string, std::expected<LocalNote, store::DbError>>;

// Work on a large vault is split into blocks of this many notes, spread over a few threads.
constexpr std::size_t kNotesPerBlock = 64;

struct ListedRow {
  std::string id;
  std::expected<LocalNote, store::DbError> note;
};
using ListedBlock = std::vector<ListedRow>;

void open_documents(vault::VaultSession& session, ListedBlock& block) {
  for (auto& row : block) {
    if (!row.note) continue;
    row.note->body = stored_body(session, row.id, row.note->stored);
    row.note->stored.doc_snapshot = Bytes();
  }
}

// Blocks of rows from the one thread that reads them to the helpers that open their documents.
class BlockQueue {
 public:
  void push(ListedBlock* block) {
    {
      std::lock_guard lock(mutex_);
      blocks_.push_back(block);
    }
    ready_.notify_one();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // The next block, or none once the queue is closed and empty.
  ListedBlock* pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !blocks_.empty() || closed_; });
    if (blocks_.empty()) return nullptr;
    ListedBlock* block = blocks_.front();
    blocks_.pop_front();
    return block;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ListedBlock*> blocks_;
  bool closed_ = false;
};

// Reads every row into blocks of kNotesPerBlock, handing each block over once it is full and the
// last one at the end. Stops early, successfully, once `abandoned` is set.
template <class HandOver>
CmdResult<void> read_rows(vault::VaultSession& session, const std::atomic<bool>* abandoned, HandOver hand_over) {
  const auto is_abandoned = [&] { return abandoned != nullptr && abandoned->load(); };
  if (is_abandoned()) return {};
  auto block = std::make_unique<ListedBlock>();
  block->reserve(kNotesPerBlock);
  auto read = store::for_each_web_pull_state(
      session.db, [&](std::string id, store::DbResult<store::WebPullState> state) {
        if (state) {
          block->push_back(ListedRow{std::move(id), LocalNote{std::move(state->stored), state->original_updated_at,
                                                              state->updated_at, std::nullopt}});
        } else {
          block->push_back(ListedRow{std::move(id), std::unexpected(std::move(state.error()))});
        }
        if (block->size() == kNotesPerBlock) {
          hand_over(std::move(block));
          block = std::make_unique<ListedBlock>();
          block->reserve(kNotesPerBlock);
        }
        return !is_abandoned();
      });
  if (!read) return std::unexpected(read.error());
  if (!is_abandoned()) hand_over(std::move(block));
  return {};
}

// The connection serves one thread at a time, so the rows are read here while a few helpers open
// the documents of the blocks already read. Once `abandoned` is set the reading stops early, and
// what it returns is only fit to be thrown away. The caller holds the vault lock.
CmdResult<LocalNotes> read_local_notes(vault::VaultSession& session, const std::atomic<bool>* abandoned = nullptr) {
  std::vector<std::unique_ptr<ListedBlock>> blocks;
  std::size_t count = 0;
  const std::size_t helpers = worker_count(std::numeric_limits<std::size_t>::max()) - 1;
  CmdResult<void> read;
  {
    BlockQueue queue;
    std::vector<std::jthread> openers;
    openers.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
      openers.emplace_back([&] {
        while (ListedBlock* block = queue.pop()) open_documents(session, *block);
      });
    }
    // Declared after the helpers, so the queue closes before they are joined however this ends.
    struct Closing {
      BlockQueue& queue;
      ~Closing() { queue.close(); }
    } closing{queue};
    read = read_rows(session, abandoned, [&](std::unique_ptr<ListedBlock> block) {
      count += block->size();
      blocks.push_back(std::move(block));
      if (helpers > 0) queue.push(blocks.back().get());
    });
  }
  if (!read) return std::unexpected(read.error());
  LocalNotes notes;
  notes.reserve(count);
  for (auto& block : blocks) {
    if (helpers == 0) open_documents(session, *block);
    for (auto& row : *block) notes.emplace(std::move(row.id), std::move(row.note));
  }
  return notes;
}

// The listing as one hold of the vault lock read it, with what tells whether it still holds.
struct Listing {
  LocalNotes notes;
  std::uint64_t opening = 0;
  store::Db::ChangeMark mark;
};

// The listing read while the vault text is on its way; none when the open vault is no longer the
// one the first hold saw, or the reading failed or was abandoned (the second hold reads afresh).
std::optional<Listing> read_listing_ahead(vault::AppState& state, std::uint64_t opening,
                                          const std::atomic<bool>& abandoned) {
  return state.with_session([&](vault::VaultSession* session) -> std::optional<Listing> {
    if (session == nullptr || session->opening != opening || abandoned) return std::nullopt;
    auto notes = read_local_notes(*session, &abandoned);
    auto mark = session->db.change_mark();
    if (!notes || !mark || abandoned) return std::nullopt;
    return Listing{std::move(*notes), opening, *mark};
  });
}

// Whether nothing was written to the vault since the listing was read: same opening, no row
// changed through its connection, no commit from another.
bool still_current(vault::VaultSession& session, const Listing& listing) {
  if (session.opening != listing.opening) return false;
  auto mark = session.db.change_mark();
  return mark && *mark == listing.mark;
}

// The same for one note, read afresh.
CmdResult<std::optional<LocalNote>> read_local_note(vault::VaultSession& session, const std::string& id) {
  auto stored = store::load_note_snapshot(session.db, id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::optional<LocalNote>{};
  auto times = store::load_note_times(session.db, id);
  if (!times) return std::unexpected(times.error());
  auto body = stored_body(session, id, **stored);
  return LocalNote{std::move(**stored), *times ? (*times)->original_updated_at : std::nullopt,
                   *times ? (*times)->updated_at : 0, std::move(body)};
}

// The local copy of a remote note about to be written, with its sealed state. The first time an id
// comes up the listing tells whether the note is there and whether its row reads; a repeated id
// meets what its first record wrote.
CmdResult<std::optional<LocalNote>> take_local_note(vault::VaultSession& session, const LocalNotes& listing,
                                                    std::unordered_set<std::string>& seen, const std::string& id) {
  if (seen.insert(id).second) {
    auto it = listing.find(id);
    if (it == listing.end()) return std::optional<LocalNote>{};
    if (!it->second) return std::unexpected(it->second.error());
  }
  return read_local_note(session, id);
}

std::optional<std::string> linked_folder(const PulledNote& remote, const std::unordered_set<std::string>& folder_ids) {
  if (remote.folder_id && folder_ids.contains(*remote.folder_id)) return remote.folder_id;
  return std::nullopt;
}

// Any difference counts as a local change: a local clock behind the service's would make a fresh
// edit look older than the last pull.
bool changed_locally(const LocalNote& local) {
  return local.original_updated_at && local.updated_at != *local.original_updated_at;
}

// Whether the local copy already holds the remote note as it is.
bool already_pulled(const PulledNote& remote, const LocalNote& local,
                    const std::unordered_set<std::string>& folder_ids) {
  if (changed_locally(local) || local.original_updated_at != remote.updated_at) return false;
  if (local.stored.title != remote.title || local.stored.folder_id != linked_folder(remote, folder_ids) ||
      local.stored.tags != store::join_pulled_tags(remote.tags)) {
    return false;
  }
  return local.body && *local.body == remote.content;
}

// One remote note against its local copy, under the vault lock, once it is known not to be there
// already.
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
        if (!merged) {
          note.body = *local_body;
        } else if (merged->has_conflicts) {
          note.body = std::move(merged->text);
          ++summary.conflicts;
          summary.conflict_titles.push_back(remote.title);
        } else {
          note.body = std::move(merged->text);
          ++summary.auto_merged;
        }
        const bool conflicted = merged && merged->has_conflicts;
        note.time = (!conflicted && note.body == remote.content) ? remote.updated_at : now;
      }
    }
  }

  note.bookkeeping = WebBookkeeping{write_web_meta(remote.content, remote.project, remote.proof_hash, remote.proof_tx),
                                    remote.created_at, remote.updated_at, remote.proof_tx};
  if (auto written = write_synced_note(session, note); !written) return std::unexpected(written.error());
  ++summary.imported_notes;
  return {};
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
  std::uint64_t opening = 0;
  std::optional<PulledNotesAtRest> at_rest;
  auto first = state.with_session([&](vault::VaultSession* session) -> CmdResult<FirstHold> {
    if (session == nullptr) return std::unexpected(CmdError::locked());
    if (only_vault) {
      if (auto same = check_same_vault(session, *only_vault); !same) return std::unexpected(same.error());
    }
    auto seed = open_identity_seed(*session);
    if (!seed) return std::unexpected(seed.error());
    opening = session->opening;
    at_rest = notes_at_rest(*session);
    return FirstHold{std::move(*seed), session->vault_id};
  });
  if (!first) return std::unexpected(first.error());

  // The local listing (pages read and decrypted one by one, documents opened) is read in a hold
  // of its own while the vault text is fetched and opened without the lock; the second hold takes
  // it when nothing was written in between, and reads it afresh otherwise. A vault at rest since
  // the last pull most likely needs no listing at all.
  std::optional<Listing> early;
  std::atomic<bool> abandoned{false};
  std::jthread lister;
  if (!at_rest) lister = std::jthread([&] { early = read_listing_ahead(state, opening, abandoned); });
  struct Abandon {
    std::atomic<bool>& flag;
    ~Abandon() { flag = true; }
  } abandon_on_return{abandoned};

  auto keys = derive_keys_from_solana_seed(ByteView(first->seed.data(), first->seed.size()));
  first->seed.clear();
  if (!keys) return std::unexpected(keys.error());
  const ByteView sym(keys->sym_key.data(), keys->sym_key.size());

  auto reply = fetch_pull_reply(client, base_url, *keys);
  if (!reply) return std::unexpected(reply.error());
  // Taken before the reply is read, which happens over its own bytes.
  const WebDigest valid_reply = digest_pull_reply(*reply);
  auto vault_text = vault_text_of(std::move(*reply));
  if (!vault_text) return std::unexpected(vault_text.error());
  if (!*vault_text) return std::unexpected(CmdError::message("No vault found for this wallet on the web server."));

  const std::int64_t now = client.env.now_ms();
  WebPullSummary summary;
  summary.wallet_address = keys->wallet_address;
  summary.base_url = base_url;

  auto blob = read_vault_blob(**vault_text);
  if (!blob) return std::unexpected(CmdError(WebSyncError::json(blob.error())));
  vault_text->reset();
  const std::vector<PulledFolder> folders = open_folders(sym, blob->folders, summary);
  const WebDigest records = digest_note_records(blob->notes);
  const bool hope_at_rest = may_stay_at_rest(at_rest, records, folders);
  std::vector<PulledNote> notes;
  NoteCounts counts;
  if (!hope_at_rest) notes = open_notes(sym, blob->notes, counts);
  if (lister.joinable()) lister.join();

  LocalNotes reread;
  auto written = state.with_session([&](vault::VaultSession* session) -> CmdResult<void> {
    if (auto same = check_same_vault(session, first->vault_id); !same) return same;
    WebSyncMemo& memo = web_sync_memo(*session);
    memo.valid_reply = valid_reply;
    const auto still_at_rest = hope_at_rest ? notes_at_rest(*session) : std::nullopt;
    // A pull that writes no note writes only folders, which every push lists afresh anyway.
    auto push_listing = push_listing_at_rest(*session);
    memo.notes.reset();
    memo.push_listing.reset();
    const auto keep_push_listing = [&](const store::Db::ChangeMark& mark) {
      if (!push_listing) return;
      push_listing->mark = mark;
      memo.push_listing = std::move(push_listing);
    };

    if (auto done = write_folders(*session, folders, now); !done) return done;
    const auto read_ids = local_folder_ids(*session);
    if (!read_ids) return std::unexpected(read_ids.error());
    const auto& folder_ids = *read_ids;

    if (still_at_rest && still_at_rest->records == records && still_at_rest->folder_ids == folder_ids) {
      auto mark = session->db.change_mark();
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
    if (hope_at_rest) notes = open_notes(sym, blob->notes, counts);
    summary.skipped += counts.skipped;
    summary.decrypt_errors += counts.decrypt_errors;

    LocalNotes* current = early && still_current(*session, *early) ? &early->notes : nullptr;
    if (current == nullptr) {
      auto listing = read_local_notes(*session);
      if (!listing) return std::unexpected(listing.error());
      reread = std::move(*listing);
      current = &reread;
    }
    const LocalNotes& listing = *current;

    const std::vector<Ahead> ahead = check_first_copies(notes, listing, folder_ids);
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      const PulledNote& note = notes[i];
      if (ahead[i] == Ahead::AlreadyPulled) {
        seen.insert(note.id);
        ++summary.skipped_unchanged;
        continue;
      }
      auto local = take_local_note(*session, listing, seen, note.id);
      if (!local) return std::unexpected(local.error());
      // A repeated record meets what its first copy wrote, so only first copies were checked ahead.
      if (ahead[i] == Ahead::Repeated && *local && already_pulled(note, **local, folder_ids)) {
        ++summary.skipped_unchanged;
        continue;
      }
      if (auto done = reconcile(*session, note, std::move(*local), folder_ids, now, summary); !done) return done;
    }
    if (summary.imported_notes == 0) {
      if (auto mark = session->db.change_mark()) {
        memo.notes = PulledNotesAtRest{records, *mark, folder_ids, counts.skipped, counts.decrypt_errors,
                                       summary.skipped_unchanged};
        keep_push_listing(*mark);
      }
    }
    return {};
  });
  if (!written) return std::unexpected(written.error());
  return summary;
}

}  // namespace quorvel::sync
