/*
 * Reads and writes the rows of the notes table through short-lived Sql objects on the caller's
 * connection, and hands every database failure back as the error of a DbResult. Trash is a stamp
 * in deleted_at rather than a table of its own: the listings filter on it, while lookups by id or
 * title see trashed notes too. The live listings share one row reader, so their SELECT lists must
 * keep the same column order. The full-text table is read only for the graph, and the writes here
 * leave it untouched.
 */
#include "store/notes.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "store/like.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

// Columns are read by position: id, title, folder_id, tags, updated_at, pinned. A failed read
// leaves an empty value and an error in the row, which the query function checks before it uses
// the result.
NoteListRow read_list_row(Row& row) {
  return {row.text(0), row.text(1),    row.optional_text(2),
          row.text(3), row.integer(4), row.boolean(5)};
}

// Runs a query whose parameters are only known at run time, all bound as text in order.
DbResult<std::vector<NoteTitleRow>> query_titles(Db& db, const std::string& sql,
                                                 std::span<const std::string> texts) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(sql_of(db).handle(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    // Finalizing a null statement does nothing, so this holds whether or not prepare produced one.
    sqlite3_finalize(raw);
    return std::unexpected(DbError::sqlite(sqlite3_errmsg(sql_of(db).handle())));
  }
  // From here the handle owns the statement, and every early return finalizes it.
  detail::StatementHandle handle(raw);
  // SQLite treats an unbound parameter as NULL and reports nothing, so a short list would silently
  // match too little.
  if (static_cast<std::size_t>(sqlite3_bind_parameter_count(raw)) != texts.size()) {
    return std::unexpected(DbError::sqlite("statement parameters do not match the titles"));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // SQLite numbers parameters from 1, hence i + 1. Borrowed binds the caller's bytes by
    // reference, which holds because the statement is destroyed before this function returns.
    if (detail::bind_value(raw, static_cast<int>(i + 1), std::string_view(texts[i]),
                           detail::BindLifetime::Borrowed) != SQLITE_OK) {
      return std::unexpected(DbError::sqlite(sqlite3_errmsg(sql_of(db).handle())));
    }
  }
  Statement statement(std::move(handle), sql_of(db).handle());
  std::vector<NoteTitleRow> rows;
  while (true) {
    auto more = statement.step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return rows;
    Row row = statement.row();
    NoteTitleRow value{row.text(0), row.text(1)};
    if (row.error()) return std::unexpected(*row.error());
    rows.push_back(std::move(value));
  }
}

}  // namespace

// `expect` runs once, before the first `take`, even for a count of 0, but not when counting fails.
// An error midway does not recall the rows already taken.
DbResult<void> read_listed_notes(Db& db, const std::optional<std::string>& folder_id,
                                 const std::function<void(std::size_t count)>& expect,
                                 const std::function<void(NoteListRow&)>& take) {
  // Counting walks the same index entries without reading them out: a few milliseconds at
  // 100,000 notes, against a list grown by doubling that copies itself and, on a heap handed back
  // after every large reply, faults in fresh pages at each step.
  auto count = folder_id ? sql_of(db).query_one("SELECT count(*) FROM notes WHERE folder_id = ?1 AND deleted_at IS NULL",
                                        [](Row& row) { return row.integer(0); }, *folder_id)
                         : sql_of(db).query_one("SELECT count(*) FROM notes WHERE deleted_at IS NULL",
                                        [](Row& row) { return row.integer(0); });
  if (!count) return std::unexpected(count.error());
  // count(*) gives one row even for an empty table, so the fallback of 0 only satisfies the
  // optional.
  expect(static_cast<std::size_t>(count->value_or(0)));
  // query_each passes an rvalue, which cannot bind to the non-const reference `take` expects. The
  // named parameter is an lvalue, so `take` may move out of it.
  const auto hand_over = [&](NoteListRow&& row) { take(row); };
  // The filter and order of each query follow the columns of idx_notes_folder_list and
  // idx_notes_live_list, so SQLite can read the rows already sorted and without touching the
  // snapshots. Changing the columns or the order here can lose that.
  if (folder_id) {
    return sql_of(db).query_each(
        "SELECT id, title, folder_id, tags, updated_at, pinned FROM notes WHERE folder_id = ?1 "
        "AND deleted_at IS NULL ORDER BY pinned DESC, updated_at DESC",
        read_list_row, hand_over, *folder_id);
  }
  return sql_of(db).query_each(
      "SELECT id, title, folder_id, tags, updated_at, pinned FROM notes WHERE deleted_at IS NULL "
      "ORDER BY pinned DESC, updated_at DESC",
      read_list_row, hand_over);
}

DbResult<std::vector<NoteListRow>> list_notes(Db& db, const std::optional<std::string>& folder_id) {
  std::vector<NoteListRow> rows;
  auto read = read_listed_notes(
      db, folder_id, [&](std::size_t count) { rows.reserve(count); },
      [&](NoteListRow& row) { rows.push_back(std::move(row)); });
  // Rows collected before a failure are dropped; the caller gets the whole list or an error.
  if (!read) return std::unexpected(read.error());
  return rows;
}

