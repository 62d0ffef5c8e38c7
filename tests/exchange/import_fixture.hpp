/*
 * Gives the import tests a shared base: it makes notes in a vault, writes files and manifests into
 * a folder, runs the import and reduces its summary to comparable counts. A test usually saves or
 * exports notes, changes a file or the vault, calls import and then reads both sides back. The
 * vault is reached through static state, so notes outlive a single test within a suite.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "exchange/folder_import.hpp"
#include "exchange_support.hpp"
#include "notes/notes.hpp"
#include "store/sql.hpp"
#include "support/ok.hpp"
#include "support/scoped_env.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::exchange {

namespace fs = std::filesystem;

// The five counts of a summary, compared at once.
struct Counts {
  std::uint64_t imported = 0, created = 0, unchanged = 0, vault_newer = 0, conflicts = 0;
  bool operator==(const Counts&) const = default;
};
inline Counts counts(const ImportSummary& s) {
  // Filled by position, so the order must follow the fields of Counts: one created note and
  // nothing else is {0, 1, 0, 0, 0}.
  return {s.imported_notes, s.created_notes, s.unchanged_skipped, s.vault_newer_skipped, s.conflicts};
}
inline std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{imported " << c.imported << ", created " << c.created << ", unchanged " << c.unchanged
             << ", vault newer " << c.vault_newer << ", conflicts " << c.conflicts << "}";
}

// Imports into the suite's vault, with TMPDIR pointed at a folder of each test's own so that
// anything a merge left there would show.
class ImportTest : public test::VaultFixture {
 protected:
  static std::string note(const std::string& title, const std::string& body, std::optional<std::string> id = {}) {
    return test::ok(notes::save_note(*state_, {std::move(id), title, body, std::nullopt, {}}));
  }
  static notes::NoteFull load(const std::string& id) { return test::ok(notes::load_note(*state_, id)); }
  static void set_updated_at(const std::string& id, std::int64_t ms) {
    // Writes the column directly, so a test can set a note's time without saving the note.
    sql("UPDATE notes SET updated_at = ?2 WHERE id = ?1", id, ms);
  }
  static std::int64_t updated_at_of(const std::string& id) {
    // Stays -1 when the query fails or no note has this id.
    std::int64_t value = -1;
    state_->with_session([&](vault::VaultSession* s) {
      auto read = sql_of(s->db).query_one("SELECT updated_at FROM notes WHERE id = ?1", [](store::Row& r) { return r.integer(0); }, id);
      if (read && *read) value = **read;
      return 0;
    });
    return value;
  }
  static void write_manifest(const fs::path& dir, const nlohmann::json& manifest) {
    test::write_text(dir / ".quorvel-export-manifest.json", manifest.dump(2));
  }
  static std::string file_text(const std::string& id, const std::string& title, const std::string& body) {
    return "---\nid: " + id + "\ntitle: " + title + "\nrev: 1\n---\n\n" + body;
  }
  ImportSummary import(const fs::path& dir) {
    auto summary = import_vault_from_dir(*state_, dir.string());
    // Not fatal: after a failed import the test goes on with an all-zero summary.
    EXPECT_TRUE(summary) << summary.error().message();
    return summary ? *summary : ImportSummary{};
  }

  test::TempDir tmp_;
  // Must stay below tmp_, whose path it reads: members are built in order of declaration.
  test::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
};

}  // namespace quorvel::exchange
