/*
 * Pins down the vault registry, the file vaults.json in the data directory, and the folder that
 * belongs to each entry. The plain tests check the JSON text in both directions; the fixture tests
 * call the registry functions on a temporary directory and then read the files back. Listing is
 * more than a read: it can adopt a database lying directly in the data directory, or bring back
 * vault folders when the registry does not parse. The failure tests compare the disk before and
 * after, because a change that fails must leave the earlier state whole.
 */
#include "vault/vaults.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "store/db.hpp"
#include "store/sql.hpp"
#include "support/fake_env.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::vault::vaults {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, so a test can write into a data directory that does not exist
// yet. Binary mode keeps the bytes as given, and the temporary stream closes at the end of its
// statement, so the file is complete on return.
void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Directory iteration has no fixed order, hence the sort before comparing. A missing folder also
// gives an empty list, so an empty result alone does not prove that the folder exists.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& item : fs::directory_iterator(dir)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The second entry differs in its two times, so swapping them would be noticed, and its name holds
// quotes and a non-ASCII letter to exercise the escaping.
const VaultEntry kFirst{"6f1c2a0e-3b4d-4c5e-8f60-718293a4b5c6", "Work", "local", 1700000000000, 1700000000000};
const VaultEntry kSecond{"0a1b2c3d-4e5f-4061-8273-849506a7b8c9", "Caf\u00e9 \"notes\"", "online", 1700000000001,
                         1700000005000};

// The exact form on disk: two blanks per level, keys in this order, quotes escaped, the accented
// letter written as plain UTF-8, and no line break at the end.
constexpr std::string_view kTwoVaultsFile =
    "{\n"
    "  \"vaults\": [\n"
    "    {\n"
    "      \"id\": \"6f1c2a0e-3b4d-4c5e-8f60-718293a4b5c6\",\n"
    "      \"name\": \"Work\",\n"
    "      \"kind\": \"local\",\n"
    "      \"created_at\": 1700000000000,\n"
    "      \"last_opened\": 1700000000000\n"
    "    },\n"
    "    {\n"
    "      \"id\": \"0a1b2c3d-4e5f-4061-8273-849506a7b8c9\",\n"
    "      \"name\": \"Caf\u00e9 \\\"notes\\\"\",\n"
    "      \"kind\": \"online\",\n"
    "      \"created_at\": 1700000000001,\n"
    "      \"last_opened\": 1700000005000\n"
    "    }\n"
    "  ]\n"
    "}";

class Vaults : public ::testing::Test {
 protected:
  // Later than every time in kFirst and kSecond, so a value stamped during a test cannot be
  // mistaken for one that was read from the file.
  static constexpr std::int64_t kNow = 1'750'000'000'000;
  Vaults() { env_.set_clock(kNow); }

  test::TempDir temp_;
  test::FakeEnv env_;
  // A data directory that does not exist yet, as on a first start.
  Paths paths_{temp_ / "share" / "com.quorvel.desktop", env_};

  fs::path registry() const { return paths_.registry(); }
  void write_registry(std::string_view text) { write_text(registry(), text); }
  // A failed list is reported and then returned as an empty vector, so the calling test carries
  // on. Tests that index the result should assert its size first. The call may itself change the
  // disk through adoption or recovery.
  std::vector<VaultEntry> listed() {
    auto entries = list(paths_);
    EXPECT_TRUE(entries) << (entries ? "" : entries.error().message());
    return entries ? *entries : std::vector<VaultEntry>{};
  }
};

TEST(VaultsFile, EncodesTheExactBytes) {
  struct Case {
    std::vector<VaultEntry> vaults;
    std::string bytes;
  };
  const Case cases[] = {
      {{}, "{\n  \"vaults\": []\n}"},
      {{kFirst},
       "{\n  \"vaults\": [\n    {\n      \"id\": \"6f1c2a0e-3b4d-4c5e-8f60-718293a4b5c6\",\n"
       "      \"name\": \"Work\",\n      \"kind\": \"local\",\n      \"created_at\": 1700000000000,\n"
       "      \"last_opened\": 1700000000000\n    }\n  ]\n}"},
      {{kFirst, kSecond}, std::string(kTwoVaultsFile)},
  };
  for (const auto& c : cases) {
    auto bytes = encode_registry({c.vaults});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, c.bytes);
    // Reading the bytes back must give equal entries, so encoder and decoder cannot drift apart
    // together with the expected text.
    EXPECT_EQ(decode_registry(*bytes)->vaults, c.vaults);
  }
}

