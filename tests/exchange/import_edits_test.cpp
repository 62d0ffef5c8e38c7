#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/time.hpp"
#include "exchange/folder_export.hpp"
#include "exchange/folder_import.hpp"
#include "exchange/front_matter.hpp"
#include "exchange_support.hpp"
#include "import_fixture.hpp"
#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "store/sql.hpp"
#include "support/files.hpp"
#include "support/ok.hpp"
#include "support/open_vault.hpp"
#include "support/scoped_env.hpp"

// Edits made in an exchange folder reach the vault whatever the clocks, the names or the
// conflicts left in the folder say.
namespace quorvel::exchange {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kDay = 86'400'000;

// A vault of its own, exported into a folder of its own.
class ExchangeEdits : public ::testing::Test {
 public:
  std::string note(const std::string& title, const std::string& body, std::optional<std::string> folder = {}) {
    return test::ok(notes::save_note(*state_, {std::nullopt, title, body, std::move(folder), {}}));
  }
  void save(const std::string& id, const std::string& body) {
    const auto full = load(id);
    ASSERT_TRUE(notes::save_note(*state_, {id, full.title, body, full.folder_id, full.tags}));
  }
  notes::NoteFull load(const std::string& id) { return test::ok(notes::load_note(*state_, id)); }
  void export_all() { ASSERT_TRUE(export_vault_to_dir(*state_, out_.string())); }
  ImportSummary import() {
    auto summary = import_vault_from_dir(*state_, out_.string());
    EXPECT_TRUE(summary) << summary.error().message();
    return summary ? *summary : ImportSummary{};
  }
  nlohmann::json manifest() const {
    return nlohmann::json::parse(test::read_file(out_ / ".quorvel-export-manifest.json"));
  }
  fs::path file_of(const std::string& id) const {
    return out_ / manifest()[id]["file_path"].get<std::string>();
  }
  std::int64_t exported_mtime(const std::string& id) const {
    return manifest()[id]["file_mtime_at_export"].get<std::int64_t>();
  }
  void sql_updated_at(const std::string& id, std::int64_t ms) {
    auto done = state_->with_session([&](vault::VaultSession* s) {
      return sql_of(s->db).execute("UPDATE notes SET updated_at = ?2 WHERE id = ?1", id, ms);
    });
    ASSERT_TRUE(done) << done.error().message();
  }
  // A note exported, then changed on the line after "a" both in the vault and in its file.
  std::string changed_on_both_sides(const std::string& title, const std::string& rest) {
    const std::string id = note(title, "a\nb\n" + rest);
    export_all();
    save(id, "a\nvault side\n" + rest);
    write_body(file_of(id), "a\nfile side\n" + rest);
    test::set_mtime_ms(file_of(id), now_ms() + kDay);
    return id;
  }
  static std::string body_of(const fs::path& file) { return parse_note_file(test::read_file(file)).body; }
  // Puts `body` into the file under its front matter, leaving the file's time to the caller.
  static void write_body(const fs::path& file, const std::string& body) {
    test::write_text(file, replace_note_body(test::read_file(file), body));
  }

