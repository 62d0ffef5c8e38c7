/*
 * Lists a note's revisions, rebuilds its body as of a revision, and finds or makes the daily note.
 * An old body is not read from a stored copy: the note's encrypted updates are fetched, decrypted
 * one by one and replayed into text. The daily note is known only by its title, the current date,
 * within the root "Daily" folder, both of which are made on first need.
 */
#include "notes/history.hpp"

#include <fmt/format.h>

#include <chrono>

#include "common/uuid.hpp"
#include "notes/doc.hpp"
#include "notes/folder_writer.hpp"
#include "notes/note_store.hpp"
#include "notes/revision_writer.hpp"
#include "store/folders.hpp"
#include "store/notes.hpp"
#include "store/updates.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::notes {

using vault::VaultSession;

namespace {

constexpr std::string_view kDailyFolder = "Daily";

CmdResult<NoteFull> create_daily_note(VaultSession& session, const std::string& title,
                                      const std::string& folder_id) {
  NoteRevision revision{new_uuid(), title, "", folder_id, "", session.env.now_ms(), std::nullopt};
  auto rev = write_revision(session, revision);
  // The id and body are moved out of the revision below, so this write must come first; the rev it
  // answers with goes into the returned note.
  if (!rev) return std::unexpected(rev.error());
  return NoteFull{std::move(revision.id), title, std::move(revision.body), folder_id, {}, *rev};
}

// The root "Daily" folder, created when there is none.
CmdResult<std::string> daily_folder_id(VaultSession& session) {
  auto found = store::find_folder_id_by_name(session.db, kDailyFolder, std::nullopt);
  if (!found) return std::unexpected(found.error());
  // The outer result carries a database error and the inner optional says whether the folder
  // exists, hence the two dereferences.
  if (*found) return std::move(**found);
  return create_named_folder(session, kDailyFolder, std::nullopt, session.env.now_ms());
}

}  // namespace

std::string daily_note_title(std::int64_t now) {
  using namespace std::chrono;
  // Days are cut in UTC, not local time: 86,399,999 ms still gives 1970-01-01 and 86,400,000 gives
  // 1970-01-02. A time below zero counts as zero.
  const auto day = floor<days>(sys_time<milliseconds>(milliseconds(std::max<std::int64_t>(now, 0))));
  const year_month_day date(day);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

CmdResult<std::vector<HistoryEntry>> list_note_history(vault::AppState& state,
                                                       const std::string& note_id) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::vector<HistoryEntry>> {
        auto rows = store::list_note_history(session.db, note_id);
        if (!rows) return std::unexpected(rows.error());
        std::vector<HistoryEntry> entries;
        entries.reserve(rows->size());
        for (auto& row : *rows) {
          entries.push_back({std::move(row.id), row.rev, row.created_at, std::move(row.device_id)});
        }
        return entries;
      });
}

CmdResult<std::string> load_note_at_rev(vault::AppState& state, const std::string& note_id,
                                        std::int64_t rev) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::string> { return body_at_rev(session, note_id, rev); });
}

// Works on a session already at hand, while load_note_at_rev opens the vault first.
CmdResult<std::string> body_at_rev(VaultSession& session, const std::string& note_id, std::int64_t rev) {
  auto rows = store::list_note_updates_through_rev(session.db, note_id, rev);
  if (!rows) return std::unexpected(rows.error());
  // Without this check, a note or revision with no updates would go on to a replay of nothing.
  if (rows->empty()) return std::unexpected(CmdError::not_found());
  std::vector<Bytes> updates;
  updates.reserve(rows->size());
  for (const auto& row : *rows) {
    // The associated data is made from the note id and the row's own rev, not the requested one,
    // and must match what the update was encrypted with. A single update that fails to decrypt
    // ends the call, so no partial body is returned.
    auto opened = seal::decrypt(session.key, row.update_ct,
                                  seal::delta_associated_data(note_id, row.rev));
    if (!opened) return std::unexpected(opened.error());
    updates.push_back(std::move(*opened));
  }
  auto text = notes::doc::replay_updates(updates);
  if (!text) return std::unexpected(CmdError::message("replay: " + text.error().message()));
  return std::move(*text);
}

CmdResult<NoteFull> get_or_create_daily_note(vault::AppState& state) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<NoteFull> {
    // The title is fixed before anything is looked up, so a call that runs past midnight still
    // searches for and creates the same day's note.
    const std::string title = daily_note_title(session.env.now_ms());
    auto folder_id = daily_folder_id(session);
    if (!folder_id) return std::unexpected(folder_id.error());
    // A daily note that was renamed or moved out of the folder is not found here, and a new one is
    // made.
    auto note_id = store::find_note_id_by_title(session.db, title, *folder_id);
    if (!note_id) return std::unexpected(note_id.error());
    if (*note_id) return read_note(session, **note_id);
    return create_daily_note(session, title, *folder_id);
  });
}

}  // namespace quorvel::notes