// The keys come in the order id, name, kind, created_at, last_opened. An object that sorted its
// keys would put created_at first.
TEST(VaultsFile, EntryRecordIsCompactWithKeysInOrder) {
  EXPECT_EQ(entry_json(kSecond).dump(),
            "{\"id\":\"0a1b2c3d-4e5f-4061-8273-849506a7b8c9\",\"name\":\"Caf\u00e9 \\\"notes\\\"\","
            "\"kind\":\"online\",\"created_at\":1700000000001,\"last_opened\":1700000005000}");
}

std::string one_entry(std::string_view members) {
  return "{\"vaults\": [{" + std::string(members) + "}]}";
}

// The smallest complete entry. Cases below append to it, either an unknown key, which is accepted,
// or a second copy of a known key, which is not.
constexpr std::string_view kMembers =
    R"("id": "a", "name": "n", "kind": "local", "created_at": 1, "last_opened": 2)";

TEST(VaultsFile, DecodesLenientlyAboutExtraKeysAndStrictlyAboutEntryKeys) {
  struct Case {
    std::string text;
    bool parses;
  };
  // Unknown keys may even repeat, as "version" does, while a repeated "vaults", "id" or
  // "last_opened" is refused. Times must be written as integers: 1.0 and 1e3 fail although their
  // values are whole. The upper limit is that of a signed 64-bit number, so 9223372036854775807 is
  // read and 9223372036854775808 is refused.
  const Case cases[] = {
      {one_entry(kMembers), true},
      {R"({"vaults": []})", true},
      {" \n{\"vaults\":[]}\n ", true},
      {one_entry(std::string(kMembers) + R"(, "color": "red", "extra": {"id": 1, "id": 2})"), true},
      {R"({"version": 3, "vaults": [], "version": 4})", true},
      {one_entry(R"("last_opened": 2, "created_at": 1, "kind": "k", "name": "n", "id": "a")"), true},
      {one_entry(R"("id": "a", "name": "n", "kind": "local", "created_at": -5, "last_opened": 9223372036854775807)"),
       true},
      {"", false},
      {"not json", false},
      {"{\"vaults\": []} trailing", false},
      {"[]", false},
      {"{}", false},
      {R"({"vaults": {}})", false},
      {R"({"vaults": [], "vaults": []})", false},
      {R"({"vaults": [1]})", false},
      {one_entry(R"("id": "a", "name": "n", "kind": "local", "created_at": 1)"), false},
      {one_entry(std::string(kMembers) + R"(, "id": "b")"), false},
      {one_entry(std::string(kMembers) + R"(, "last_opened": 3)"), false},
      {one_entry(R"("id": "a", "name": "n", "kind": "local", "created_at": 1.5, "last_opened": 2)"), false},
      {one_entry(R"("id": "a", "name": "n", "kind": "local", "created_at": 1.0, "last_opened": 2)"), false},
      {one_entry(R"("id": "a", "name": "n", "kind": "local", "created_at": 1e3, "last_opened": 2)"), false},
      {one_entry(R"("id": "a", "name": "n", "kind": "local", "created_at": "1", "last_opened": 2)"), false},
      {one_entry(R"("id": "a", "name": "n", "kind": "local", "created_at": 1, "last_opened": 9223372036854775808)"),
       false},
      {one_entry(R"("id": 7, "name": "n", "kind": "local", "created_at": 1, "last_opened": 2)"), false},
      {one_entry(R"("id": "a", "name": null, "kind": "local", "created_at": 1, "last_opened": 2)"), false},
      {"{\"vaults\": [{\"id\": \"\xff\", \"name\": \"n\", \"kind\": \"l\", \"created_at\": 1, \"last_opened\": 2}]}",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_registry(c.text).has_value(), c.parses) << c.text;
}

// Listing creates the data directory itself, but no registry, no lock file and no vaults folder.
TEST_F(Vaults, FirstListIsEmptyAndWritesNothing) {
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(fs::is_directory(paths_.data_dir));
  EXPECT_TRUE(names_in(paths_.data_dir).empty());
}

TEST_F(Vaults, SaveWritesTheFileAndLeavesNoTemporary) {
  ASSERT_TRUE(save_registry(paths_, {{kFirst, kSecond}}));
  EXPECT_EQ(test::read_file(registry()), kTwoVaultsFile);
  // Saving directly leaves no lock file either. The lock file appears with the operations that
  // read, change and save, such as rename.
  EXPECT_EQ(names_in(paths_.data_dir), std::vector<std::string>{"vaults.json"});
  EXPECT_EQ(load_registry(paths_.data_dir)->vaults, (std::vector<VaultEntry>{kFirst, kSecond}));
}

TEST_F(Vaults, CreateAppendsAnEntryWithAnEmptyFolder) {
  ASSERT_TRUE(save_registry(paths_, {{kFirst}}));
  // This layer stores the name exactly as given; trimming and the length bound belong to the
  // commands above it.
  auto created = create(paths_, "  Blanks stay  ", "online");
  ASSERT_TRUE(created) << created.error().message();
  // The form of a random UUID, version 4: the third group starts with 4 and the fourth with 8, 9,
  // a or b.
  EXPECT_TRUE(std::regex_match(created->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(created->name, "  Blanks stay  ");
  EXPECT_EQ(created->kind, "online");
  EXPECT_EQ(created->created_at, kNow);
  EXPECT_EQ(created->last_opened, kNow);
  EXPECT_EQ(listed(), (std::vector<VaultEntry>{kFirst, *created}));
  const fs::path folder = paths_.vaults_dir() / created->id;
  EXPECT_TRUE(fs::is_directory(folder));
  // Creating a vault makes only its folder. The database file appears when the vault is first
  // opened.
  EXPECT_TRUE(names_in(folder).empty());
  EXPECT_EQ(*db_path(paths_, created->id), folder / "vault.sqlite");
  EXPECT_EQ(get(paths_, created->id)->name, "  Blanks stay  ");
}

TEST_F(Vaults, GetRenameAndMarkOpenedWorkOnTheFirstEntryWithTheId) {
  write_registry(kTwoVaultsFile);
  EXPECT_EQ(*get(paths_, kSecond.id), kSecond);
  EXPECT_EQ(get(paths_, "unknown").error().message(), "not found");

  // An empty name is accepted here, unlike in the commands, which ask for one.
  ASSERT_TRUE(rename(paths_, kSecond.id, ""));
  EXPECT_EQ(get(paths_, kSecond.id)->name, "");

  const std::string before = test::read_file(registry());
  EXPECT_EQ(rename(paths_, "unknown", "x").error().message(), "not found");
  // Marking an unknown id succeeds silently where renaming it is an error. Neither touches the
  // registry's bytes.
  EXPECT_TRUE(mark_opened(paths_, "unknown"));
  EXPECT_EQ(test::read_file(registry()), before);
  // The lock file stays on disk after the lock is released, so its presence does not mean that
  // anyone holds it.
  EXPECT_EQ(names_in(paths_.data_dir), (std::vector<std::string>{"vaults.json", "vaults.json.lock"}));

  ASSERT_TRUE(mark_opened(paths_, kFirst.id));
  const auto after = listed();
  EXPECT_EQ(after[0].id, kFirst.id);
  EXPECT_EQ(after[0].name, kFirst.name);
  EXPECT_EQ(after[0].created_at, kFirst.created_at);
  EXPECT_EQ(after[0].last_opened, kNow);
  // Only the entry with the id gets a new time; its neighbour keeps the one it had.
  EXPECT_EQ(after[1].last_opened, kSecond.last_opened);
}

TEST_F(Vaults, DeleteRemovesTheFolderWithEverythingAndTheEntry) {
  write_registry(kTwoVaultsFile);
  const fs::path folder = paths_.vaults_dir() / kFirst.id;
  // The WAL and shared-memory files stand beside the database and have to go with it.
  for (const char* name : {"vault.sqlite", "vault.sqlite-wal", "vault.sqlite-shm"}) write_text(folder / name, "x");
  write_text(paths_.vaults_dir() / kSecond.id / "vault.sqlite", "y");

  ASSERT_TRUE(delete_vault(paths_, kFirst.id));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(listed(), std::vector<VaultEntry>{kSecond});
  EXPECT_EQ(test::read_file(paths_.vaults_dir() / kSecond.id / "vault.sqlite"), "y");

  // A folder that is already gone: only the entry goes.
  fs::remove_all(paths_.vaults_dir() / kSecond.id);
  // A delete must not fail because its folder is missing, or the entry could never be removed.
  ASSERT_TRUE(delete_vault(paths_, kSecond.id));
  EXPECT_TRUE(listed().empty());

  // An unknown id changes nothing, not even the file.
  const std::string before = test::read_file(registry());
  // This folder has no entry. Deletion starts from the registry, so the folder must survive
  // although its name matches the id.
  write_text(paths_.vaults_dir() / "stray" / "vault.sqlite", "z");
  ASSERT_TRUE(delete_vault(paths_, "stray"));
  EXPECT_TRUE(fs::exists(paths_.vaults_dir() / "stray" / "vault.sqlite"));
  EXPECT_EQ(test::read_file(registry()), before);
}

TEST_F(Vaults, ExtraKeysAreReadAndDroppedByTheNextSave) {
  write_registry(R"({"schema": 2, "vaults": [{"id": "a", "name": "n", "kind": "local", "created_at": 1,
                     "last_opened": 2, "color": "red"}]})");
  ASSERT_EQ(listed().size(), 1u);
  ASSERT_TRUE(rename(paths_, "a", "renamed"));
  // A save writes only the known fields, so "schema" and "color" disappear with the first change,
  // and the layout becomes the standard one.
  EXPECT_EQ(test::read_file(registry()),
            "{\n  \"vaults\": [\n    {\n      \"id\": \"a\",\n      \"name\": \"renamed\",\n      \"kind\": \"local\",\n"
            "      \"created_at\": 1,\n      \"last_opened\": 2\n    }\n  ]\n}");
}