DbResult<std::vector<NoteListRow>> list_notes_by_tag(Db& db, std::string_view tag) {
  // Commas on both sides make the match cover a whole entry. For the tag "work" the pattern is
  // "%,work,%": stored tags "home,work" become ",home,work," and match, while "homework" becomes
  // ",homework," and does not.
  const std::string pattern = "%," + escape_like(tag) + ",%";
  return sql_of(db).query_all(
      "SELECT id, title, folder_id, tags, updated_at, pinned FROM notes WHERE (',' || tags || ',') "
      "LIKE ?1 ESCAPE '\\' AND deleted_at IS NULL ORDER BY pinned DESC, updated_at DESC",
      read_list_row, pattern);
}

DbResult<std::vector<TrashedNoteRow>> list_trashed_notes(Db& db) {
  return sql_of(db).query_all(
      "SELECT id, title, folder_id, tags, updated_at, pinned, deleted_at FROM notes WHERE "
      "deleted_at IS NOT NULL ORDER BY deleted_at DESC",
      [](Row& row) {
        return TrashedNoteRow{row.text(0),    row.text(1),    row.optional_text(2), row.text(3),
                              row.integer(4), row.boolean(5), row.integer(6)};
      });
}

// The trash stamp is not consulted: a body comes out empty when notes_fts has no row for the note.
DbResult<std::vector<GraphNoteRow>> list_all_note_bodies_for_graph(Db& db) {
  // Two plain scans joined here. The note rows come through their covering index, so the sealed
  // snapshots stored beside them are never decrypted, and are put back in insertion order; the
  // bodies come from the full-text table in its own order. A join in SQL would copy every body
  // into a temporary table first.
  struct Numbered {
    // Saving an existing note updates it in place and keeps its rowid, so edits do not change its
    // position.
    std::int64_t rowid;
    GraphNoteRow row;
  };
  auto notes = sql_of(db).query_all("SELECT rowid, id, title, tags, folder_id FROM notes", [](Row& row) {
    return Numbered{row.integer(0),
                    {row.text(1), row.text(2), {}, row.text(3), row.optional_text(4)}};
  });
  if (!notes) return std::unexpected(notes.error());
  std::sort(notes->begin(), notes->end(),
            [](const Numbered& a, const Numbered& b) { return a.rowid < b.rowid; });
  // The keys are views into the ids held by `notes`, so it must be sorted before this map is
  // filled. The moves further down empty those ids, which is fine only because the last lookup
  // comes before them.
  std::unordered_map<std::string_view, std::size_t> note_of;
  note_of.reserve(notes->size());
  for (std::size_t at = 0; at < notes->size(); ++at) note_of.try_emplace((*notes)[at].row.id, at);
  // Row::text rejects NULL, and one such row would fail the whole query, so COALESCE turns it into
  // an empty string.
  auto bodies = sql_of(db).query_all("SELECT COALESCE(note_id, ''), COALESCE(body, '') FROM notes_fts",
                            [](Row& row) { return std::pair{row.text(0), row.text(1)}; });
  if (!bodies) return std::unexpected(bodies.error());
  // As the join would: a note without a full-text row once with an empty body, a damaged one
  // with several rows once per row, in the full-text table's order.
  std::vector<std::vector<std::string>> bodies_of(notes->size());
  for (auto& [id, body] : *bodies) {
    const auto found = note_of.find(id);
    // A full-text row whose note_id matches no note is left out.
    if (found != note_of.end()) bodies_of[found->second].push_back(std::move(body));
  }
  std::vector<GraphNoteRow> rows;
  rows.reserve(notes->size());
  for (std::size_t at = 0; at < notes->size(); ++at) {
    auto& own = bodies_of[at];
    if (own.empty()) {
      rows.push_back(std::move((*notes)[at].row));
      continue;
    }
    for (std::size_t k = 0; k < own.size(); ++k) {
      // Only the last body may take the note's fields by move; with three bodies, k = 0 and 1 copy
      // and k = 2 moves. An earlier move would leave the later rows blank.
      GraphNoteRow row = k + 1 < own.size() ? (*notes)[at].row : std::move((*notes)[at].row);
      row.body = std::move(own[k]);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

DbResult<std::optional<NoteSnapshot>> load_note_snapshot(Db& db, std::string_view id) {
  return sql_of(db).query_one(
      "SELECT title, folder_id, tags, doc_snapshot, rev FROM notes WHERE id = ?1",
      [](Row& row) {
        return NoteSnapshot{row.text(0), row.optional_text(1), row.text(2), row.blob(3),
                            row.integer(4)};
      },
      id);
}

DbResult<std::optional<std::int64_t>> load_note_rev(Db& db, std::string_view id) {
  return sql_of(db).query_one("SELECT rev FROM notes WHERE id = ?1", [](Row& row) { return row.integer(0); }, id);
}

// An upsert rather than a REPLACE, which would delete the old row and cascade to its updates,
// proof and attachments. ?7 fills both times on insert: saving at 100 and again at 250 leaves
// created_at 100 and updated_at 250. The revision is not compared, so a lower one overwrites a
// higher one.
DbResult<void> upsert_note_snapshot(Db& db, std::string_view id, std::string_view title,
                                    const std::optional<std::string>& folder_id,
                                    std::string_view tags, ByteView doc_snapshot, std::int64_t rev,
                                    std::int64_t now) {
  return sql_of(db).execute(
      "INSERT INTO notes(id, title, folder_id, tags, doc_snapshot, rev, created_at, updated_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7) "
      "ON CONFLICT(id) DO UPDATE SET "
      "title = excluded.title, "
      "folder_id = excluded.folder_id, "
      "tags = excluded.tags, "
      "doc_snapshot = excluded.doc_snapshot, "
      "rev = excluded.rev, "
      "updated_at = excluded.updated_at",
      id, title, folder_id, tags, doc_snapshot, rev, now);
}

DbResult<std::optional<std::string>> find_note_id_by_title(
    Db& db, std::string_view title, const std::optional<std::string>& folder_id) {
  const auto read = [](Row& row) { return row.text(0); };
  // In SQL `folder_id = NULL` is never true, so the root needs its own IS NULL query. Titles are
  // not unique; with duplicates, which id comes back is unspecified.
  if (folder_id) {
    return sql_of(db).query_one("SELECT id FROM notes WHERE title = ?1 AND folder_id = ?2 LIMIT 1", read,
                        title, *folder_id);
  }
  return sql_of(db).query_one("SELECT id FROM notes WHERE title = ?1 AND folder_id IS NULL LIMIT 1", read,
                      title);
}

DbResult<std::vector<NoteTitleRow>> resolve_notes_by_title(Db& db,
                                                           std::span<const std::string> titles) {
  if (titles.empty()) return std::vector<NoteTitleRow>{};
  std::string sql = "SELECT id, title FROM notes WHERE title IN (";
  // Builds one placeholder per title, "?,?,?" for three, so titles are bound and never become SQL
  // text. A title listed twice still returns its note once. More titles than SQLite allows
  // parameters makes the prepare fail.
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (i > 0) sql += ',';
    sql += '?';
  }
  sql += ") ORDER BY updated_at DESC";
  return query_titles(db, sql, titles);
}

DbResult<std::optional<std::string>> get_note_web_meta(Db& db, std::string_view id) {
  auto value = sql_of(db).query_one(
      "SELECT web_meta FROM notes WHERE id = ?1", [](Row& row) { return row.optional_text(0); },
      id);
  if (!value) return std::unexpected(value.error());
  // The outer optional says whether the row exists, the inner one whether web_meta is set; both
  // absences become one.
  return value->value_or(std::nullopt);
}

// updated_at stays as it is, so the note keeps its place in the lists. An unknown id is no error.
DbResult<void> set_note_web_meta(Db& db, std::string_view id, std::string_view web_meta,
                                 std::int64_t original_created_at,
                                 std::int64_t original_updated_at) {
  return sql_of(db).execute(
      "UPDATE notes SET web_meta = ?2, original_created_at = ?3, original_updated_at = ?4 WHERE "
      "id = ?1",
      id, web_meta, original_created_at, original_updated_at);
}

DbResult<bool> set_note_pinned(Db& db, std::string_view id, bool pinned) {
  if (auto updated = sql_of(db).execute("UPDATE notes SET pinned = ?2 WHERE id = ?1", id, pinned);
      !updated) {
    return std::unexpected(updated.error());
  }
  // SQLite counts matched rows, even if the value was the same, so pinning a pinned note is still
  // true. Read this before another write runs on the connection.
  return sql_of(db).changes() > 0;
}

DbResult<void> trash_note(Db& db, std::string_view id, std::int64_t now) {
  return sql_of(db).execute("UPDATE notes SET deleted_at = ?2 WHERE id = ?1 AND deleted_at IS NULL", id,
                    now);
}

// The IS NOT NULL condition keeps a live note from being counted, so it gives false like an
// unknown id.
DbResult<bool> untrash_note(Db& db, std::string_view id) {
  if (auto updated = sql_of(db).execute(
          "UPDATE notes SET deleted_at = NULL WHERE id = ?1 AND deleted_at IS NOT NULL", id);
      !updated) {
    return std::unexpected(updated.error());
  }
  return sql_of(db).changes() > 0;
}

// SQLite carries out the cascades only on a connection with foreign keys enabled.
DbResult<void> delete_note_row(Db& db, std::string_view id) {
  return sql_of(db).execute("DELETE FROM notes WHERE id = ?1", id);
}

// An absent folder is bound as NULL, which is the root. The new updated_at also moves the note up
// among those with the same pin state.
DbResult<void> move_note_to_folder(Db& db, std::string_view id,
                                   const std::optional<std::string>& folder_id, std::int64_t now) {
  return sql_of(db).execute("UPDATE notes SET folder_id = ?2, updated_at = ?3 WHERE id = ?1", id,
                    folder_id, now);
}

}  // namespace quorvel::store