  test::TempDir dir_;
  fs::path out_ = dir_ / "exchange";
  std::unique_ptr<vault::AppState> state_ = test::open_state(dir_ / "vault.sqlite");
  test::ScopedEnv tmpdir_{"TMPDIR", dir_.path().string()};
};

TEST_F(ExchangeEdits, AnEditIsTakenWhateverTheClocksSay) {
  struct Case {
    const char* name;
    bool vault_edited;  // the note changed in the vault after the export too, on another line
    // Makes the clocks lie once the file is edited: the file's time and the folder as exported.
    std::function<void(ExchangeEdits&, const std::string& id, const fs::path& file)> clocks;
  };
  const auto set_file_time = [](std::int64_t ms) {
    return [ms](ExchangeEdits& t, const std::string& id, const fs::path& file) {
      test::set_mtime_ms(file, ms == 0 ? t.exported_mtime(id) : t.exported_mtime(id) + ms);
    };
  };
  const Case cases[] = {
      {"edited in the export's clock tick", false, set_file_time(0)},
      {"the file carries an older time", false, set_file_time(-kDay)},
      {"older time, the vault changed too", true, set_file_time(-kDay)},
      {"the manifest holds later times",
       false,
       [](ExchangeEdits& t, const std::string& id, const fs::path& file) {
         auto m = t.manifest();
         m[id]["file_mtime_at_export"] = now_ms() + 100 * kDay;
         m[id]["vault_updated_at_at_export"] = now_ms() + 100 * kDay;
         test::write_text(t.out_ / ".quorvel-export-manifest.json", m.dump(2));
         test::set_mtime_ms(file, now_ms() + kDay);
       }},
      {"the note took a future time from its file",
       false,
       [](ExchangeEdits& t, const std::string& id, const fs::path& file) {
         // An earlier import gave the note its file's future time; the export since wrote it down.
         const std::string edited = test::read_file(file);
         t.sql_updated_at(id, now_ms() + 10 * kDay);
         t.export_all();
         test::write_text(file, edited);
         test::set_mtime_ms(file, now_ms() + kDay);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_ = dir_ / ("exchange-" + std::to_string(&c - cases));
    const std::string id = note("Clock", "one\ntwo\nthree\n");
    export_all();
    const fs::path file = file_of(id);
    if (c.vault_edited) save(id, "ONE\ntwo\nthree\n");
    write_body(file, "one\ntwo\nthree, edited\n");
    c.clocks(*this, id, file);

    const auto summary = import();
    EXPECT_EQ(summary.conflicts, 0u);
    const std::string expected = c.vault_edited ? "ONE\ntwo\nthree, edited\n" : "one\ntwo\nthree, edited\n";
    EXPECT_EQ(load(id).body, expected);
    // The next export writes the edit back rather than over it.
    export_all();
    EXPECT_EQ(body_of(file_of(id)), expected);
  }
}

TEST_F(ExchangeEdits, EveryExportedNameIsReadBack) {
  const std::string config = test::ok(notes::create_folder(*state_, ".config", std::nullopt));
  const std::string baseline = test::ok(notes::create_folder(*state_, ".quorvel-baseline", std::nullopt));
  const std::string ids[] = {
      note(".plan", "plan\n"), note("..", "dots\n"), note("...x", "dots x\n"),
      note("In config", "config\n", config), note("In baseline", "baseline\n", baseline),
  };
  export_all();
  for (const auto& id : ids) {
    const fs::path file = file_of(id);
    for (const auto& part : file.lexically_relative(out_)) EXPECT_FALSE(part.string().starts_with('.')) << file;
    write_body(file, body_of(file) + "edited\n");
    test::set_mtime_ms(file, now_ms() + kDay);
  }

  const auto summary = import();
  EXPECT_EQ(summary.imported_notes, std::size(ids));
  for (const auto& id : ids) EXPECT_TRUE(load(id).body.ends_with("\nedited\n")) << load(id).title;
}

// The user settles a conflict in its file, as with any merge tool: left as written, the file is
// still in conflict and nothing changes; once changed, its text goes into the vault.
TEST_F(ExchangeEdits, AConflictIsSettledFromItsFile) {
  const std::string id = changed_on_both_sides("Clash", "c\n");
  const fs::path file = file_of(id);
  const auto first = import();
  EXPECT_EQ(first.conflicts, 1u);
  const std::string marked = test::read_file(file);
  ASSERT_NE(marked.find("<<<<<<<"), std::string::npos);
  for (int again = 0; again < 3; ++again) {
    const auto summary = import();
    EXPECT_EQ(summary.conflicts, 1u);
    EXPECT_EQ(summary.conflict_files, std::vector<std::string>{file.string()});
    EXPECT_EQ(summary.imported_notes, 0u);
    EXPECT_EQ(test::read_file(file), marked);
    EXPECT_EQ(load(id).body, "a\nvault side\nc\n");
  }

  write_body(file, "a\nboth sides\nc\n");
  const auto settled = import();
  EXPECT_EQ(settled.imported_notes, 1u);
  EXPECT_EQ(settled.conflicts, 0u);
  EXPECT_EQ(load(id).body, "a\nboth sides\nc\n");
  EXPECT_EQ(test::read_file(out_ / ".quorvel-baseline" / (id + ".md")), "a\nboth sides\nc\n");
  const auto after = import();
  EXPECT_EQ(after.conflicts + after.imported_notes, 0u);
  export_all();
  EXPECT_EQ(body_of(file_of(id)), "a\nboth sides\nc\n");
}

// Changed in the vault while the conflict waited, the note keeps that change beside the settlement.
TEST_F(ExchangeEdits, ASettlementKeepsWhatTheVaultChangedMeanwhile) {
  const std::string id = changed_on_both_sides("Clash", "c\n\nd\n");
  const fs::path file = file_of(id);
  ASSERT_EQ(import().conflicts, 1u);

  save(id, "a\nvault side\nc\n\nd, later\n");
  write_body(file, "a\nsettled\nc\n\nd\n");
  const auto settled = import();
  EXPECT_EQ(settled.imported_notes, 1u);
  EXPECT_EQ(load(id).body, "a\nsettled\nc\n\nd, later\n");
  EXPECT_EQ(body_of(file), "a\nsettled\nc\n\nd, later\n");
}

TEST_F(ExchangeEdits, AConflictCopyLeftAloneChangesNothing) {
  const std::string id = changed_on_both_sides("Copy", "c\n");
  const fs::path file = file_of(id);
  const std::string exported = test::read_file(out_ / ".quorvel-baseline" / (id + ".md"));
  {
    test::TempDir empty_bin;
    test::ScopedEnv no_git("PATH", empty_bin.path().string());
    ASSERT_EQ(import().conflicts, 1u);
  }
  const fs::path copy = file.parent_path() / "Copy.conflict.md";
  const std::string copied = test::read_file(copy);
  // The user puts the note's file back as it was exported; the copy stays.
  write_body(file, exported);
  test::set_mtime_ms(file, exported_mtime(id));
  const std::string restored = test::read_file(file);

  for (int again = 0; again < 2; ++again) {
    const auto summary = import();
    EXPECT_EQ(summary.conflict_files, std::vector<std::string>{copy.string()});
    EXPECT_EQ(summary.imported_notes, 0u);
    EXPECT_EQ(test::read_file(copy), copied);
    EXPECT_EQ(test::read_file(file), restored);
    EXPECT_EQ(load(id).body, "a\nvault side\nc\n");
  }
}

// With git still missing, the note's file fails to merge at every import: the copy the user is
// settling is not written over, and the settlement goes into the vault.
TEST_F(ExchangeEdits, AConflictCopySettledWhileMergesStillFail) {
  const std::string id = changed_on_both_sides("Copy", "c\n");
  const fs::path file = file_of(id);
  test::TempDir empty_bin;
  test::ScopedEnv no_git("PATH", empty_bin.path().string());
  ASSERT_EQ(import().conflicts, 1u);
  const fs::path copy = file.parent_path() / "Copy.conflict.md";
  write_body(copy, "a\nsettled\nc\n");
  const std::string settled = test::read_file(copy);

  const auto summary = import();
  EXPECT_EQ(test::read_file(copy), settled);
  EXPECT_EQ(load(id).body, "a\nsettled\nc\n");
  EXPECT_EQ(summary.imported_notes, 1u);
}

TEST_F(ExchangeEdits, FilesThatCannotBeReadAreNamed) {
  note("Readable", "fine\n");
  export_all();
  test::write_text(out_ / "Latin-1.md", "caf\xE9\n");
  test::write_text(out_ / "Sub" / "bad.md", "---\nid: x\n---\n\n\xFF\xFE");
  const auto summary = import();
  std::vector<std::string> named = summary.unreadable_files;
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<std::string>{(out_ / "Latin-1.md").string(), (out_ / "Sub" / "bad.md").string()}));
  EXPECT_EQ(summary.created_notes, 0u);
}

// A copied file with the manifest gone: two files name one note, each with an edit of its own.
TEST_F(ExchangeEdits, TwoFilesForOneNoteNeverOverwriteEachOther) {
  const std::string id = note("Twin", "one\ntwo\nthree\n");
  export_all();
  const fs::path first = file_of(id), second = first.parent_path() / "Twin copy.md";
  fs::remove(out_ / ".quorvel-export-manifest.json");
  test::write_text(second, test::read_file(first));
  write_body(first, "one, first\ntwo\nthree\n");
  write_body(second, "one\ntwo\nthree, second\n");

  for (int run = 0; run < 2; ++run) {
    const auto summary = import();
    EXPECT_EQ(summary.imported_notes, run == 0 ? 1u : 0u);
    EXPECT_EQ(summary.conflicts, 1u);
    ASSERT_EQ(summary.conflict_files.size(), 1u);
    // Whichever file came first is in the vault; the other holds its own edit beside it.
    const bool first_won = load(id).body == "one, first\ntwo\nthree\n";
    EXPECT_TRUE(first_won || load(id).body == "one\ntwo\nthree, second\n") << load(id).body;
    const fs::path other = first_won ? second : first;
    EXPECT_EQ(summary.conflict_files[0], other.string());
    const std::string kept = body_of(other);
    EXPECT_NE(kept.find(first_won ? "three, second" : "one, first"), std::string::npos) << kept;
    EXPECT_NE(kept.find("<<<<<<<"), std::string::npos) << kept;
  }
}

}  // namespace
}  // namespace quorvel::exchange