TEST_F(Vaults, AnUnparsableRegistryReadsAsEmpty) {
  // One time with a fraction is enough to make the whole file unparsable, not just this entry.
  // There are no vault folders to recover here, so nothing is listed.
  write_registry(one_entry(R"("id": "a", "name": "n", "kind": "local", "created_at": 1.5, "last_opened": 2)"));
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(get(paths_, "a").error().message(), "not found");
  EXPECT_EQ(rename(paths_, "a", "b").error().message(), "not found");
}

// Reading an unparsable file as empty is no leave to replace it with only the new state.
TEST_F(Vaults, AnUnreadableRegistrySurvivesACreate) {
  // The first 200 bytes end after the comma that follows the "Work" entry. That entry is complete,
  // but the brackets are never closed, so the text does not parse.
  const std::string damaged = std::string(kTwoVaultsFile.substr(0, 200));
  write_registry(damaged);
  auto created = create(paths_, "New", "local");
  ASSERT_TRUE(created) << created.error().message();
  // "Work" does not come back, although its entry can still be read in the text, because it has no
  // folder on disk.
  EXPECT_EQ(listed(), std::vector<VaultEntry>{*created});

  std::vector<std::string> kept;
  for (const auto& name : names_in(paths_.data_dir)) {
    // The rest of the name depends on the time and possibly a counter, so the copy is found by its
    // prefix.
    if (name.starts_with("vaults.json.unreadable-")) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::read_file(paths_.data_dir / kept[0]), damaged);

  // Once the registry reads again, saves replace it as usual and keep nothing more aside.
  ASSERT_TRUE(create(paths_, "Another", "local"));
  EXPECT_EQ(names_in(paths_.data_dir).size(), 4u);  // vaults, vaults.json, its lock, the kept copy
}

