#include <gtest/gtest.h>

#include "web_sync_fixture.hpp"

namespace quorvel::test {
namespace {

using Fault = WebStandin::Fault;

// Whatever the service sends, the pull ends with a clear text and the vault stays as it was.
class WebSyncBadInput : public WebSyncFixture {
 protected:
  void SetUp() override {
    WebSyncFixture::SetUp();
    id_ = save(*a_, std::nullopt, "Kept", "local text\n");
    ASSERT_TRUE(push(*a_));
    save(*a_, id_, "Kept", "local text, edited\n");
  }
  std::string id_;
};

TEST_F(WebSyncBadInput, EveryFaultEndsWithAClearTextAndWritesNothing) {
  struct Case {
    Fault fault;
    std::string base;  // empty: the stand-in's address
    std::string expected;
  };
  const std::string host = "127.0.0.1:" + std::to_string(standin_.port());
  const std::vector<Case> cases = {
      {Fault::Status500, "", "web sync: api 500: boom"},
      {Fault::NotJson, "", "web sync: http: error decoding response body"},
      {Fault::VaultNotJson, "", "web sync: json: expected value at line 1 column 1"},
      {Fault::WrongType, "", "web sync: json: invalid type: string \"1700000000000\", expected i64"},
      {Fault::ShortPositional, "", "web sync: json: invalid length 6, expected struct EncryptedNote with 7 elements"},
      {Fault::Huge, "", "web sync: http: reply larger than"},
      {Fault::Stall, "", "web sync: http: timed out after 1500 ms"},
      {Fault::RedirectFile, "", "web sync: http: error following redirect for url (http://" + host +
                                    "/api/vault): not an http or https address"},
      {Fault::RedirectOtherHost, "", "web sync: http: error following redirect for url (http://" + host +
                                         "/api/vault): to another host"},
      {Fault::None, "https://" + host, "web sync: http: error sending request for url (https://" + host + "/api/vault)"},
      {Fault::None, "ftp://" + host, "web sync: http: builder error"},
  };
  // The stalled case's expected text quotes this number, so the two must change together.
  timeout_ms_ = 1500;
  const auto updates = count(*a_, "SELECT COUNT(*) FROM note_updates");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    standin_.set_fault(c.fault);
    const std::string base = c.base.empty() ? standin_.base_url() : c.base;
    auto pulled = sync::web_pull_vault(*a_, client(), base);
    ASSERT_FALSE(pulled);
    // rfind from position 0 can match only at the start, so this is a prefix check: the "reply
    // larger than" case passes whatever size follows.
    EXPECT_EQ(pulled.error().message().rfind(c.expected, 0), 0u) << pulled.error().message();
    auto pushed = sync::web_push_vault(*a_, client(), base);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().message().rfind(c.expected, 0), 0u) << pushed.error().message();
    // Released only after both calls, since the pull and the push must each run into the stall.
    if (c.fault == Fault::Stall) standin_.release();
    EXPECT_EQ(count(*a_, "SELECT COUNT(*) FROM note_updates"), updates);
    EXPECT_EQ(load(*a_, id_).body, "local text, edited\n");
  }
  // The one push counted is the one in SetUp; a higher count would mean that a push from the table
  // got through.
  EXPECT_EQ(standin_.pushes(), 1u);
}

TEST_F(WebSyncBadInput, RecordsInPositionalFormAreRead) {
  standin_.set_fault(Fault::Positional);
  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled) << pulled.error().message();
  EXPECT_EQ(pulled->imported_notes, 1);
  // SetUp never pushed its edit, so b_ receives the earlier body.
  EXPECT_EQ(load(*b_, id_).body, "local text\n");
}

TEST_F(WebSyncBadInput, NoVaultForTheWalletIsSaidSo) {
  auto stranger = make_vault("stranger", false);
  save(*stranger, std::nullopt, "x", "y");
  auto none = pull(*stranger);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "No identity set — paste your 12-word phrase in Identity settings first.");
  auto other = vault::identity_set_from_phrase(
      *stranger, "legal winner thank year wave sausage worth useful legal winner thank yellow");
  ASSERT_TRUE(other) << other.error().message();
  // SetUp left a vault on the service under the fixture's wallet, so nothing is found here because
  // the address differs, not because the service is empty.
  auto empty = pull(*stranger);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "No vault found for this wallet on the web server.");
  vault::AppState closed;
  auto locked = sync::web_pull_vault(closed, client(), standin_.base_url());
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message(), "vault locked");
}

}  // namespace
}  // namespace quorvel::test
