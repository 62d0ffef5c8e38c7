/*
 * Checks what the Registry does between a request body and its JSON reply: finding the row,
 * decoding the arguments, running the handler, and turning values, errors and escaping exceptions
 * into a status and text. The shared table joins the real rows with echo rows that return what
 * they decoded, so the cases show both the decoding rules and the real commands obeying them. A
 * request refused before its handler gives Rejected, and an error from the handler gives Failed.
 * Other tests build small registries of their own, or look at the state and the fake application
 * to see what a command read or did.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fake_app.hpp"
#include "commands/command_table.hpp"
#include "ipc/panic.hpp"
#include "ipc/registry.hpp"
#include "support/fake_env.hpp"
#include "support/temp_dir.hpp"
#include "vault/session.hpp"

namespace quorvel::ipc {
namespace {

using nlohmann::json;
using Status = Reply::Status;

// Echoes what was decoded, so a case can see the value a kind produced.
template <class Kind>
CommandRow echo(std::string name, Kind kind) {
  // Taking the value as auto lets one lambda serve kinds that decode to different types.
  // to_json_value turns an empty optional into null, so "absent" is visible in the reply.
  return command(std::move(name), Run::Sync,
                 [](Context&, auto value) -> std::expected<json, std::string> { return to_json_value(value); },
                 kind);
}

// Each echo row is named after its kind and reads the single key v; the expected messages in the
// cases depend on both names.
std::vector<CommandRow> kinds_table() {
  auto table = commands::command_table();
  table.push_back(echo("text", Text{"v"}));
  table.push_back(echo("path", Path{"v"}));
  table.push_back(echo("optional_text", OptionalText{"v"}));
  table.push_back(echo("text_list", TextList{"v"}));
  table.push_back(echo("optional_text_list", OptionalTextList{"v"}));
  table.push_back(echo("boolean", Boolean{"v"}));
  table.push_back(echo("i64", I64{"v"}));
  table.push_back(echo("u64", U64{"v"}));
  table.push_back(echo("f64", F64{"v"}));
  // Echoes shaped like two real rows, to see the values the real rows' decoding produces.
  table.push_back(command(
      "open_vault_echo", Run::Sync,
      [](Context&, std::string id, std::string passphrase) -> std::expected<json, std::string> {
        // Braces around two plain strings make a JSON array, ["v","p"]. They would make an object
        // only if each element were itself a pair starting with a string.
        return json{id, passphrase};
      },
      Text{"vaultId"}, Text{"passphrase"}));
  table.push_back(command(
      "save_note_echo", Run::Sync,
      [](Context&, std::optional<std::string> id, std::string title, std::string body,
         std::optional<std::string> folder, std::optional<std::vector<std::string>> tags)
          -> std::expected<json, std::string> {
        // An absent optional takes its place as null, so the array has five elements whatever was
        // sent: a title and a body alone give [null,"t","b",null,null].
        return json{to_json_value(id), title, body, to_json_value(folder), to_json_value(tags)};
      },
      OptionalText{"id"}, Text{"title"}, Text{"body"}, OptionalText{"folderId"}, OptionalTextList{"tags"}));
  // Takes no arguments and fails each time, to follow a handler's error into the reply without
  // needing any vault state.
  table.push_back(command("fails", Run::Sync, [](Context&) -> std::expected<void, std::string> {
    return std::unexpected("vault locked");
  }));
  return table;
}

// Both status and reply are needed: Rejected and Failed each carry a JSON string, and the text
// alone does not say which stage refused.
struct Case {
  std::string command;
  std::string body;
  Status status;
  std::string reply;  // JSON text
};

// No vault is open unless a test installs a session. A real row that needs one therefore answers
// "vault locked" once its arguments have decoded, which the cases use as proof that the handler
// was reached.
class RegistryTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FakeApp app{dir.path()};
  vault::AppState state;
  Registry registry{kinds_table(), Context{state, app}};
};

std::string invalid(const std::string& key, const std::string& command, const std::string& rest) {
  return json("invalid args `" + key + "` for command `" + command + "`: " + rest).dump();
}
// The key and the command each appear twice, once in the common frame and once in the reason after
// it.
std::string missing(const std::string& key, const std::string& command) {
  return invalid(key, command, "command " + command + " missing required key " + key);
}

// One registry serves all the cases, which is possible because none of them opens a vault or
// leaves anything behind for the next.
TEST_F(RegistryTest, DecodesEveryKindByItsRules) {
  // Arguments decode in row order and the first error ends it: {"passphrase":1} for open_vault
  // reports the missing vaultId, not the wrong passphrase. Integer limits are tried on both sides:
  // 9223372036854775807 is a valid i64, and one more is still an integer but out of range.
  // -9223372036854775809 and 18446744073709551616 fit no 64-bit integer, so they are parsed as
  // floating point and refused by type, with rounded digits in the message.
  const std::vector<Case> cases = {
      // Names are matched whole and case-sensitively.
      {"Open_vault", R"({})", Status::Rejected, R"("Command Open_vault not found")"},
      {"open_vault ", R"({})", Status::Rejected, R"("Command open_vault  not found")"},
      {"", R"({})", Status::Rejected, R"("Command  not found")"},
      // Missing keys are reported in table order.
      {"open_vault", R"({"vaultId":"v"})", Status::Rejected, missing("passphrase", "open_vault")},
      {"open_vault", R"({})", Status::Rejected, missing("vaultId", "open_vault")},
      {"open_vault", R"({"passphrase":1})", Status::Rejected, missing("vaultId", "open_vault")},
      {"open_vault", R"({"vaultId":1})", Status::Rejected,
       invalid("vaultId", "open_vault", "invalid type: integer `1`, expected a string")},
      // A body that is not an object has no keys.
      {"open_vault", R"(["v","p"])", Status::Rejected, missing("vaultId", "open_vault")},
      {"open_vault", R"("v")", Status::Rejected, missing("vaultId", "open_vault")},
      {"open_vault", "", Status::Rejected, missing("vaultId", "open_vault")},
      {"optional_text", R"([1])", Status::Ok, "null"},
      // Extra keys are ignored.
      {"open_vault_echo", R"({"vaultId":"v","passphrase":"p","extra":1})", Status::Ok, R"(["v","p"])"},
      // Text.
      {"text", R"({"v":"ä\n"})", Status::Ok, R"("ä\n")"},
      {"text", R"({"v":null})", Status::Rejected, invalid("v", "text", "invalid type: null, expected a string")},
      {"text", R"({"v":true})", Status::Rejected,
       invalid("v", "text", "invalid type: boolean `true`, expected a string")},
      // A path is a text without NUL: the system would read it only up to the NUL, a place other
      // than the one sent. The real rows that take paths refuse it before their handlers run.
      {"path", R"({"v":"/a b/ä.md"})", Status::Ok, R"("/a b/ä.md")"},
      {"path", R"({"v":""})", Status::Ok, R"("")"},
      {"path", R"({"v":"/tmp/x\u0000/elsewhere"})", Status::Rejected,
       invalid("v", "path", R"(invalid value: string "/tmp/x\u0000/elsewhere", expected a path without NUL characters)")},
      {"path", R"({"v":"\u0000"})", Status::Rejected,
       invalid("v", "path", R"(invalid value: string "\u0000", expected a path without NUL characters)")},
      {"path", R"({"v":7})", Status::Rejected, invalid("v", "path", "invalid type: integer `7`, expected a string")},
      {"path", R"({})", Status::Rejected, missing("v", "path")},
      {"import_vault_from_dir", R"({"targetDir":"/tmp/x\u0000/y"})", Status::Rejected,
       invalid("targetDir", "import_vault_from_dir",
               R"(invalid value: string "/tmp/x\u0000/y", expected a path without NUL characters)")},
      {"export_vault_to_dir", R"({"targetDir":"/tmp/x\u0000"})", Status::Rejected,
       invalid("targetDir", "export_vault_to_dir",
               R"(invalid value: string "/tmp/x\u0000", expected a path without NUL characters)")},
      {"export_note_markdown", R"({"id":"n","targetPath":"/tmp/x.md\u0000.txt"})", Status::Rejected,
       invalid("targetPath", "export_note_markdown",
               R"(invalid value: string "/tmp/x.md\u0000.txt", expected a path without NUL characters)")},
      {"watch_folder_start", R"({"path":"/tmp/x\u0000/y"})", Status::Rejected,
       invalid("path", "watch_folder_start",
               R"(invalid value: string "/tmp/x\u0000/y", expected a path without NUL characters)")},
      {"import_vault_from_dir", R"({"targetDir":"/tmp/x"})", Status::Failed, R"("vault locked")"},
      // Optional text: absent and null are none, a wrong kind is still an error.
      {"optional_text", R"({})", Status::Ok, "null"},
      {"optional_text", R"({"v":null})", Status::Ok, "null"},
      {"optional_text", "", Status::Ok, "null"},
      {"optional_text", R"({"v":""})", Status::Ok, R"("")"},
      {"optional_text", R"({"v":7})", Status::Rejected,
       invalid("v", "optional_text", "invalid type: integer `7`, expected a string")},
      // Lists of text.
      {"text_list", R"({"v":[]})", Status::Ok, "[]"},
      {"text_list", R"({"v":["a","b"]})", Status::Ok, R"(["a","b"])"},
      {"text_list", R"({"v":["a",1]})", Status::Rejected,
       invalid("v", "text_list", "invalid type: integer `1`, expected a string")},
      {"text_list", R"({"v":"a"})", Status::Rejected,
       invalid("v", "text_list", R"(invalid type: string "a", expected a sequence)")},
      {"text_list", R"({"v":null})", Status::Rejected,
       invalid("v", "text_list", "invalid type: null, expected a sequence")},
      {"text_list", R"({})", Status::Rejected, missing("v", "text_list")},
      {"optional_text_list", R"({})", Status::Ok, "null"},
      {"optional_text_list", R"({"v":null})", Status::Ok, "null"},
      {"optional_text_list", R"({"v":["a"]})", Status::Ok, R"(["a"])"},
      {"optional_text_list", R"({"v":["a",null]})", Status::Rejected,
       invalid("v", "optional_text_list", "invalid type: null, expected a string")},
      // Booleans are never converted.
      {"boolean", R"({"v":false})", Status::Ok, "false"},
      {"boolean", R"({"v":"true"})", Status::Rejected,
       invalid("v", "boolean", R"(invalid type: string "true", expected a boolean)")},
      {"boolean", R"({"v":1})", Status::Rejected,
       invalid("v", "boolean", "invalid type: integer `1`, expected a boolean")},
      {"boolean", R"({"v":null})", Status::Rejected,
       invalid("v", "boolean", "invalid type: null, expected a boolean")},
      // Signed integers: whole range, no fraction or exponent even when whole.
      {"i64", R"({"v":2})", Status::Ok, "2"},
      {"i64", R"({"v":-9223372036854775808})", Status::Ok, "-9223372036854775808"},
      {"i64", R"({"v":9223372036854775807})", Status::Ok, "9223372036854775807"},
      {"i64", R"({"v":9223372036854775808})", Status::Rejected,
       invalid("v", "i64", "invalid value: integer `9223372036854775808`, expected i64")},
      {"i64", R"({"v":-9223372036854775809})", Status::Rejected,
       invalid("v", "i64", "invalid type: floating point `-9.223372036854776e+18`, expected i64")},
      {"i64", R"({"v":2.0})", Status::Rejected, invalid("v", "i64", "invalid type: floating point `2.0`, expected i64")},
      {"i64", R"({"v":2.5})", Status::Rejected, invalid("v", "i64", "invalid type: floating point `2.5`, expected i64")},
      {"i64", R"({"v":1e3})", Status::Rejected,
       invalid("v", "i64", "invalid type: floating point `1000.0`, expected i64")},
      {"i64", R"({"v":"2"})", Status::Rejected, invalid("v", "i64", R"(invalid type: string "2", expected i64)")},
      {"i64", R"({"v":null})", Status::Rejected, invalid("v", "i64", "invalid type: null, expected i64")},
      // Unsigned integers.
      {"u64", R"({"v":0})", Status::Ok, "0"},
      {"u64", R"({"v":18446744073709551615})", Status::Ok, "18446744073709551615"},
      {"u64", R"({"v":-5})", Status::Rejected, invalid("v", "u64", "invalid value: integer `-5`, expected u64")},
      {"u64", R"({"v":18446744073709551616})", Status::Rejected,
       invalid("v", "u64", "invalid type: floating point `1.8446744073709552e+19`, expected u64")},
      {"u64", R"({"v":1E3})", Status::Rejected,
       invalid("v", "u64", "invalid type: floating point `1000.0`, expected u64")},
      {"u64", R"({})", Status::Rejected, missing("v", "u64")},
      // Floating point accepts integers.
      {"f64", R"({"v":3})", Status::Ok, "3.0"},
      {"f64", R"({"v":-3})", Status::Ok, "-3.0"},
      {"f64", R"({"v":2.5})", Status::Ok, "2.5"},
      {"f64", R"({"v":1e3})", Status::Ok, "1000.0"},
      {"f64", R"({"v":"3"})", Status::Rejected, invalid("v", "f64", R"(invalid type: string "3", expected f64)")},
      {"f64", R"({"v":null})", Status::Rejected, invalid("v", "f64", "invalid type: null, expected f64")},
      // A body that is not JSON is a bytes payload; commands without arguments ignore it.
      {"text", "not json", Status::Rejected,
       invalid("v", "text",
               "command text expected a value for key v but the IPC call used a bytes payload")},
      {"optional_text", "\x01\x02", Status::Rejected,
       invalid("v", "optional_text",
               "command optional_text expected a value for key v but the IPC call used a bytes payload")},
      {"vaults_current", "not json", Status::Ok, "null"},
      // Five arguments, optional ones in between.
      {"save_note_echo", R"({"title":"t","body":"b"})", Status::Ok, R"([null,"t","b",null,null])"},
      {"save_note_echo", R"({"id":null,"title":"t","body":"b","folderId":"f","tags":["x"]})", Status::Ok,
       R"([null,"t","b","f",["x"]])"},
      // The real rows decode the same way before their handlers run.
      {"save_note", R"({"title":"t","body":"b"})", Status::Failed, R"("vault locked")"},
      {"list_notes", R"({"folderId":7})", Status::Rejected,
       invalid("folderId", "list_notes", "invalid type: integer `7`, expected a string")},
      {"list_notes", R"({"folderId":null})", Status::Failed, R"("vault locked")"},
      {"set_folder_sort_order", R"({"id":"f","sortOrder":"3"})", Status::Rejected,
       invalid("sortOrder", "set_folder_sort_order", R"(invalid type: string "3", expected f64)")},
      {"load_note_at_rev", R"({"noteId":"n","rev":2.5})", Status::Rejected,
       invalid("rev", "load_note_at_rev", "invalid type: floating point `2.5`, expected i64")},
      {"load_note", R"({"id":"x","extra":1})", Status::Failed, R"("vault locked")"},
      {"save_note", R"({"title":"t","body":"b","tags":["a",1]})", Status::Rejected,
       invalid("tags", "save_note", "invalid type: integer `1`, expected a string")},
      {"save_note", R"({"id":5,"body":"b"})", Status::Rejected,
       invalid("id", "save_note", "invalid type: integer `5`, expected a string")},
      {"save_note", R"({"id":"x","body":"b"})", Status::Rejected, missing("title", "save_note")},
      // A handler's error is its text.
      {"fails", "{}", Status::Failed, R"("vault locked")"},
  };
  for (const Case& c : cases) {
    // The checks below are the same lines for every case, so a failure needs the command and body
    // to say which one it was.
    SCOPED_TRACE(c.command + " " + c.body);
    // from_body tells three bodies apart: JSON, an empty one that acts as having no keys, and
    // bytes that are not JSON. The difference shows with optional_text, which gives null for an
    // empty body but is rejected for bytes.
    Reply reply = registry.call(c.command, Payload::from_body(c.body));
    EXPECT_EQ(reply.status, c.status);
    // Compared as text, because parsed numbers would count 3 and 3.0 as equal and hide what F64
    // does to an integer.
    EXPECT_EQ(reply.json, c.reply);
  }
}

// One call for each status: 200 for Ok, 400 for Rejected, where the request was at fault, and 500
// for Failed, where the handler reported the error. The default payload is enough, as neither of
// the two existing rows takes arguments.
TEST_F(RegistryTest, RejectedAndFailedRepliesMapToHttpStatuses) {
  EXPECT_EQ(registry.call("vaults_current", {}).http_status(), 200);
  EXPECT_EQ(registry.call("nope", {}).http_status(), 400);
  EXPECT_EQ(registry.call("fails", {}).http_status(), 500);
}

// A handler may change stored data, so it must not start while a later argument can still be
// refused.
TEST_F(RegistryTest, HandlerRunsOnlyAfterEveryArgumentDecoded) {
  int calls = 0;
  Registry counting{{command(
                        "two", Run::Sync,
                        [&](Context&, std::string, bool) -> std::expected<void, std::string> {
                          ++calls;
                          return {};
                        },
                        Text{"a"}, Boolean{"b"})},
                    Context{state, app}};
  // Here a decodes and b does not, as "no" is text and not a boolean. The second call changes only
  // b and shows that the count does move when both are right.
  EXPECT_EQ(counting.call("two", Payload::from_body(R"({"a":"x","b":"no"})")).status, Status::Rejected);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(counting.call("two", Payload::from_body(R"({"a":"x","b":true})")).status, Status::Ok);
  EXPECT_EQ(calls, 1);
}

// An exception must not travel out of call: it becomes a Failed reply and goes to the panic hook.
// Three sources are tried: a standard exception, panic(), and a thrown int, which has no message
// to pass on.
TEST_F(RegistryTest, EscapingExceptionIsReportedOnceAndAnswered) {
  std::vector<PanicInfo> reported;
  // The hook is shared by the whole process, so the one in place is kept to be put back after the
  // three calls.
  PanicHook previous = take_panic_hook();
  set_panic_hook([&](const PanicInfo& info) { reported.push_back(info); });
  Registry throwing{{command("throws", Run::Sync,
                             [](Context&) -> std::expected<void, std::string> {
                               throw std::runtime_error("disk on fire");
                             }),
                     command("panics", Run::Sync,
                             [](Context&) -> std::expected<void, std::string> { panic("bad state"); }),
                     command("throws_int", Run::Sync,
                             [](Context&) -> std::expected<void, std::string> { throw 42; })},
                    Context{state, app}};

  Reply thrown = throwing.call("throws", {});
  Reply panicked = throwing.call("panics", {});
  Reply odd = throwing.call("throws_int", {});
  // Put back before the first ASSERT can leave the test: the test's hook refers to reported, which
  // ends with this function.
  set_panic_hook(previous);

  EXPECT_EQ(thrown.status, Status::Failed);
  EXPECT_EQ(thrown.json, R"("command throws panicked: disk on fire")");
  EXPECT_EQ(panicked.json, R"("command panics panicked: bad state")");
  // With no message to show, the reply stops after "panicked", without a colon.
  EXPECT_EQ(odd.json, R"("command throws_int panicked")");
  // Three calls, three reports, so none was reported twice. It is an ASSERT because the lines
  // below index into the list.
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_EQ(reported[0].message, "disk on fire");
  EXPECT_EQ(reported[1].message, "bad state");
  // The recorded place is where panic() was called, in this file. Only the end of the path is
  // compared, as the folders before it depend on the build.
  EXPECT_TRUE(reported[1].file.ends_with("registry_test.cpp"));
  EXPECT_GT(reported[1].line, 0u);
  // A thrown int is reported with no message at all, which is different from an empty one.
  EXPECT_FALSE(reported[2].message.has_value());
}

// 0xff cannot occur in UTF-8, and a strict JSON encoder would throw on it after the handler had
// already succeeded.
TEST_F(RegistryTest, InvalidUtf8FromHandlerStillGivesOneJsonReply) {
  Registry odd{{command("bad_text", Run::Sync,
                        [](Context&) -> std::expected<std::string, std::string> { return std::string("a\xff"); })},
               Context{state, app}};
  Reply reply = odd.call("bad_text", {});
  EXPECT_EQ(reply.status, Status::Ok);
  // Only valid JSON syntax is asked for; what takes the place of the bad byte is not fixed here.
  EXPECT_TRUE(json::accept(reply.json));
}

// The session is installed directly and not through open_vault, so the test covers only how the
// row reads the state.
TEST_F(RegistryTest, VaultsCurrentFollowsTheOpenVault) {
  EXPECT_EQ(registry.call("vaults_current", {}).json, "null");
  auto db = store::Db::open(dir / "vault.sqlite", "pass");
  // The database and the key are taken out of their results below, which is allowed only if each
  // holds a value.
  ASSERT_TRUE(db) << db.error().message();
  auto key = seal::derive_content_key("pass", Bytes(16, 1));
  ASSERT_TRUE(key);
  // The database and the key are moved into the session, so the test must not use db or key after
  // this line.
  state.install(vault::VaultSession{test::system_clock_env(), "vault-1", {}, std::move(*db), std::move(*key), "device-1"});
  // The extra key x is ignored, also by a row that takes no arguments.
  EXPECT_EQ(registry.call("vaults_current", Payload::from_body(R"({"x":1})")).json, R"("vault-1")");
  state.close();
  // Null again after close: the row looks at the state on each call and keeps no id of its own.
  EXPECT_EQ(registry.call("vaults_current", {}).json, "null");
}

// Nothing in the test makes the log folder, so the command has to create it before passing it to
// the opener.
TEST_F(RegistryTest, ShowCrashLogCreatesAPrivateFolderAndOpensIt) {
  Reply reply = registry.call("show_crash_log", {});
  EXPECT_EQ(reply.status, Status::Ok);
  EXPECT_EQ(reply.json, "null");
  ASSERT_EQ(app.fake_env.opened(), std::vector<std::string>{app.log_dir().string()});
  // The word struct is needed because stat is also the name of a function.
  struct stat info {};
  ASSERT_EQ(::stat(app.log_dir().c_str(), &info), 0);
  // The mask 0777 drops the file type bits. 0700 leaves group and others no access; a folder made
  // with default permissions under the common umask 022 would be 0755 and fail here.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The folder exists by now, so this call also goes through the case where there is nothing to
  // create. The opener's error becomes the reply with "open: " in front.
  app.fake_env.fail_opens_with("No such file or directory");
  reply = registry.call("show_crash_log", {});
  EXPECT_EQ(reply.status, Status::Failed);
  EXPECT_EQ(reply.json, R"("open: No such file or directory")");
}

}  // namespace
}  // namespace quorvel::ipc