// Within one millisecond the second copy takes the next free name.
TEST_F(Vaults, UnreadableRegistriesKeptTwiceGetDistinctNames) {
  // Each round damages the registry again before saving. The fake clock stands still, so both
  // copies are made at kNow and would get the same name without the "-1".
  for (int i = 0; i < 2; ++i) {
    write_registry("damaged " + std::to_string(i));
    ASSERT_TRUE(save_registry(paths_, {}));
  }
  const std::string stem = "vaults.json.unreadable-" + std::to_string(kNow);
  EXPECT_EQ(names_in(paths_.data_dir), (std::vector<std::string>{"vaults.json", stem, stem + "-1"}));
  EXPECT_EQ(test::read_file(paths_.data_dir / stem), "damaged 0");
  EXPECT_EQ(test::read_file(paths_.data_dir / (stem + "-1")), "damaged 1");
}

// What a crash between writing "vaults.json.tmp" and the rename leaves: the old registry and a
// partial temporary file. The old registry is what is read; the next save replaces the stray.
TEST_F(Vaults, AStrayTemporaryFileFromACrashIsNeverRead) {
  write_registry(kTwoVaultsFile);
  write_text(paths_.data_dir / "vaults.json.tmp", "{\n  \"vaults\": [\n    {\n      \"id\": \"half");
  EXPECT_EQ(listed(), (std::vector<VaultEntry>{kFirst, kSecond}));
  ASSERT_TRUE(rename(paths_, kFirst.id, "After"));
  // The save writes its own text under this name and renames it over the registry, so the
  // half-written content is gone as well.
  EXPECT_FALSE(fs::exists(paths_.data_dir / "vaults.json.tmp"));
  EXPECT_EQ(get(paths_, kFirst.id)->name, "After");
}

