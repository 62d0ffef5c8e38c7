/*
 * Drives the full command table through a Registry bound to a fake application and a temporary
 * folder, sending JSON text in and checking the status and JSON text that come back. Each fixture
 * test begins with no vault open, so it has to create and open one before note commands succeed,
 * and what one call stores is there for the next. Replies are compared as parsed values where only
 * content matters and as raw text where field order counts too. One test needs no vault and pins
 * the table's own rows, their order and how each runs.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_app.hpp"
#include "commands/command_table.hpp"
#include "common/web_service.hpp"
#include "ipc/registry.hpp"
#include "support/temp_dir.hpp"
#include "vault/app_state.hpp"

namespace quorvel::ipc {
namespace {

using json = nlohmann::ordered_json;
using Status = Reply::Status;

// The real table over a real vault: what the page sends and receives, as JSON text.
class CommandTableTest : public ::testing::Test {
 protected:
  // A wrong status is recorded with the command name and the reply but does not stop the test, so
  // a later failure may only follow from the first one.
  json ok(const std::string& name, const json& args = json::object()) {
    Reply reply = registry.call(name, Payload::from_body(args.dump()));
    EXPECT_EQ(reply.status, Status::Ok) << name << ": " << reply.json;
    return json::parse(reply.json);
  }
  // Failed means the handler ran and returned an error; arguments refused while decoding give
  // Rejected and do not pass here. The error is a JSON string, so get<std::string>() takes off its
  // quotes and escapes.
  std::string failed(const std::string& name, const json& args = json::object()) {
    Reply reply = registry.call(name, Payload::from_body(args.dump()));
    EXPECT_EQ(reply.status, Status::Failed) << name << ": " << reply.json;
    return json::parse(reply.json).get<std::string>();
  }

  // The order of these members matters: app is built from dir's path and registry's context from
  // state and app. Destruction runs the other way, so the folder outlives what uses it.
  test::TempDir dir;
  test::FakeApp app{dir.path()};
  vault::AppState state;
  Registry registry{commands::command_table(), Context{state, app}};
};

// The steps build on each other: the ids replied by the first saves feed the later calls, and the
// lock half way separates what needs an open vault from what outlasts closing it.
TEST_F(CommandTableTest, TheMainRoadAsThePageWalksIt) {
  // folderId may be absent, so decoding passes and the handler itself fails for want of an open
  // vault.
  EXPECT_EQ(failed("list_notes"), "vault locked");
  // Spaces around the name are trimmed before it is stored.
  const json entry = ok("vaults_create_local", {{"name", " Home "}});
  EXPECT_EQ(entry["name"], "Home");
  const std::string id = entry["id"];
  // A passphrase of a single space counts as none. It is valid text, so the refusal comes from the
  // handler and not from decoding.
  EXPECT_EQ(failed("open_vault", {{"vaultId", id}, {"passphrase", " "}}), "passphrase required");
  ok("open_vault", {{"vaultId", id}, {"passphrase", "pass"}});
  // The quick_unlock call further down depends on this one, as it sends the vault id and no
  // passphrase.
  ok("save_quick_unlock", {{"vaultId", id}, {"passphrase", "pass"}});
  EXPECT_EQ(ok("vaults_current"), id);

  // A null id asks for a new note, and the reply is the id it was given. The tag " b " is stored
  // as "b", as the loaded record shows.
  const std::string note = ok("save_note", {{"id", nullptr}, {"title", "T"}, {"body", "hello"},
                                            {"folderId", nullptr}, {"tags", {"a", " b "}}});
  // Records keep their field order: it is part of what the page reads.
  EXPECT_EQ(registry.call("load_note", Payload::from_body(json{{"id", note}}.dump())).json,
            R"({"id":")" + note + R"(","title":"T","body":"hello","folder_id":null,"tags":["a","b"],"rev":1})");
  const json listed = ok("list_notes", {{"folderId", nullptr}});
  ASSERT_EQ(listed.size(), 1u);
  // ordered_json keeps the fields as they were sent, so begin() is the first one on the wire; a
  // sorting JSON type would hide their order.
  EXPECT_EQ(listed[0].begin().key(), "id");
  // Part of a word is enough: "hel" finds the body "hello".
  EXPECT_EQ(ok("search_notes", {{"query", "hel"}})[0]["note_id"], note);
  EXPECT_EQ(ok("load_note_at_rev", {{"noteId", note}, {"rev", 1}}), "hello");
  EXPECT_EQ(failed("load_note", {{"id", "missing"}}), "note not found");

  // Locking clears the current vault, which then reads as null, but keeps the stored vault and its
  // saved quick unlock.
  ok("lock_vault");
  EXPECT_EQ(ok("vaults_current"), nullptr);
  EXPECT_TRUE(ok("quick_unlock_available", {{"vaultId", id}}).get<bool>());
  ok("quick_unlock", {{"vaultId", id}});
  EXPECT_EQ(ok("load_note", {{"id", note}})["body"], "hello");
  // Deleting the open vault closes it as well. An empty vault list is replied as [], not as null.
  ok("vaults_delete", {{"id", id}});
  EXPECT_EQ(ok("vaults_current"), nullptr);
  EXPECT_EQ(ok("vaults_list"), json::array());
}

// A save from the editor names the revision its text was loaded at; a change stored since (the
// folder watch, an import, a pull, another writer) is merged in, never written over.
TEST_F(CommandTableTest, SaveFromAnOlderRevisionMergesTheStoredChange) {
  const std::string vault = ok("vaults_create_local", {{"name", "Merge"}})["id"];
  ok("open_vault", {{"vaultId", vault}, {"passphrase", "pass"}});
  struct Case {
    const char* name;
    std::string loaded;   // what the editor loaded
    std::string outside;  // stored meanwhile by another writer
    std::string typed;    // the editor's text
    // When false, the save leaves baseRev out and simply replaces the stored text.
    bool send_base;
    std::string expected;  // stored after the save; "" for "has conflict markers holding both"
  };
  // In the first case the editor started from one, two, three; outside, line one became ONE, and
  // the editor added four. The edits touch different lines, so both are kept: ONE, two, three,
  // four. If the typed text equals the loaded text, the outside text stands. If both sides changed
  // the same line, neither is preferred and conflict markers hold the two.
  const std::vector<Case> cases = {
      {"edits in other lines", "one\ntwo\nthree\n", "ONE\ntwo\nthree\n", "one\ntwo\nthree\nfour\n", true,
       "ONE\ntwo\nthree\nfour\n"},
      {"no edit in the editor", "one\n", "outside\n", "one\n", true, "outside\n"},
      {"the same line both ways", "one\n", "outside\n", "mine\n", true, ""},
      {"without a base, as before", "one\n", "outside\n", "mine\n", false, "mine\n"},
  };
  // Each case saves a note of its own, so its revisions and text owe nothing to the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = ok("save_note", {{"id", nullptr}, {"title", "T"}, {"body", c.loaded}, {"folderId", nullptr},
                                            {"tags", json::array()}});
    // Must be read before the outside save: its rev names the text the editor began with. Read
    // afterwards, it would name the outside change as already seen, and the save would replace
    // that change.
    const json loaded = ok("load_note", {{"id", id}});
    // Plays the other writer. Without baseRev it replaces the body and moves the note past the
    // revision just loaded.
    ok("save_note", {{"id", id}, {"title", "T"}, {"body", c.outside}, {"folderId", nullptr}, {"tags", json::array()}});
    json save = {{"id", id}, {"title", "T"}, {"body", c.typed}, {"folderId", nullptr}, {"tags", json::array()}};
    if (c.send_base) save["baseRev"] = loaded["rev"];
    // The reply is the note's id in the merged and conflicting cases too: a conflict is stored in
    // the text, not reported as an error.
    EXPECT_EQ(ok("save_note", save), id);
    const std::string stored = ok("load_note", {{"id", id}})["body"];
    if (!c.expected.empty()) {
      EXPECT_EQ(stored, c.expected);
    } else {
      // The full marker layout is left open; what counts is that the editor's marker is there and
      // neither side's text is lost.
      EXPECT_NE(stored.find("<<<<<<< editor (your edits)"), std::string::npos) << stored;
      EXPECT_NE(stored.find("mine"), std::string::npos) << stored;
      EXPECT_NE(stored.find("outside"), std::string::npos) << stored;
    }
  }
  // A base at the stored revision is an ordinary save.
  const std::string id = ok("save_note", {{"id", nullptr}, {"title", "T"}, {"body", "a"}, {"folderId", nullptr},
                                          {"tags", json::array()}});
  // A new note is at revision 1, so baseRev 1 says nothing was stored since, and "b" replaces "a"
  // without a merge.
  ok("save_note", {{"id", id}, {"title", "T"}, {"body", "b"}, {"folderId", nullptr}, {"tags", json::array()},
                   {"baseRev", 1}});
  EXPECT_EQ(ok("load_note", {{"id", id}})["body"], "b");
  // The text "1" is not converted to a number. The absent folderId and tags are optional and play
  // no part in the refusal.
  Reply wrong = registry.call("save_note", Payload::from_body(json{{"id", id}, {"title", "T"}, {"body", "b"},
                                                                      {"baseRev", "1"}}.dump()));
  EXPECT_NE(wrong.status, Status::Ok);
  EXPECT_NE(wrong.json.find("invalid args `baseRev` for command `save_note`"), std::string::npos) << wrong.json;
}

// A row added, removed, renamed or moved fails here until the lists are changed with it.
TEST(CommandTable, EveryModulesRowsInTheirPlaceAndAllRunInOrder) {
  const std::vector<std::string> expected = {
      "vaults_list", "vaults_damaged_list", "vaults_create_local", "vaults_create_online", "vaults_rename", "vaults_delete",
      "vaults_current", "open_vault", "lock_vault", "quick_unlock_available", "quick_unlock", "save_quick_unlock",
      "clear_quick_unlock", "reveal_vault_dir", "identity_set_from_phrase", "identity_info", "identity_forget",
      "generate_recovery_phrase", "passphrase_from_recovery", "list_notes", "list_notes_by_tag", "load_note",
      "export_note_markdown", "save_note", "delete_note", "restore_note", "purge_note", "list_trashed_notes",
      "set_note_pinned", "get_or_create_daily_note", "list_note_history", "load_note_at_rev", "list_folders",
      "create_folder", "rename_folder", "move_folder", "delete_folder", "set_folder_sort_order",
      "move_note_to_folder", "list_tags", "search_notes", "list_backlinks", "resolve_wikilinks", "save_attachment",
      "load_attachment", "list_attachments", "delete_attachment", "capture_screenshot", "prove_note", "load_proof",
      "verify_proof", "open_prove_on_web", "build_graph", "export_vault_to_dir", "import_vault_from_dir", "show_crash_log",
      "web_pull_vault", "web_push_vault", "sync_save_config", "sync_load_config", "sync_sign_out", "sync_status",
      "sync_sign_in", "sync_sign_up", "sync_push_now", "sync_pull_now", "auto_sync_start", "auto_sync_stop",
      "auto_sync_status", "watch_folder_start", "watch_folder_stop",
  };
  // The network commands run as tasks, so that the command thread never waits on the web.
  const std::vector<std::string> tasks = {
      "web_pull_vault",  "web_push_vault",   "sync_sign_in",       "sync_sign_up",      "sync_push_now",
      "sync_pull_now",   "auto_sync_start",  "auto_sync_stop",     "auto_sync_status",  "watch_folder_start",
      "watch_folder_stop"};
  std::vector<std::string> names;
  for (const CommandRow& row : commands::command_table()) {
    names.push_back(row.name);
    // The check works both ways: a listed task left Sync fails, and so does a row outside the list
    // that is made Async.
    EXPECT_EQ(row.run, std::ranges::find(tasks, row.name) != tasks.end() ? Run::Async : Run::Sync) << row.name;
  }
  // Comparing whole sequences also catches a row that appears twice.
  EXPECT_EQ(names, expected);
}

TEST_F(CommandTableTest, FolderExportAndImportReplyTheirSummaries) {
  const std::string id = ok("vaults_create_local", {{"name", "V"}})["id"];
  // The path decodes, so this failure comes from the handler finding no open vault.
  EXPECT_EQ(failed("export_vault_to_dir", {{"targetDir", "/x"}}), "vault locked");
  ok("open_vault", {{"vaultId", id}, {"passphrase", "pass"}});
  ok("save_note", {{"id", nullptr}, {"title", "T"}, {"body", "b"}, {"folderId", nullptr}, {"tags", json::array()}});
  const std::string out = (dir.path() / "out").string();
  // json(out).dump() quotes and escapes the path just as the reply does. One note was saved and no
  // folder created, hence the counts 1 and 0.
  EXPECT_EQ(registry.call("export_vault_to_dir", Payload::from_body(json{{"targetDir", out}}.dump())).json,
            R"({"written_notes":1,"written_folders":0,"target_dir":)" + json(out).dump() + "}");
  // The exported file still matches the stored note, so it is counted under unchanged_skipped and
  // the note is neither updated nor created again.
  EXPECT_EQ(registry.call("import_vault_from_dir", Payload::from_body(json{{"targetDir", out}}.dump())).json,
            R"({"imported_notes":0,"created_notes":0,"unchanged_skipped":1,"vault_newer_skipped":0,"conflicts":0,)"
            R"("conflict_files":[],"files_without_id":[],"unreadable_files":[],"target_dir":)" + json(out).dump() + "}");
  EXPECT_EQ(failed("import_vault_from_dir", {{"targetDir", out + "/none"}}), "not a directory: " + out + "/none");
  // A path cut at a NUL would name the folder before it: refused before anything is made there.
  const std::string cut = (dir.path() / "cut").string();
  for (const char* command : {"export_vault_to_dir", "import_vault_from_dir"}) {
    const json args = {{"targetDir", cut + std::string(1, '\0') + "/elsewhere"}};
    EXPECT_EQ(registry.call(command, Payload::from_body(args.dump())).status, Status::Rejected) << command;
  }
  EXPECT_FALSE(std::filesystem::exists(cut));
}

// The status text must be the same before and after, so a refused start and stops with nothing
// running leave no trace in it.
TEST_F(CommandTableTest, AutoSyncStatusBeforeAnyStartAndARefusedInterval) {
  const char* off =
      R"({"cloud_running":false,"cloud_interval_sec":0,"last_cloud_sync_at":null,"watch_running":false,)"
      R"("watch_path":null,"last_watch_event_at":null})";
  EXPECT_EQ(registry.call("auto_sync_status", Payload::from_body("{}")).json, off);
  // Only the refusal is checked; whether decoding or the handler makes it is left open.
  Reply refused = registry.call("auto_sync_start", Payload::from_body(R"({"intervalSec":-5})"));
  EXPECT_NE(refused.status, Status::Ok);
  EXPECT_EQ(ok("auto_sync_stop"), nullptr);
  EXPECT_EQ(ok("watch_folder_stop"), nullptr);
  EXPECT_EQ(registry.call("auto_sync_status", Payload::from_body("{}")).json, off);
}

TEST_F(CommandTableTest, RevealingTheVaultGoesThroughTheApplicationsOpener) {
  const std::string id = ok("vaults_create_local", {{"name", "V"}})["id"];
  ok("open_vault", {{"vaultId", id}, {"passphrase", "pass"}});
  ok("reveal_vault_dir");
  // Exactly one path was opened: FakeApp's data folder, then vaults, then the vault's id.
  EXPECT_EQ(app.fake_env.opened(), std::vector<std::string>{(dir.path() / "data" / "vaults" / id).string()});
  // From here the fake opener fails, and its message must reach the page with "open: " in front.
  app.fake_env.fail_opens_with("No such file or directory");
  EXPECT_EQ(failed("reveal_vault_dir"), "open: No such file or directory");
}

TEST_F(CommandTableTest, TheProofPageOpensThroughTheApplicationsOpenerWithNoVaultOpen) {
  // Without baseUrl the built-in service address is used, and the title is percent-encoded: "a b"
  // becomes ?open=a%20b.
  EXPECT_EQ(ok("open_prove_on_web", {{"noteTitle", "a b"}}), nullptr);
  // A given address is passed on unchanged, both trailing slashes included, and a null title adds
  // no query.
  ok("open_prove_on_web", {{"baseUrl", "http://h.test//"}, {"noteTitle", nullptr}});
  // Refused before the opener is asked: three calls were made, but the list below has two entries.
  EXPECT_EQ(failed("open_prove_on_web", {{"baseUrl", "file:///tmp/x"}, {"noteTitle", "t"}}),
            "open: unsupported address");
  EXPECT_EQ(app.fake_env.opened(), (std::vector<std::string>{std::string(kWebServiceUrl) + "?open=a%20b",
                                                             "http://h.test//"}));
  // Unlike opening the proof page, proving a note needs an open vault.
  EXPECT_EQ(failed("prove_note", {{"noteId", "n"}}), "vault locked");
}

// The note list goes to the page in parts while it is read; together they are the whole reply.
TEST_F(CommandTableTest, TheNoteListSentInPartsReadsAsTheWholeReply) {
  const json entry = ok("vaults_create_local", {{"name", "Parts"}});
  ok("open_vault", {{"vaultId", entry["id"]}, {"passphrase", "pass"}});
  const std::string folder = ok("create_folder", {{"name", "F"}, {"parentId", nullptr}});
  // Titles with quotes, escapes and multi-byte text, long enough for the list to need several parts.
  const std::string title = std::string(300, 'x') + " \"quoted\" back\\slash ü 中 😀 \t";
  // i % 3 == 0 puts 200 notes in the folder and leaves 400 outside. With over 300 bytes a title,
  // the two lists carry more than 60,000 and 120,000 bytes.
  for (int i = 0; i < 600; ++i) {
    ok("save_note", {{"id", nullptr}, {"title", title + std::to_string(i)}, {"body", "b"},
                     {"folderId", i % 3 == 0 ? json(folder) : json(nullptr)}, {"tags", {"t" + std::to_string(i % 7)}}});
  }
  // The last id belongs to no folder, so the streamed and whole replies are compared for that case
  // as well.
  for (const json& args : {json{{"folderId", nullptr}}, json{{"folderId", folder}}, json{{"folderId", "none"}}}) {
    const std::string whole = registry.call("list_notes", Payload::from_body(args.dump())).json;
    std::vector<std::string> parts;
    Payload payload = Payload::from_body(args.dump());
    // run passes finished pieces to the callback and returns what is left over. Only the pieces
    // followed by that remainder form the JSON, so no piece has to parse alone.
    Reply rest = registry.run(*registry.find("list_notes"), payload,
                              [&](std::string part) { parts.push_back(std::move(part)); });
    ASSERT_EQ(rest.status, Status::Ok) << args.dump();
    std::string joined;
    for (const std::string& part : parts) {
      // kPartBytes is the least a part may hold, not the most; a shorter tail belongs in the final
      // reply.
      EXPECT_GE(part.size(), ReplyOut::kPartBytes);
      joined += part;
    }
    EXPECT_EQ(joined + rest.json, whole) << args.dump();
    // A short list may travel wholly in the final reply, so the number of parts is checked only
    // for long ones.
    if (whole.size() > 2 * ReplyOut::kPartBytes) {
      EXPECT_GE(parts.size(), 2u) << args.dump();
    }
  }
  // A failure before anything was written is an ordinary failed reply, with no part sent.
  ok("lock_vault");
  std::size_t sent = 0;
  Payload payload = Payload::from_body("{}");
  Reply locked = registry.run(*registry.find("list_notes"), payload, [&](std::string) { ++sent; });
  EXPECT_EQ(locked.status, Status::Failed);
  EXPECT_EQ(locked.json, R"("vault locked")");
  EXPECT_EQ(sent, 0u);
}

}  // namespace
}  // namespace quorvel::ipc
