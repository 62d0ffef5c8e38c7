#include "notes/history.hpp"

#include <fmt/format.h>

#include <chrono>

#include "common/time.hpp"
#include "common/uuid.hpp"
#include "notes/doc.hpp"
#include "notes/note_store.hpp"
#include "store/folders.hpp"
#include "store/fts.hpp"
#include "store/notes.hpp"
#include "store/updates.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::notes {

using vault::VaultSession;

namespace {

constexpr std::string_view kDailyFolder = "Daily";

CmdResult<NoteFull> create_daily_note(VaultSession& session, const std::string& title,
                                      const std::string& folder_id) {
  const std::string id = new_uuid();
  auto created = notes::doc::new_doc_with_body("");
  auto sealed_state =
      seal::encrypt(session.key, created.state, seal::snapshot_associated_data(id, 1));
  if (!sealed_state) return std::unexpected(sealed_state.error());
  auto sealed_update =
      seal::encrypt(session.key, created.first_update, seal::delta_associated_data(id, 1));
  if (!sealed_update) return std::unexpected(sealed_update.error());
  const std::int64_t now = now_ms();
  auto written = session.db.transaction([&]() -> CmdResult<void> {
    if (auto r = store::upsert_note_snapshot(session.db, id, title, folder_id, "", *sealed_state,
                                             1, now);
        !r) {
      return std::unexpected(r.error());
    }
    if (auto r = store::append_update(session.db, id, session.device_id, 1, *sealed_update, now); !r) {
      return std::unexpected(r.error());
    }
    if (auto r = store::reindex_fts(session.db, id, title, ""); !r) return std::unexpected(r.error());
    return {};
  });
  if (!written) return std::unexpected(written.error());
  return NoteFull{id, title, created.text, folder_id, {}, 1};
}

}  // namespace

std::string daily_note_title(std::int64_t now) {
  using namespace std::chrono;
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
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<std::string> {
    auto rows = store::list_note_updates_through_rev(session.db, note_id, rev);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::unexpected(CmdError::not_found());
    std::vector<Bytes> updates;
    updates.reserve(rows->size());
    for (const auto& row : *rows) {
      auto opened = seal::decrypt(session.key, row.update_ct,
                                    seal::delta_associated_data(note_id, row.rev));
      if (!opened) return std::unexpected(opened.error());
      updates.push_back(std::move(*opened));
    }
    auto text = notes::doc::replay_updates(updates);
    if (!text) return std::unexpected(CmdError::message("replay: " + text.error().message()));
    return std::move(*text);
  });
}

CmdResult<NoteFull> get_or_create_daily_note(vault::AppState& state) {
  const std::string title = daily_note_title(now_ms());
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<NoteFull> {
    auto folder_id = store::find_folder_id_by_name(session.db, std::string(kDailyFolder), std::nullopt);
    if (!folder_id) {
      auto created = store::create_folder(session.db, std::string(kDailyFolder), std::nullopt, now_ms());
      if (!created) return std::unexpected(created.error());
      folder_id = std::move(*created);
    }
    if (auto note_id = store::find_note_id_by_title(session.db, title, folder_id)) {
      return read_note(session, *note_id);
    }
    return create_daily_note(session, title, *folder_id);
  });
}

}  // namespace quorvel::notes