TEST_F(Vaults, AFailedWriteLeavesTheRegistryAsItWas) {
  write_registry(kTwoVaultsFile);
  // A folder under the lock file's name cannot be opened for writing, so the operation fails
  // before it reaches the registry.
  fs::create_directories(paths_.data_dir / "vaults.json.lock");
  auto renamed = rename(paths_, kFirst.id, "Lost");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().message(), "io: Is a directory");
  EXPECT_EQ(test::read_file(registry()), kTwoVaultsFile);

  auto created = create(paths_, "Lost", "local");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, VaultsError::Kind::Io);
  EXPECT_EQ(test::read_file(registry()), kTwoVaultsFile);
}

TEST_F(Vaults, ANameThatCannotBeEncodedIsAJsonErrorAndChangesNothing) {
  write_registry(kTwoVaultsFile);
  // The byte 0xff never occurs in valid UTF-8, so the name cannot become JSON. The encoding has to
  // fail before the file is replaced for the old registry to survive.
  auto renamed = rename(paths_, kFirst.id, "bad \xff byte");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().kind, VaultsError::Kind::Json);
  EXPECT_TRUE(renamed.error().message().starts_with("json: ")) << renamed.error().message();
  EXPECT_EQ(test::read_file(registry()), kTwoVaultsFile);
}

TEST_F(Vaults, AnUnreadableRegistryFileIsAnIoError) {
  fs::create_directories(registry());  // a folder where the file should be
  auto entries = list(paths_);
  ASSERT_FALSE(entries);
  // A registry that cannot be read at all is an error, whereas one that reads but does not parse
  // counts as empty. Taking this case as empty would hide the user's vaults.
  EXPECT_EQ(entries.error().message(), "io: Is a directory");
}

TEST_F(Vaults, OnlyPlainNamesAreVaultIds) {
  struct Case {
    std::string id;
    bool plain;
  };
  // An id becomes one folder name, so separators, the empty text, "." and ".." are refused. Other
  // names with dots, such as "..." and ".hidden", are ordinary. The last case gives its length
  // because a plain literal would stop at the zero byte and become "a", which is accepted.
  const Case cases[] = {
      {"6f1c2a0e-3b4d-4c5e-8f60-718293a4b5c6", true},
      {"My Vault", true},
      {"...", true},
      {".hidden", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../other", false},
      {"a/b", false},
      {"/etc", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_plain_id(c.id), c.plain) << c.id;
    // None of these ids is registered: db_path checks the form of the id and does not look it up.
    auto path = db_path(paths_, c.id);
    EXPECT_EQ(path.has_value(), c.plain) << c.id;
    if (!path) {
      EXPECT_EQ(path.error().message(), "invalid vault id");
    }
  }
}

// A hand-edited entry must not turn a delete into the removal of the data directory.
TEST_F(Vaults, DeleteRefusesAnEntryWhoseIdIsNotAPlainName) {
  write_registry(one_entry(R"("id": "..", "name": "n", "kind": "local", "created_at": 1, "last_opened": 2)"));
  write_text(paths_.data_dir / "keep.txt", "precious");
  auto deleted = delete_vault(paths_, "..");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message(), "invalid vault id");
  EXPECT_EQ(test::read_file(paths_.data_dir / "keep.txt"), "precious");
  // The refusal comes before any change, so the entry stays in the registry too.
  EXPECT_EQ(listed().size(), 1u);
}

