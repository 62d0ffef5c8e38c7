/*
 * Carries out the commands on notes, each inside with_open_vault and on the session it is handed.
 * A save takes its body as sent or merged with the stored one, and builds the new revision inside
 * the revision writer's callback. Deleting and purging change the note and its search rows in one
 * transaction, whereas restoring brings the note back first and treats indexing as optional.
 * Listings turn store rows into summaries, either gathered in a vector or written out one by one
 * as JSON.
 */
#include "notes/notes.hpp"

#include <algorithm>

#include "common/uuid.hpp"
#include "notes/doc.hpp"
#include "notes/history.hpp"
#include "notes/note_store.hpp"
#include "notes/revision_writer.hpp"
#include "notes/text.hpp"
#include "store/fts.hpp"
#include "store/notes.hpp"
#include "store/tags_text.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::notes {

using vault::VaultSession;

namespace {

// Length is counted in code points after trimming, so surrounding spaces are free and "é" counts
// as one although it takes two bytes in UTF-8. A tag of exactly kMaxNameLength passes.
bool has_long_tag(const std::optional<std::vector<std::string>>& tags) {
  if (!tags) return false;
  return std::ranges::any_of(*tags, [](const std::string& tag) {
    return code_point_count(trim_white_space(tag)) > kMaxNameLength;
  });
}

// The body sent, or, when the stored note has moved on from the revision it was edited from, the
// two merged: a save never writes over a change it has not seen. A base whose text cannot be read
// counts as empty, so that everything either side holds differently shows as a conflict.
CmdResult<std::string> body_to_write(VaultSession& session, const std::string& id,
                                     const std::optional<PreviousRevision>& previous, const SaveNoteArgs& args,
                                     const EditBase& edited_from) {
  // The body goes in as sent when there is no merge function, no known base, no stored note, no
  // readable stored state, or no change since the edit began. Edited from 5 with 5 stored, it is
  // taken as is; with 7 stored, the merge below runs. `previous` has to be tested before it is
  // dereferenced.
  if (!edited_from.merge || !edited_from.rev || !previous || previous->unreadable ||
      previous->rev == *edited_from.rev) {
    return args.body;
  }
  // `previous` brings the opened state and revision but no decoded body, so the note is read again
  // for its text.
  auto stored = read_stored_note(session, id);
  if (!stored) return std::unexpected(stored.error());
  // Equal texts need neither the replay of the base nor the merge, which may start programs.
  if (stored->body == args.body) return args.body;
  auto base = body_at_rev(session, id, *edited_from.rev);
  auto merged = edited_from.merge(session.env, base ? *base : std::string(), args.body, stored->body);
  if (!merged) return std::unexpected(merged.error());
  // Conflicts do not fail the save: the text with its marks becomes the new body.
  return std::move(merged->text);
}

}  // namespace

CmdResult<std::string> save_note(AppState& state, const SaveNoteArgs& args, const EditBase& edited_from) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<std::string> {
    // Checked before an id is made or anything is written, so a refused save leaves the vault as
    // it was.
    if (has_long_tag(args.tags)) {
      return std::unexpected(CmdError::message("tag too long (at most " +
                                               std::to_string(kMaxNameLength) + " characters)"));
    }
    // An empty id counts as none and gets a new one; the id is returned so that the caller can
    // save to the same note next time.
    std::string id = args.id && !args.id->empty() ? *args.id : new_uuid();
    // The writer supplies the stored revision to the callback, so the merge decision and the new
    // revision rest on the same `previous`. The body must be settled before `previous` is moved
    // into the result.
    auto written = write_on_stored_revision(
        session, id, [&](std::optional<PreviousRevision> previous) -> CmdResult<NoteRevision> {
          auto body = body_to_write(session, id, previous, args, edited_from);
          if (!body) return std::unexpected(body.error());
          return NoteRevision{id, args.title, std::move(*body), args.folder_id,
                              args.tags ? store::join_tags(*args.tags) : std::string(), session.env.now_ms(),
                              std::move(previous)};
        });
    if (!written) return std::unexpected(written.error());
    return id;
  });
}

