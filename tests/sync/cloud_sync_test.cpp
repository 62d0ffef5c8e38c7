/*
 * Takes two vaults through sign-up, push, pull, status and sign-out against the backend
 * `standin_`, and checks the counts on both sides. The vaults `a_` and `b_` have separate logs but
 * share the credential store, so the account in use is that of the session stored last, whichever
 * vault is pushed. A push needs settings first and then a session, and the tests rely on that
 * order of errors. Pushed rows stay pending and are sent again by the next push, so repeated
 * counts are expected.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud_fixture.hpp"
#include "common/base64.hpp"
#include "seal/seal.hpp"
#include "store/sql.hpp"

namespace quorvel::test {
namespace {

// Opens every backend row of `state`'s vault with its content key and the row's own associated
// data: the rows are the sealed blobs as stored, nothing else.
void expect_rows_open(vault::AppState& state, const nlohmann::json& rows) {
  // Comparing the associated data first ties each blob to its own note and revision; opening it
  // then shows that the key and the contents still match. A failed assertion leaves only this
  // lambda, not the calling test.
  state.with_session([&](vault::VaultSession* s) {
    for (const auto& row : rows) {
      auto blob = base64_decode_standard(row["ciphertext_b64"].get<std::string>());
      auto aad = base64_decode_standard(row["aad"].get<std::string>());
      ASSERT_TRUE(blob && aad);
      EXPECT_EQ(*aad, seal::delta_associated_data(row["note_id"].get<std::string>(), row["rev"].get<std::int64_t>()));
      EXPECT_TRUE(seal::decrypt(s->key, *blob, *aad)) << row.dump();
    }
  });
}

TEST_F(CloudFixture, SignUpSignInPushPullStatusAndSignOut) {
  save(*a_, "Garden", "secret garden plans: plant tulips by the north wall");
  save(*a_, "Garden", "secret garden plans: plant tulips by the north wall, and roses");
  const std::int64_t rows = log_rows(*a_);
  ASSERT_GE(rows, 2);

  auto before = status(*a_);
  EXPECT_FALSE(before.configured);
  EXPECT_FALSE(before.signed_in);
  EXPECT_EQ(before.email, std::nullopt);
  EXPECT_EQ(before.pending_outbox, rows);
  // Missing settings are reported before the missing session, although both are absent here.
  EXPECT_EQ(push(*a_).error().message(), "sync: not configured");

  configure();
  auto config = sync::load_config(store_);
  ASSERT_TRUE(config && *config);
  EXPECT_EQ((*config)->url, standin_.base_url());  // the trailing "/" is gone
  EXPECT_EQ(push(*a_).error().message(), "sync: not signed in");
  EXPECT_EQ(pull().error().message(), "sync: not signed in");

  EXPECT_EQ(sign_up("Ada@Example.org"), "Ada@Example.org");
  // The sign-up has already stored a session; removing it means that the pushes below depend on
  // the sign-in.
  ASSERT_TRUE(sync::clear_session(store_));
  auto signed_in = sync::sync_sign_in(store_, client(), "Ada@Example.org", "correct horse");
  ASSERT_TRUE(signed_in) << signed_in.error().message();
  EXPECT_EQ(*signed_in, "Ada@Example.org");

  auto pushed = push(*a_);
  ASSERT_TRUE(pushed) << pushed.error().message();
  EXPECT_EQ(*pushed, rows);
  EXPECT_EQ(standin_.row_count(), rows);
  // The words come from the note texts, so finding one would mean that a text was sent
  // unencrypted.
  const std::string dump = standin_.table_dump();
  EXPECT_EQ(dump.find("garden"), std::string::npos);
  EXPECT_EQ(dump.find("tulips"), std::string::npos);
  expect_rows_open(*a_, nlohmann::json::parse(dump));

  // The second desktop has its own vault but the same account: it counts what the first sent.
  auto b_before = status(*b_);
  EXPECT_TRUE(b_before.configured);
  EXPECT_TRUE(b_before.signed_in);
  EXPECT_EQ(b_before.email, "Ada@Example.org");
  // The pending count comes from the vault's own log, which is empty here, while the sign-in state
  // comes from the shared store.
  EXPECT_EQ(b_before.pending_outbox, 0);
  auto counted = pull(-1);
  ASSERT_TRUE(counted) << counted.error().message();
  EXPECT_EQ(*counted, rows);
  // A pull returns rows strictly newer than its argument, so asking from the newest stamp gives 0.
  // The fallback of -1 keeps a failed pull from passing as that 0.
  std::int64_t newest = 0;
  for (const auto& row : nlohmann::json::parse(dump)) newest = std::max(newest, row["created_at"].get<std::int64_t>());
  EXPECT_EQ(pull(newest).value_or(-1), 0);

  auto after = status(*a_);
  EXPECT_EQ(after.pending_outbox, rows);  // nothing is marked as sent
  EXPECT_EQ(after.last_push_at, std::nullopt);

  ASSERT_TRUE(sync::clear_session(store_));
  ASSERT_TRUE(sync::clear_session(store_));  // signing out twice is fine
  auto out = status(*a_);
  EXPECT_TRUE(out.configured);
  EXPECT_FALSE(out.signed_in);
  EXPECT_EQ(push(*a_).error().message(), "sync: not signed in");

  // Only the two entries of the account sync were touched.
  const std::set<std::pair<std::string, std::string>> entries = {
      {"com.quorvel.desktop.sync", "sync_config_v1"}, {"com.quorvel.desktop.sync", "sync_session_v1"}};
  EXPECT_EQ(store_.used(), entries);
}

TEST_F(CloudFixture, PushSendsTheWholeLogInBatchesAndAgainWithoutDuplicates) {
  // This save adds the one log row that brings the 1,200 inserted below to 1,201, sent as 500, 500
  // and 201.
  const std::string note = save(*a_, "Log", "first");
  // 1,201 rows: three requests of at most 500.
  a_->with_session([&](vault::VaultSession* s) {
    auto done = s->db.transaction([&]() -> store::DbResult<void> {
      // Revisions run from 2 to 1201 and stamps from 1,000,000 to 1,001,199. Each blob is sealed
      // with the same note and revision as its row, because the associated data must match for it
      // to open.
      for (int i = 0; i < 1200; ++i) {
        auto blob = seal::encrypt(s->key, as_bytes("x"), seal::delta_associated_data(note, i + 2));
        auto added = sql_of(s->db).execute(
            "INSERT INTO note_updates(id, note_id, device_id, rev, update_ct, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
            new_uuid(), note, s->device_id, std::int64_t{i + 2}, *blob, std::int64_t{1'000'000 + i});
        // Hands the database error to the transaction, so that the check on `done` sees it.
        if (!added) return added;
      }
      return {};
    });
    ASSERT_TRUE(done);
  });
  configure();
  sign_up("log@example.org");
  EXPECT_EQ(push(*a_).value_or(-1), 1201);
  EXPECT_EQ(rest_posts(), 3u);
  EXPECT_EQ(standin_.row_count(), 1201);
  EXPECT_EQ(push(*a_).value_or(-1), 1201);  // sent again, merged on "id"
  EXPECT_EQ(standin_.row_count(), 1201);
  // The last inserted row and the note's own first row, stamped with today's clock.
  EXPECT_EQ(pull(1'000'000 + 1198).value_or(-1), 2);
}

// The session has to come from the working backend before the address is replaced, and saving new
// settings leaves that session in place. A result of 0 then shows that the push ended without
// needing a connection.
TEST_F(CloudFixture, AnEmptyLogSendsNothingEvenToAnUnreachableBackend) {
  configure();
  sign_up("empty@example.org");
  ASSERT_TRUE(sync::sync_save_config(store_, "http://127.0.0.1:1", "k"));
  EXPECT_EQ(push(*b_).value_or(-1), 0);
  // With settings and a session stored, the closed vault is what stops the push; status still
  // answers, with 0 pending.
  vault::AppState closed;
  EXPECT_EQ(push(closed).error().message(), "vault locked");
  EXPECT_EQ(status(closed).pending_outbox, 0);
}

TEST_F(CloudFixture, TwoAccountsNeverSeeEachOthersRows) {
  save(*a_, "Alice", "alice's note");
  save(*b_, "Bob", "bob's note");
  configure();
  sign_up("alice@example.org");
  const std::int64_t alice_rows = push(*a_).value_or(-1);
  ASSERT_GT(alice_rows, 0);

  // Signing up replaces Alice's session in the shared store, so the calls from here on act for
  // Bob.
  sign_up("bob@example.org", "another horse");
  EXPECT_EQ(pull().value_or(-1), 0);
  const std::int64_t bob_rows = push(*b_).value_or(-1);
  ASSERT_GT(bob_rows, 0);
  EXPECT_EQ(pull().value_or(-1), bob_rows);

  // Bob sending Alice's row ids cannot take them over.
  auto taken = push(*a_);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message().rfind("sync: api: 403 ", 0), 0u) << taken.error().message();

  ASSERT_TRUE(sync::sync_sign_in(store_, client(), "alice@example.org", "correct horse"));
  EXPECT_EQ(pull().value_or(-1), alice_rows);
  // The total is unchanged, so the refused push neither added rows nor moved any to Bob.
  EXPECT_EQ(standin_.row_count(), alice_rows + bob_rows);
}

TEST_F(CloudFixture, ASignUpAwaitingConfirmationStoresNoSession) {
  configure();
  sign_up("first@example.org");
  // A session is stored first so that the comparisons below can show more than an empty store:
  // neither the pending sign-up nor the refused sign-in replaces or removes it.
  const auto session = stored_session();
  standin_.require_confirmation(true);
  auto pending = sync::sync_sign_up(store_, client(), "later@example.org", "correct horse");
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error().message(),
            "sync: api: 200 signup ok but email confirmation required — confirm and sign in");
  EXPECT_EQ(stored_session(), session);
  // The account exists by now, but the right password is not enough until the address is
  // confirmed.
  auto refused = sync::sync_sign_in(store_, client(), "later@example.org", "correct horse");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            R"(sync: api: 400 {"error":"invalid_grant","error_description":"Email not confirmed"})");
  EXPECT_EQ(stored_session(), session);
}

}  // namespace
}  // namespace quorvel::test