// Starts each test with a database placed directly in the data directory and no registry. Its
// content is just the word "database", which is enough because adoption moves the files without
// opening them.
class LegacyAdoption : public Vaults {
 protected:
  void SetUp() override {
    write_text(legacy("vault.sqlite"), "database");
  }
  fs::path legacy(std::string_view name) const { return paths_.data_dir / name; }
};

TEST_F(LegacyAdoption, MovesTheDatabaseWithItsCompanionsIntoANewVault) {
  write_text(legacy("vault.sqlite-wal"), "wal");
  const auto entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  const VaultEntry& adopted = entries[0];
  EXPECT_EQ(adopted.name, "My Vault");
  EXPECT_EQ(adopted.kind, "local");
  EXPECT_EQ(adopted.created_at, kNow);
  EXPECT_EQ(adopted.last_opened, kNow);
  const fs::path folder = paths_.vaults_dir() / adopted.id;
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"vault.sqlite", "vault.sqlite-wal"}));
  EXPECT_EQ(test::read_file(folder / "vault.sqlite"), "database");
  EXPECT_EQ(test::read_file(folder / "vault.sqlite-wal"), "wal");
  // The data directory no longer holds the database or its WAL: they were moved, not copied.
  EXPECT_EQ(names_in(paths_.data_dir), (std::vector<std::string>{"vaults", "vaults.json", "vaults.json.lock"}));

  // Adoption happens once. The second list finds the registered vault and returns the same id
  // without making another folder.
  EXPECT_EQ(listed(), entries);
  EXPECT_EQ(names_in(paths_.vaults_dir()), std::vector<std::string>{adopted.id});
}

TEST_F(LegacyAdoption, MovesEveryCompanionOrNone) {
  // Each file holds its own name as content. With the database itself that makes four files, which
  // must arrive together in the new folder.
  for (const char* companion : {"vault.sqlite-wal", "vault.sqlite-shm", "vault.sqlite-journal"}) {
    write_text(legacy(companion), companion);
  }
  const auto entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(names_in(paths_.vaults_dir() / entries[0].id),
            (std::vector<std::string>{"vault.sqlite", "vault.sqlite-journal", "vault.sqlite-shm", "vault.sqlite-wal"}));
}

TEST_F(LegacyAdoption, WithoutCompanions) {
  const auto entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(names_in(paths_.vaults_dir() / entries[0].id), std::vector<std::string>{"vault.sqlite"});
}

TEST_F(LegacyAdoption, LeavesTheFileWhereItIsWhenVaultsAreRegistered) {
  write_registry(kTwoVaultsFile);
  // With a readable registry that has entries, the loose database is neither adopted nor removed.
  EXPECT_EQ(listed(), (std::vector<VaultEntry>{kFirst, kSecond}));
  EXPECT_EQ(test::read_file(legacy("vault.sqlite")), "database");
}

// An unreadable registry may well list vaults: its vault folders come back first, and the earlier
// layout's database is adopted only when there are none.
TEST_F(LegacyAdoption, WaitsForTheVaultsOfAnUnreadableRegistry) {
  // The text breaks off inside the first entry, after the name. The recovered vault therefore
  // keeps "Work", while the kind and the times, which the text lacks, come out as "local" and the
  // current time.
  write_registry("{\"vaults\": [{\"id\": \"" + kFirst.id + "\", \"name\": \"Work\"");
  write_text(paths_.vaults_dir() / kFirst.id / "vault.sqlite", "kept");
  auto entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], (VaultEntry{kFirst.id, "Work", "local", kNow, kNow}));
  EXPECT_EQ(test::read_file(legacy("vault.sqlite")), "database");

  // With the folder gone and the registry damaged again, there is nothing to recover, and the
  // loose database gets its turn.
  fs::remove_all(paths_.vaults_dir() / kFirst.id);
  write_registry("{\"vaults\": [");
  entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "My Vault");
  EXPECT_FALSE(fs::exists(legacy("vault.sqlite")));
}