CmdResult<NoteFull> load_note(AppState& state, const std::string& id) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<NoteFull> { return read_note(session, id); });
}

CmdResult<std::vector<NoteSummary>> list_notes(AppState& state,
                                               const std::optional<std::string>& folder_id) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::vector<NoteSummary>> {
        std::vector<NoteSummary> notes;
        // The count callback sizes the vector ahead of the rows; each row is then emptied into its
        // summary, so it can be used only once.
        auto read = store::read_listed_notes(
            session.db, folder_id, [&](std::size_t count) { notes.reserve(count); },
            [&](store::NoteListRow& row) { notes.push_back(summary_of(row)); });
        if (!read) return std::unexpected(read.error());
        return notes;
      });
}

// Holds no list in memory: each row is written as one array element and reported through
// value_written. A failed read returns its error before the array is closed, so the result, not
// the text written so far, tells whether the list is complete.
CmdResult<void> write_note_list(AppState& state, const std::optional<std::string>& folder_id,
                                ipc::ReplyOut& out) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    ipc::JsonWriter& writer = out.writer();
    writer.begin_array();
    auto read = store::read_listed_notes(
        session.db, folder_id, [](std::size_t) {},
        [&](store::NoteListRow& row) {
          write_json(writer, summary_of(row));
          out.value_written();
        });
    if (!read) return std::unexpected(read.error());
    writer.end_array();
    return {};
  });
}

CmdResult<void> set_note_pinned(AppState& state, const std::string& id, bool pinned) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    auto found = store::set_note_pinned(session.db, id, pinned);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(CmdError::not_found());
    return {};
  });
}

CmdResult<void> delete_note(AppState& state, const std::string& id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    const std::int64_t now = session.env.now_ms();
    // Both steps share a transaction so that a note does not land in the trash while its search
    // rows remain.
    return session.db.transaction([&]() -> CmdResult<void> {
      if (auto r = store::trash_note(session.db, id, now); !r) return std::unexpected(r.error());
      if (auto r = store::delete_fts_rows(session.db, id); !r) return std::unexpected(r.error());
      return {};
    });
  });
}

CmdResult<void> restore_note(AppState& state, const std::string& id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    // False means there was nothing to restore under this id, which the caller sees as "note not
    // found".
    auto restored = store::untrash_note(session.db, id);
    if (!restored) return std::unexpected(restored.error());
    if (!*restored) return std::unexpected(CmdError::not_found());

    auto stored = store::load_note_snapshot(session.db, id);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return {};
    // The note is restored either way; without a readable body it simply stays unindexed
    // until its next save.
    const auto& row = **stored;
    auto opened = open_document(session, id, row.rev, row.doc_snapshot);
    if (!opened) return {};
    (void)session.db.transaction(
        [&]() { return store::reindex_fts(session.db, id, row.title, strip_html(opened->body)); });
    return {};
  });
}

// Removes the row itself, where delete_note keeps it for restore_note; after this there is nothing
// left to bring back. The search rows go in the same transaction.
CmdResult<void> purge_note(AppState& state, const std::string& id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    return session.db.transaction([&]() -> CmdResult<void> {
      if (auto r = store::delete_note_row(session.db, id); !r) return std::unexpected(r.error());
      if (auto r = store::delete_fts_rows(session.db, id); !r) return std::unexpected(r.error());
      return {};
    });
  });
}

CmdResult<std::vector<TrashedNote>> list_trashed_notes(AppState& state) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::vector<TrashedNote>> {
        auto rows = store::list_trashed_notes(session.db);
        if (!rows) return std::unexpected(rows.error());
        std::vector<TrashedNote> notes;
        notes.reserve(rows->size());
        // The rows are a local copy of the store's answer, so their strings can be moved out; only
        // the tags need parsing from their stored form.
        for (auto& row : *rows) {
          notes.push_back({std::move(row.id), std::move(row.title), std::move(row.folder_id),
                           store::parse_tags(row.tags), row.updated_at, row.pinned, row.deleted_at});
        }
        return notes;
      });
}

}  // namespace quorvel::notes
