/*
 * Reads the local notes and opens their documents, for reconciling with the remote vault.
 * read_rows walks the rows on the calling thread and hands them over in blocks; read_local_notes
 * keeps the blocks, lets helper threads fill in the bodies and builds the map once the helpers are
 * joined. read_listing_ahead adds the opening and the change mark, by which still_current can tell
 * under a later hold of the lock whether the listing still applies.
 */
#include "sync/web/local_listing.hpp"

#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "common/parallel.hpp"
#include "notes/note_store.hpp"
#include "store/note_times.hpp"
#include "store/web_rows.hpp"
#include "vault/module_errors.hpp"

namespace quorvel::sync {
namespace {

// A stored document that does not open holds no local text to keep: the remote body wins over it.
std::optional<std::string> body_of(vault::VaultSession& session, std::string_view id,
                                   const store::NoteSnapshot& stored) {
  auto opened = notes::open_document(session, id, stored.rev, stored.doc_snapshot);
  if (!opened) return std::nullopt;
  return std::move(opened->body);
}

struct ListedRow {
  std::string id;
  std::expected<LocalNote, store::DbError> note;
};
using ListedBlock = std::vector<ListedRow>;

void open_documents(vault::VaultSession& session, ListedBlock& block) {
  for (auto& row : block) {
    if (!row.note) continue;
    row.note->body = body_of(session, row.id, row.note->stored);
    // Dropped only after body_of has read it, so that the sealed documents do not pile up in
    // memory; rev stays.
    row.note->stored.doc_snapshot = Bytes();
  }
}

// Blocks of rows from the one thread that reads them to the helpers that open their documents.
class BlockQueue {
 public:
  // The queue does not own the block. It must outlive the helpers, and the pushing thread must
  // leave it alone until they are joined, because a helper may be writing to it.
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
    // Every waiting helper has to wake and see the end, where push needs to wake just one.
    ready_.notify_all();
  }
  // The next block, or none once the queue is closed and empty.
  ListedBlock* pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !blocks_.empty() || closed_; });
    // Blocks still queued at closing are handed out first, so closing means that no more will
    // come, not that the rest is dropped.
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
          // The move left block null, so a new one must be in place before the next row arrives.
          block = std::make_unique<ListedBlock>();
          block->reserve(kNotesPerBlock);
        }
        return !is_abandoned();
      });
  if (!read) return std::unexpected(read.error());
  // The last block may be short or empty: 130 notes give blocks of 64, 64 and 2, while 128 give
  // 64, 64 and 0.
  if (!is_abandoned()) hand_over(std::move(block));
  return {};
}

// One note as the listing reads it, read afresh.
CmdResult<std::optional<LocalNote>> read_local_note(vault::VaultSession& session, const std::string& id) {
  auto stored = store::load_note_snapshot(session.db, id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::optional<LocalNote>{};
  auto times = store::load_note_times(session.db, id);
  if (!times) return std::unexpected(times.error());
  auto body = body_of(session, id, **stored);
  // A note without recorded times still counts as present, with no original time and 0 as its
  // update time. Unlike in the listing, the sealed document stays in stored.
  return LocalNote{std::move(**stored), *times ? (*times)->original_updated_at : std::nullopt,
                   *times ? (*times)->updated_at : 0, std::move(body)};
}

}  // namespace

CmdResult<LocalNotes> read_local_notes(vault::VaultSession& session, const std::atomic<bool>* abandoned) {
  std::vector<std::unique_ptr<ListedBlock>> blocks;
  std::size_t count = 0;
  // The calling thread reads the rows and counts as one worker. If that leaves no helpers, nothing
  // is queued and the documents are opened in the loop at the end.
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
      // Helpers block in pop until the queue is closed, so joining them before this runs would
      // wait forever.
      ~Closing() { queue.close(); }
    } closing{queue};
    read = read_rows(session, abandoned, [&](std::unique_ptr<ListedBlock> block) {
      count += block->size();
      // Growing the vector moves the pointers and not the blocks, so the address given to the
      // queue stays valid.
      blocks.push_back(std::move(block));
      if (helpers > 0) queue.push(blocks.back().get());
    });
  }
  // The helpers are joined by now, so the bodies are complete and the blocks can be read without a
  // lock.
  if (!read) return std::unexpected(read.error());
  LocalNotes notes;
  notes.reserve(count);
  for (auto& block : blocks) {
    if (helpers == 0) open_documents(session, *block);
    for (auto& row : *block) notes.emplace(std::move(row.id), std::move(row.note));
  }
  return notes;
}

std::optional<Listing> read_listing_ahead(vault::AppState& state, std::uint64_t opening,
                                          const std::atomic<bool>& abandoned) {
  return state.with_session([&](vault::VaultSession* session) -> std::optional<Listing> {
    // The vault may have been closed or opened again before this hold began; a different opening
    // number means the rows would belong to another session.
    if (session == nullptr || session->opening != opening || abandoned) return std::nullopt;
    auto notes = read_local_notes(*session, &abandoned);
    // Taken in the same hold as the rows, so no write made under the vault lock can fall between
    // the two.
    auto mark = session->db.change_mark();
    // An abandoned reading returns success with only part of the notes, so the flag is checked
    // again; otherwise that part would pass for the whole vault.
    if (!notes || !mark || abandoned) return std::nullopt;
    return Listing{std::move(*notes), opening, *mark};
  });
}

bool still_current(vault::VaultSession& session, const Listing& listing) {
  if (session.opening != listing.opening) return false;
  auto mark = session.db.change_mark();
  // A mark that cannot be read counts as a change.
  return mark && *mark == listing.mark;
}

CmdResult<std::optional<LocalNote>> take_local_note(vault::VaultSession& session, const LocalNotes& listing,
                                                    std::unordered_set<std::string>& seen, const std::string& id) {
  // The listing predates this run's writes, so it is asked only once for each id. If a first
  // record created the note, the listing would still call it missing when the id comes up again.
  if (seen.insert(id).second) {
    auto it = listing.find(id);
    if (it == listing.end()) return std::optional<LocalNote>{};
    if (!it->second) return std::unexpected(it->second.error());
  }
  // Read from the store even when the listing has the note, because the listing no longer holds
  // its sealed document.
  return read_local_note(session, id);
}

}  // namespace quorvel::sync
