/*
 * Checks that string values in command payloads and decoded arguments are overwritten with zero
 * bytes in place, keeping their lengths, and that the registry does this just for commands whose
 * table row is marked secret. One helper gathers the strings left in a JSON tree and another
 * judges whether they are zeroed. The early tests call the reader and the wipers directly; the
 * last runs commands through a registry over a real vault and then inspects the payload it still
 * owns. Its cases share one application state and run in order, after a vault has been created to
 * supply the id.
 */
#include "ipc/secret_args.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "commands/command_table.hpp"
#include "fake_app.hpp"
#include "ipc/registry.hpp"
#include "support/temp_dir.hpp"
#include "vault/app_state.hpp"

namespace quorvel::ipc {
namespace {

using nlohmann::json;

constexpr std::string_view kPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// An empty string passes too, so this alone can't tell overwriting from clearing. The tests that
// call the wipers directly also check sizes or compare with zero strings of an exact length.
bool all_zero(const std::string& text) {
  return std::ranges::all_of(text, [](char c) { return c == '\0'; });
}

// Every string value of the tree, found without recursing.
std::vector<std::string> strings_of(const json& value) {
  std::vector<std::string> found;
  // An explicit stack of pointers takes the place of the call stack, which 100000 nested arrays
  // could exhaust. The back is taken first, so ["a","b"] yields b before a; callers must not rely
  // on document order.
  std::vector<const json*> pending{&value};
  while (!pending.empty()) {
    const json* at = pending.back();
    pending.pop_back();
    if (at->is_string()) found.push_back(at->get<std::string>());
    if (at->is_structured()) {
      for (const auto& item : *at) pending.push_back(&item);
    }
  }
  return found;
}

TEST(SecretArgs, ReadsBodiesExactlyAsThePlainReader) {
  const std::string bodies[] = {
      "",
      "{}",
      "null",
      R"({"vaultId":"v","passphrase":"correct horse battery staple"})",
      R"({"a":[1,"x",{"b":"y"}],"c":1.5e3,"d":-7,"e":18446744073709551615})",
      R"({"mnemonic":"abandon \u00e9 \"quoted\""})",
      "not json",
      "{} trailing",
      "\"\xff\"",
      "{\"a\":",
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    // The plain reader is the reference and no expected result is written out, so a change made to
    // both readers alike would go unnoticed here.
    Payload plain = Payload::from_body(body);
    Payload secret = secret_payload_from_body(body);
    EXPECT_EQ(secret.form, plain.form);
    EXPECT_EQ(secret.value, plain.value);
  }
  // Depth is no problem for either reader.
  const std::string deep = std::string(100000, '[') + "\"s\"" + std::string(100000, ']');
  Payload secret = secret_payload_from_body(deep);
  EXPECT_EQ(secret.form, Payload::Form::Json);
  EXPECT_EQ(strings_of(secret.value), std::vector<std::string>{"s"});
}

TEST(SecretArgs, WipesEveryStringValueWhereItLiesAtAnyDepth) {
  json value = json::parse(
      R"({"passphrase":"correct horse battery staple","list":["a",{"deep":"bb"}],"n":5,"flag":true,"none":null})");
  wipe_strings(value);
  const auto strings = strings_of(value);
  // The three are the passphrase, "a" and "bb". Requiring the count first shows that wiping kept
  // the nodes, and keeps the loop below from passing on an empty list.
  ASSERT_EQ(strings.size(), 3u);
  for (const auto& text : strings) EXPECT_TRUE(all_zero(text)) << text;
  EXPECT_EQ(value["passphrase"].get<std::string>().size(), 28u);
  EXPECT_EQ(value["n"], 5);
  EXPECT_EQ(value["flag"], true);

  Payload deep = Payload::from_body(std::string(100000, '[') + "\"secret\"" + std::string(100000, ']'));
  wipe_payload(deep);
  const auto bottom = strings_of(deep.value);
  ASSERT_EQ(bottom.size(), 1u);
  EXPECT_EQ(bottom[0], std::string(6, '\0'));
}