// A rename that fails with `error` when it moves a file from or to `name`, and renames otherwise.
detail::RenameFile rename_failing(std::string name, std::errc error) {
  // Checking both ends lets one helper serve two cases: a companion is recognised where it leaves,
  // the registry where the temporary file is renamed onto it. A matching call returns before it
  // touches the disk.
  return [name = std::move(name), error](const fs::path& from, const fs::path& to) {
    if (from.filename() == name || to.filename() == name) return std::make_error_code(error);
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
}

// A companion left behind would hold transactions the moved database no longer sees: a failed
// move puts everything back and registers nothing.
TEST_F(LegacyAdoption, AFailedCompanionMoveIsRolledBack) {
  write_text(legacy("vault.sqlite-wal"), "wal");
  write_text(legacy("vault.sqlite-shm"), "shm");
  // Only the shared-memory file refuses to move, so whatever was moved before it has to be carried
  // back.
  auto entries = detail::list_with(paths_, rename_failing("vault.sqlite-shm", std::errc::device_or_resource_busy));
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().message(), "io: Device or resource busy");
  EXPECT_EQ(test::read_file(legacy("vault.sqlite")), "database");
  EXPECT_EQ(test::read_file(legacy("vault.sqlite-wal")), "wal");
  EXPECT_EQ(test::read_file(legacy("vault.sqlite-shm")), "shm");
  // The folder made for the new vault must go as well, or it would remain without an entry.
  EXPECT_TRUE(names_in(paths_.vaults_dir()).empty());
  EXPECT_FALSE(fs::exists(registry()));

  // Nothing was lost: the next attempt adopts everything.
  const auto adopted = listed();
  ASSERT_EQ(adopted.size(), 1u);
  EXPECT_EQ(names_in(paths_.vaults_dir() / adopted[0].id),
            (std::vector<std::string>{"vault.sqlite", "vault.sqlite-shm", "vault.sqlite-wal"}));
}

// Moved but unregistered, the database would be invisible to every later list.
TEST_F(LegacyAdoption, AFailedRegistryWriteIsRolledBack) {
  // This fails the last step, the rename onto vaults.json, when the database already lies in its
  // new folder. Undoing it means moving the database back, removing the folder and clearing the
  // temporary file.
  auto entries = detail::list_with(paths_, rename_failing("vaults.json", std::errc::is_a_directory));
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().message(), "io: Is a directory");
  EXPECT_EQ(test::read_file(legacy("vault.sqlite")), "database");
  EXPECT_TRUE(names_in(paths_.vaults_dir()).empty());
  for (const auto& name : names_in(paths_.data_dir)) EXPECT_FALSE(name.starts_with("vaults.json.tmp")) << name;
}

// With a real vault whose last transaction is still only in its WAL, as after a crash: the
// adopted vault must still hold that transaction.
TEST_F(LegacyAdoption, KeepsTransactionsThatAreOnlyInTheWal) {
  // The placeholder is no real database, so it makes room for one that can be opened.
  fs::remove(legacy("vault.sqlite"));
  const fs::path source = temp_ / "source";
  fs::create_directories(source);
  {
    auto db = store::Db::open(source / "vault.sqlite", "passphrase");
    ASSERT_TRUE(db) << db.error().message();
    // Turns off the automatic checkpoint, which would otherwise be free to copy the inserted row
    // from the WAL into the main file.
    ASSERT_TRUE(sql_of(*db).execute_script("PRAGMA wal_autocheckpoint = 0"));
    ASSERT_TRUE(sql_of(*db).execute("INSERT INTO meta(k, v) VALUES ('only_in_wal', ?1)", std::string("kept")));
    // The copies are made while the database is still open, because closing the last connection
    // normally checkpoints the WAL and deletes it. The shared-memory file can be left out, since
    // SQLite rebuilds it from the WAL.
    for (const char* name : {"vault.sqlite", "vault.sqlite-wal"}) fs::copy_file(source / name, legacy(name));
  }
  const auto entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  auto db = store::Db::open(*db_path(paths_, entries[0].id), "passphrase");
  ASSERT_TRUE(db) << db.error().message();
  // If the WAL had been lost or separated from its database, the database would still open, but
  // this row would be missing.
  auto value = sql_of(*db).query_one("SELECT v FROM meta WHERE k = 'only_in_wal'", [](store::Row& row) { return row.text(0); });
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(*value, "kept");
}

}  // namespace
}  // namespace quorvel::vault::vaults
