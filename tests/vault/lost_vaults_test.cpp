// What vanishes or gets replaced where a vault meets the files around it: a damaged vault list, a
// database that a sync tool emptied or removed, an export aimed at the vault's own files and a
// deletion that another process meets halfway. Driven through the command driver, as the window
// would drive the core.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "support/fake_env.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "vault/driver_process.hpp"
#include "vault/vaults.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The reply of a command that succeeds and has nothing to return.
const json kOk = {{"ok", nullptr}};
constexpr const char* kPassphrase = "right passphrase";

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// are in place before the next command is sent.
void write_bytes(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class LostVaults : public ::testing::Test {
 protected:
  // A vault that was opened and holds one note, locked again.
  std::string used_vault(Driver& driver, const std::string& name) {
    json created = driver.call("vaults_create_local", {{"name", name}});
    EXPECT_TRUE(created.contains("ok")) << created;
    const std::string id = created["ok"]["id"].get<std::string>();
    // The first opening sets the passphrase and makes the database. From then on a missing
    // database counts as a loss and not as a new vault.
    EXPECT_EQ(driver.open(id, kPassphrase), kOk);
    EXPECT_TRUE(driver.call("save_note", {{"title", name}, {"body", "kept\n"}}).contains("ok"));
    EXPECT_EQ(driver.call("lock_vault"), kOk);
    return id;
  }
  fs::path folder(const std::string& id) const { return data_.path() / "vaults" / id; }
  fs::path database(const std::string& id) const { return folder(id) / "vault.sqlite"; }

  // Declared before the driver, so it is destroyed after it: the process gets its chance to end
  // before its folder is removed.
  TempDir data_;
  Driver driver_{data_.path()};
};

std::set<std::string> ids_of(const json& entries) {
  std::set<std::string> ids;
  for (const auto& entry : entries) ids.insert(entry["id"].get<std::string>());
  return ids;
}

TEST_F(LostVaults, ADamagedListFindsItsVaultsAgainAndSaysWhereTheOldFileLies) {
  struct Case {
    const char* what;
    std::string (*damage)(const std::string& file);
    const char* first_name;  // what the damaged text still tells of the first vault
  };
  // Where the text holds no names, the vault gets a general one. Half a file still contains the
  // first entry, and "Work" is created first, so its name survives the cut.
  const Case cases[] = {
      {"garbage", [](const std::string&) { return std::string("\x01\x7f not a list"); }, "Recovered vault"},
      {"an empty file", [](const std::string&) { return std::string(); }, "Recovered vault"},
      {"half a file", [](const std::string& file) { return file.substr(0, file.size() / 2); }, "Work"},
      {"an entry missing a field",
       [](const std::string& file) {
         // The comma goes too, so the text stays valid JSON and only the field is missing. If the
         // list were ever written differently, find would return npos and erase would throw, so
         // the case cannot pass on an undamaged list.
         std::string text = file;
         text.erase(text.find("\"kind\": \"local\","), std::string_view("\"kind\": \"local\",").size());
         return text;
       },
       "Work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Its own folder and process for each case, so that vaults and set-aside lists from an earlier
    // case do not count in this one.
    TempDir data;
    Driver driver(data.path());
    const std::string work = used_vault(driver, "Work");
    const std::string home = used_vault(driver, "Home");
    const std::string damaged = c.damage(read_file(data.path() / "vaults.json"));
    write_bytes(data.path() / "vaults.json", damaged);

    json listed = driver.call("vaults_list");
    ASSERT_TRUE(listed.contains("ok")) << listed;
    // Garbage and an empty file contain no ids, so these must be found from something other than
    // the list.
    EXPECT_EQ(ids_of(listed["ok"]), (std::set<std::string>{work, home}));
    for (const auto& entry : listed["ok"]) {
      if (entry["id"] == work) {
        EXPECT_EQ(entry["name"], c.first_name);
      }
    }

    json kept = driver.call("vaults_damaged_list");
    ASSERT_TRUE(kept.contains("ok") && kept["ok"].is_string()) << kept;
    EXPECT_EQ(fs::path(kept["ok"].get<std::string>()).parent_path(), data.path());
    // The old file is kept byte for byte, in the data folder itself, so nothing that could still
    // be read from it by hand is lost.
    EXPECT_EQ(read_file(kept["ok"].get<std::string>()), damaged);

    // A vault made afterwards joins them; none is lost again.
    ASSERT_TRUE(driver.call("vaults_create_local", {{"name", "New"}}).contains("ok"));
    EXPECT_EQ(driver.call("vaults_list")["ok"].size(), 3u);
    // Being listed is not enough: the recovered entry must still lead to the database, with its
    // old passphrase and its note.
    ASSERT_EQ(driver.open(home, kPassphrase), kOk);
    EXPECT_EQ(driver.call("list_notes")["ok"].size(), 1u);
  }
}

TEST_F(LostVaults, AReadableListHasNothingToReport) {
  used_vault(driver_, "Work");
  EXPECT_EQ(driver_.call("vaults_list")["ok"].size(), 1u);
  // With no damaged list the value is null, where the damaged cases give a path.
  EXPECT_EQ(driver_.call("vaults_damaged_list"), kOk);
}

TEST_F(LostVaults, AUsedVaultWhoseDatabaseIsGoneIsAnErrorNamingTheFile) {
  const std::string id = used_vault(driver_, "Work");
  struct Case {
    const char* what;
    void (*damage)(const fs::path& database);
    const char* error;
  };
  const Case cases[] = {
      {"removed", [](const fs::path& db) { fs::remove(db); }, "vaults: database file missing: "},
      {"emptied", [](const fs::path& db) { fs::resize_file(db, 0); }, "vaults: database file empty: "},
  };
  // Read while the vault is locked and written back at the end of each case, so the emptying
  // starts from a complete database and not from a removed one.
  const std::string kept = read_file(database(id));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage(database(id));
    const bool existed = fs::exists(database(id));
    // The right and a wrong passphrase get the same error, so the state of the file is reported
    // ahead of any complaint about the passphrase.
    for (const char* passphrase : {kPassphrase, "any other"}) {
      EXPECT_EQ(driver_.open(id, passphrase)["error"], c.error + database(id).string());
      // SQLite creates a missing file and takes an empty one for a new database. A refused opening
      // must therefore leave the file as it was, absent or at 0 bytes, or the next attempt would
      // find an empty vault in place of the lost one.
      EXPECT_EQ(fs::exists(database(id)), existed);
      if (existed) {
        EXPECT_EQ(fs::file_size(database(id)), 0u);
      }
    }
    write_bytes(database(id), kept);
    ASSERT_EQ(driver_.open(id, kPassphrase), kOk);
    EXPECT_EQ(driver_.call("list_notes")["ok"].size(), 1u);
    ASSERT_EQ(driver_.call("lock_vault"), kOk);
  }

  // A vault never opened is still made by its first opening.
  const std::string fresh = driver_.call("vaults_create_local", {{"name", "Fresh"}})["ok"]["id"];
  // There is no database here either, yet this succeeds: what makes a missing file an error is
  // that the vault was opened before.
  EXPECT_EQ(driver_.open(fresh, "new passphrase"), kOk);
}

TEST_F(LostVaults, NoExportWritesIntoTheVaultFolders) {
  const std::string id = used_vault(driver_, "Work");
  const std::string other = used_vault(driver_, "Other");
  ASSERT_EQ(driver_.open(id, kPassphrase), kOk);
  const std::string note = driver_.call("list_notes")["ok"][0]["id"];
  TempDir outside;
  // This path looks as if it lay outside the data folder but leads into the other vault, so
  // comparing the paths as plain text would let it through.
  fs::create_directory_symlink(folder(other), outside.path() / "link");
  const std::string before = read_file(database(id));
  const std::string before_other = read_file(database(other));

  // Existing files and a new name are both refused, in the open vault's folder as well as in
  // another's, and so is the list of vaults beside them.
  const fs::path note_targets[] = {database(id), folder(id) / "Work.md", database(other),
                                   data_.path() / "vaults.json", outside.path() / "link" / "vault.sqlite"};
  for (const auto& target : note_targets) {
    SCOPED_TRACE(target);
    json exported = driver_.call("export_note_markdown", {{"id", note}, {"targetPath", target.string()}});
    EXPECT_EQ(exported["error"], "vaults: export target lies in the vault folders: " + target.string());
  }
  // The data folder itself is refused too, since the vault folders lie inside it.
  const fs::path folder_targets[] = {folder(id), data_.path() / "vaults", data_.path(), outside.path() / "link"};
  for (const auto& target : folder_targets) {
    SCOPED_TRACE(target);
    json exported = driver_.call("export_vault_to_dir", {{"targetDir", target.string()}});
    EXPECT_EQ(exported["error"], "vaults: export target lies in the vault folders: " + target.string());
  }
  // The refusal must come before anything is written, so neither a note file nor the export's
  // manifest may be left behind.
  EXPECT_FALSE(fs::exists(folder(id) / "Work.md"));
  EXPECT_FALSE(fs::exists(folder(id) / ".quorvel-export-manifest.json"));
  EXPECT_EQ(read_file(database(other)), before_other);

  // Beside the data folder, exports go ahead.
  EXPECT_EQ(driver_.call("export_note_markdown", {{"id", note}, {"targetPath", (outside.path() / "Work.md").string()}}),
            kOk);
  ASSERT_EQ(driver_.call("lock_vault"), kOk);
  // Opening it afresh shows that the database on disk is still whole, not just the copy the driver
  // had in use.
  ASSERT_EQ(driver_.open(id, kPassphrase), kOk);
  EXPECT_EQ(driver_.call("list_notes")["ok"].size(), 1u);
  (void)before;
}

// A recursive removal takes the lock file before the folder: an opening that comes in between
// must not make a database in a vault that is going away.
TEST_F(LostVaults, AnOpeningDuringADeleteMakesNoDatabaseInTheFolderBeingRemoved) {
  const std::string id = used_vault(driver_, "Going");
  FakeEnv env;
  vault::vaults::Paths paths{data_.path(), env};
  json opened_meanwhile;
  // The callback stands in for the removal and plays it in slow motion: the lock file goes first,
  // then the other process tries to open the vault, then the rest goes. Errors come back through
  // the code and not as exceptions, and the last removal decides the result.
  auto deleted = vault::vaults::detail::delete_vault_with(paths, id, [&](const fs::path& removed) {
    std::error_code ec;
    fs::remove(removed / "vault.lock", ec);
    opened_meanwhile = driver_.open(id, kPassphrase);
    fs::remove_all(removed, ec);
    return ec;
  });
  ASSERT_TRUE(deleted) << deleted.error().message();
  // The vault is already unknown while its folder still exists, so it must leave the list before
  // its files are removed. In the opposite order this opening would find an entry and no lock
  // file.
  EXPECT_EQ(opened_meanwhile["error"], "vaults: not found") << opened_meanwhile;
  EXPECT_FALSE(fs::exists(folder(id)));
  EXPECT_EQ(driver_.call("vaults_list")["ok"], json::array());
}

}  // namespace
}  // namespace quorvel::test