TEST(SecretArgs, WipesDecodedArgumentsOfEveryKind) {
  std::tuple<std::string, std::optional<std::string>, std::vector<std::string>,
             std::optional<std::vector<std::string>>, std::optional<std::string>, bool, std::int64_t>
      values{"correct horse battery staple", "short", {"a", "bc"}, std::vector<std::string>{"d"}, std::nullopt, true, 7};
  // Engaged optionals and vector elements keep their shape: {"a", "bc"} becomes one zero byte and
  // two zero bytes. The empty optional, the bool and the integer must come through unchanged.
  wipe_values(values);
  EXPECT_EQ(std::get<0>(values), std::string(28, '\0'));
  EXPECT_EQ(std::get<1>(values), std::string(5, '\0'));
  EXPECT_EQ(std::get<2>(values), (std::vector<std::string>{std::string(1, '\0'), std::string(2, '\0')}));
  EXPECT_EQ(std::get<3>(values), std::vector<std::string>{std::string(1, '\0')});
  EXPECT_EQ(std::get<4>(values), std::nullopt);
  EXPECT_TRUE(std::get<5>(values));
  EXPECT_EQ(std::get<6>(values), 7);
}

// The real table over a real vault: after each command the test still owns the payload it
// passed, and sees whether the registry left the secrets in it.
TEST(SecretArgs, TheRegistryWipesThePayloadsOfSecretCommandsOnly) {
  test::TempDir dir;
  test::FakeApp app{dir.path()};
  vault::AppState state;
  auto table = commands::command_table();
  std::set<std::string> secret;
  for (const auto& row : table) {
    if (row.secret) secret.insert(row.name);
  }
  // The full set is pinned, so marking or unmarking a command as secret fails here until this list
  // agrees. The names have to be gathered before the table is moved into the registry.
  EXPECT_EQ(secret, (std::set<std::string>{"open_vault", "save_quick_unlock", "identity_set_from_phrase",
                                           "passphrase_from_recovery", "sync_sign_in", "sync_sign_up"}));
  Registry registry{std::move(table), Context{state, app}};
  Payload created = Payload::from_body(R"({"name":"Home"})");
  Reply entry = registry.run(*registry.find("vaults_create_local"), created);
  ASSERT_EQ(entry.status, Reply::Status::Ok) << entry.json;
  const std::string id = json::parse(entry.json)["id"];

  // The second open_vault case lacks its vaultId and is rejected, and both sync cases fail, yet
  // their payloads must be wiped as well. The rename is the counterexample: its strings must
  // survive.
  const struct {
    std::string command;
    json args;
    Reply::Status status;
    bool wiped;
  } cases[] = {
      {"open_vault", {{"vaultId", id}, {"passphrase", "correct horse battery staple"}}, Reply::Status::Ok, true},
      {"open_vault", {{"passphrase", "correct horse battery staple"}}, Reply::Status::Rejected, true},
      {"save_quick_unlock", {{"vaultId", id}, {"passphrase", "correct horse battery staple"}}, Reply::Status::Ok, true},
      {"passphrase_from_recovery", {{"mnemonic", kPhrase}}, Reply::Status::Ok, true},
      {"identity_set_from_phrase", {{"mnemonic", kPhrase}}, Reply::Status::Ok, true},
      {"sync_sign_in", {{"email", "a@b.c"}, {"password", "pw-secret"}}, Reply::Status::Failed, true},
      {"sync_sign_up", {{"email", "a@b.c"}, {"password", "pw-secret"}}, Reply::Status::Failed, true},
      {"vaults_rename", {{"id", id}, {"name", "Renamed"}}, Reply::Status::Ok, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const std::string body = c.args.dump();
    // Parsing the dumped text gives the registry a payload of its own, so c.args stays intact for
    // the size comparison at the end.
    Payload payload = secret_payload_from_body(body);
    Reply reply = registry.run(*registry.find(c.command), payload);
    EXPECT_EQ(reply.status, c.status) << reply.json;
    const auto strings = strings_of(payload.value);
    ASSERT_FALSE(strings.empty());
    // In a secret command every string is expected to be zeroed, including ones such as the vault
    // id and the email.
    for (const auto& text : strings) EXPECT_EQ(all_zero(text), c.wiped) << text;
    EXPECT_EQ(payload.value.size(), c.args.size()) << "the keys stay";
  }
}

}  // namespace
}  // namespace quorvel::ipc
