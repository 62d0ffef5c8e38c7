#pragma once

#include <array>
#include <string_view>

namespace quorvel::store::schema {

// Runs at every open; every statement is idempotent.
inline constexpr std::string_view kScript = R"sql(
CREATE TABLE IF NOT EXISTS meta (
  k TEXT PRIMARY KEY,
  v BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS folders (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  parent_id TEXT REFERENCES folders(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_folders_parent ON folders(parent_id);
CREATE TABLE IF NOT EXISTS notes (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL DEFAULT '',
  folder_id TEXT REFERENCES folders(id) ON DELETE SET NULL,
  tags TEXT NOT NULL DEFAULT '',
  doc_snapshot BLOB NOT NULL,
  rev INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_notes_updated ON notes(updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_notes_folder ON notes(folder_id);
CREATE TABLE IF NOT EXISTS note_updates (
  id TEXT PRIMARY KEY,
  note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  rev INTEGER NOT NULL,
  update_ct BLOB NOT NULL,
  signature BLOB,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_updates_note ON note_updates(note_id, rev);
CREATE TABLE IF NOT EXISTS sync_outbox (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  target_id TEXT NOT NULL,
  payload BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS proofs (
  note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,
  note_hash BLOB NOT NULL,
  pubkey BLOB NOT NULL,
  signature BLOB NOT NULL,
  signed_at INTEGER NOT NULL,
  onchain_tx TEXT
);
CREATE TABLE IF NOT EXISTS attachments (
  id TEXT PRIMARY KEY,
  note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  filename TEXT NOT NULL,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL,
  ciphertext BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_attachments_note ON attachments(note_id);
-- The lists of words by their first one and two characters spare a short prefix search merging
-- the lists of every word it begins. A table made without them searches the same, only slower,
-- and is left as it is.
CREATE VIRTUAL TABLE IF NOT EXISTS notes_fts USING fts5(
  note_id UNINDEXED,
  title,
  body,
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '1 2'
);
)sql";

// The only migration: attempted at every open, "duplicate column" meaning already applied.
inline constexpr std::array<std::string_view, 9> kColumnAdditions = {
    "ALTER TABLE notes ADD COLUMN folder_id TEXT REFERENCES folders(id) ON DELETE SET NULL",
    "ALTER TABLE notes ADD COLUMN tags TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE folders ADD COLUMN parent_id TEXT REFERENCES folders(id) ON DELETE SET NULL",
    "ALTER TABLE notes ADD COLUMN web_meta TEXT",
    "ALTER TABLE notes ADD COLUMN original_created_at INTEGER",
    "ALTER TABLE notes ADD COLUMN original_updated_at INTEGER",
    "ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE notes ADD COLUMN deleted_at INTEGER",
    "ALTER TABLE folders ADD COLUMN sort_order REAL NOT NULL DEFAULT 0",
};

// Indexes beside the tables, made at every open once the columns they cover exist. They are
// ordinary SQLite indexes: any reader of the file, older builds included, ignores or updates them
// without knowing them, and the tables stay as they are.
//  - the note list and the tag count read every note row, and a row carries its sealed snapshot,
//    so without a covering index these reads decrypt the whole table;
//  - the full-text module keeps its own copy of each row in notes_fts_content (id = rowid,
//    c0 = note_id) with no index on the note id, so finding a note's full-text row scans it.
inline constexpr std::array<std::string_view, 3> kIndexAdditions = {
    "CREATE INDEX IF NOT EXISTS idx_notes_live_list "
    "ON notes(deleted_at, pinned DESC, updated_at DESC, id, title, folder_id, tags)",
    "CREATE INDEX IF NOT EXISTS idx_notes_folder_list "
    "ON notes(folder_id, deleted_at, pinned DESC, updated_at DESC, id, title, tags)",
    "CREATE INDEX IF NOT EXISTS idx_notes_fts_note_id ON notes_fts_content(c0)",
};

// Keys of the meta table.
inline constexpr std::string_view kMetaDeviceId = "device_id";
inline constexpr std::string_view kMetaContentSalt = "content_salt_v1";
inline constexpr std::string_view kMetaIdentitySeed = "identity_seed_v1";

}  // namespace quorvel::store::schema
