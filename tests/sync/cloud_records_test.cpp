/*
 * Drives sign-in, sign-up, pull and the stored settings against scripted HTTP replies and an
 * in-memory credential store, comparing exact error texts, JSON and headers. A fixture test queues
 * a reply, makes one sync call through a client bound to `env_`, then checks what the call left in
 * `store_` or which requests `env_` recorded. Settings must be saved and the reply queued before
 * the call, so the order of lines inside a test matters. The settings tests do without the fixture
 * and use a store of their own, in part to plant raw values in it.
 */
#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "common/bytes.hpp"
#include "support/fake_env.hpp"
#include "support/memory_credential_store.hpp"
#include "sync/cloud/account.hpp"
#include "sync/cloud/client.hpp"
#include "sync/cloud/settings.hpp"
#include "sync/cloud/transfer.hpp"
#include "vault/app_state.hpp"

namespace quorvel::test {
namespace {

// The extra half second shows how an expiry is computed: the clock is cut to 1700000000 whole
// seconds before `expires_in` is added, so 3600 gives the 1700003600 expected below.
constexpr std::int64_t kNowMs = 1'700'000'000'500;

class CloudReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set_clock(kNowMs);
    // The two trailing slashes are there to be removed: the addresses checked further down have a
    // single slash before `auth` and `rest`.
    ASSERT_TRUE(sync::sync_save_config(store_, "https://backend.example//", "anon"));
  }
  void reply(long status, std::string body) { env_.script_http(HttpReply{status, {}, std::move(body)}); }
  // A load that fails is recorded as a test failure and then reads as no session; an empty store
  // reads as no session without a failure.
  std::optional<sync::SyncSession> session() {
    auto loaded = sync::load_session(store_);
    EXPECT_TRUE(loaded);
    return loaded.value_or(std::nullopt);
  }
  // Each call builds a new client, but all of them share `env_`, so queued replies and recorded
  // requests carry over from one to the next.
  sync::HttpClient client() { return sync::HttpClient{env_}; }

  FakeEnv env_;
  keychain::MemoryCredentialStore store_;
};

constexpr const char* kSession =
    R"({"access_token":"at","refresh_token":"rt","expires_in":3600,"user":{"id":"u1","email":"x@y.z"}})";

// Both calls get the same bodies but judge them differently. Sign-in decodes strictly and puts one
// fixed text in place of the cause. Sign-up asks for confirmation when valid JSON is not an object
// with an `access_token`, and otherwise names the field and position that failed.
TEST_F(CloudReplies, SignInAndSignUpReadTheirRepliesAsTheirTablesSay) {
  struct Case {
    const char* body;
    const char* sign_in;  // the error text, or the stored session's JSON
    const char* sign_up;
  };
  // Columns count to the end of the offending value: the text before the expiry takes 55
  // characters, so `3600.0` ends at column 61. The array is read by position, with the user nested
  // as id and email; its null email falls back to the argument and its -100 gives an expiry in the
  // past. When the access token comes twice, sign-in refuses and sign-up keeps `a2`.
  const Case cases[] = {
      {kSession,
       R"({"access_token":"at","refresh_token":"rt","user_id":"u1","email":"x@y.z","expires_at":1700003600})",
       R"({"access_token":"at","refresh_token":"rt","user_id":"u1","email":"x@y.z","expires_at":1700003600})"},
      {R"(["at","rt",-100,["u1",null]])",
       R"({"access_token":"at","refresh_token":"rt","user_id":"u1","email":"arg@e.org","expires_at":1699999900})",
       "sync: api: 200 signup ok but email confirmation required — confirm and sign in"},
      {R"({"access_token":"at","refresh_token":"rt","expires_in":1,"user":{"id":"u1"},"extra":[1,{}]})",
       R"({"access_token":"at","refresh_token":"rt","user_id":"u1","email":"arg@e.org","expires_at":1700000001})",
       R"({"access_token":"at","refresh_token":"rt","user_id":"u1","email":"arg@e.org","expires_at":1700000001})"},
      {R"({"access_token":"a1","access_token":"a2","refresh_token":"rt","expires_in":1,"user":{"id":"u"}})",
       "sync: http: error decoding response body",
       R"({"access_token":"a2","refresh_token":"rt","user_id":"u","email":"arg@e.org","expires_at":1700000001})"},
      {R"({"access_token":"at","refresh_token":"rt","expires_in":3600.0,"user":{"id":"u"}})",
       "sync: http: error decoding response body",
       "sync: json: invalid type: floating point `3600.0`, expected i64 at line 1 column 61"},
      {R"({"access_token":"at","refresh_token":"rt","expires_in":"3600","user":{"id":"u"}})",
       "sync: http: error decoding response body",
       "sync: json: invalid type: string \"3600\", expected i64 at line 1 column 61"},
      {R"({"access_token":null,"refresh_token":"rt","expires_in":1,"user":{"id":"u"}})",
       "sync: http: error decoding response body",
       "sync: json: invalid type: null, expected a string at line 1 column 20"},
      {R"({"access_token":"at","refresh_token":"rt","expires_in":1})", "sync: http: error decoding response body",
       "sync: json: missing field `user` at line 1 column 57"},
      {R"({"id":"u","email":"x@y.z"})", "sync: http: error decoding response body",
       "sync: api: 200 signup ok but email confirmation required — confirm and sign in"},
      {R"("text")", "sync: http: error decoding response body",
       "sync: api: 200 signup ok but email confirmation required — confirm and sign in"},
      {"<html>", "sync: http: error decoding response body", "sync: http: error decoding response body"},
  };
  for (const auto& c : cases) {
    for (bool up : {false, true}) {
      // Without this, a session stored in the previous round would make the check for no session
      // after an error fail.
      ASSERT_TRUE(sync::clear_session(store_));
      // Sign-up is answered with 201, yet its confirmation error reads 200: that number belongs to
      // the fixed text, not to the reply.
      reply(up ? 201 : 200, c.body);
      auto result = up ? sync::sync_sign_up(store_, client(), "arg@e.org", "pw")
                       : sync::sync_sign_in(store_, client(), "arg@e.org", "pw");
      const std::string expected = up ? c.sign_up : c.sign_in;
      // Expected sessions are JSON objects and error texts begin with `sync:`, so the first
      // character picks the branch.
      if (expected.starts_with("{")) {
        ASSERT_TRUE(result) << c.body << " → " << result.error().message();
        auto stored = session();
        ASSERT_TRUE(stored) << c.body;
        EXPECT_EQ(sync::session_json(*stored), expected) << c.body;
        EXPECT_EQ(*result, stored->email);
      } else {
        ASSERT_FALSE(result) << c.body;
        EXPECT_EQ(result.error().message(), expected) << (up ? "sign-up " : "sign-in ") << c.body;
        EXPECT_FALSE(session()) << c.body;
      }
    }
  }
}

// The four requests are checked by index at the end. The session from the sign-in survives the
// refused sign-up and gives the pulls their bearer token.
TEST_F(CloudReplies, RequestsCarryTheStatedAddressesHeadersAndBody) {
  reply(200, kSession);
  ASSERT_TRUE(sync::sync_sign_in(store_, client(), " Mixed@Case ", "p\"w"));
  // The byte 0xff cannot occur in UTF-8, so the error text shows the three bytes of U+FFFD in its
  // place and keeps the rest of the body. The escape ends at `{`, which is no hex digit.
  reply(400, "\xff{\"msg\":\"bad\"}");
  auto refused = sync::sync_sign_up(store_, client(), "", "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "sync: api: 400 \xEF\xBF\xBD{\"msg\":\"bad\"}");
  // A pull counts array elements whatever their type: a number, a string and an object make 3.
  reply(200, "[1,\"two\",{\"three\":3}]");
  vault::AppState none;
  EXPECT_EQ(sync::sync_pull_now(store_, client(), -1).value_or(-2), 3);
  // A JSON null is a decoding error, not an empty list that would count as 0.
  reply(200, "null");
  EXPECT_EQ(sync::sync_pull_now(store_, client(), 5).error().message(), "sync: http: error decoding response body");

  const auto requests = env_.http_requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].url, "https://backend.example/auth/v1/token?grant_type=password");
  // The email keeps its spaces and capitals; only JSON escaping changes the quote in the password.
  EXPECT_EQ(requests[0].body, R"({"email":" Mixed@Case ","password":"p\"w"})");
  // No session exists yet, so the anon key serves as bearer too. Comparing vectors fixes the order
  // of the headers as well as their values.
  const std::vector<HttpHeader> anon = {
      {"apikey", "anon"}, {"Authorization", "Bearer anon"}, {"Content-Type", "application/json"}};
  EXPECT_EQ(requests[0].headers, anon);
  EXPECT_EQ(requests[1].body, R"({"email":"","password":""})");
  EXPECT_EQ(requests[1].url, "https://backend.example/auth/v1/signup");
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].url, "https://backend.example/rest/v1/sync_note_updates?created_at=gt.-1&order=created_at.asc");
  EXPECT_EQ(requests[2].headers, (std::vector<HttpHeader>{{"apikey", "anon"}, {"Authorization", "Bearer at"},
                                                          {"Content-Type", "application/json"}}));
}

TEST(CloudSettings, StoredRecordsAreCanonicalBase64OfCompactJsonAndReadStrictly) {
  keychain::MemoryCredentialStore store;
  struct Saved {
    const char* url;
    const char* stored_url;
  };
  // Only slashes at the very end are cut: an address of slashes alone becomes empty, and in the
  // last case the trailing space keeps the slash before it.
  for (const Saved& s : {Saved{"https://x.example///", "https://x.example"}, Saved{"///", ""},
                         Saved{"https://x.example/ ", "https://x.example/ "}}) {
    ASSERT_TRUE(sync::sync_save_config(store, s.url, " key "));
    auto raw = store.get("com.quorvel.desktop.sync", "sync_config_v1");
    ASSERT_TRUE(raw && *raw);
    const std::string compact = std::string("{\"url\":\"") + s.stored_url + "\",\"anon_key\":\" key \"}";
    EXPECT_EQ(**raw, base64_encode_standard(as_bytes(compact)));
  }

  struct Stored {
    std::string value;
    const char* error;
  };
  // These 26 bytes encode to 36 characters, the last one padding, so dropping it gives the first
  // case. Symbols 10 and 32 are the line feed and the space, with offsets counted from 0.
  const std::string good = base64_encode_standard(as_bytes(R"({"url":"u","anon_key":"k"})"));
  const Stored cases[] = {
      {good.substr(0, good.size() - 1), "sync: http: base64: Invalid padding"},
      {good.substr(0, 8) + "\n" + good.substr(8), "sync: http: base64: Invalid symbol 10, offset 8."},
      {" " + good, "sync: http: base64: Invalid symbol 32, offset 0."},
      {base64_encode_standard(as_bytes("not json")), "sync: json: expected ident at line 1 column 2"},
      {base64_encode_standard(as_bytes(R"({"url":"u"})")), "sync: json: missing field `anon_key` at line 1 column 11"},
      {base64_encode_standard(as_bytes(R"({"url":"u","url":"v","anon_key":"k"})")),
       "sync: json: duplicate field `url` at line 1 column 20"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store.set("com.quorvel.desktop.sync", "sync_config_v1", c.value));
    auto loaded = sync::load_config(store);
    ASSERT_FALSE(loaded) << c.value;
    EXPECT_EQ(CmdError(loaded.error()).message(), c.error) << c.value;
  }
  // Fields may also come by position, and a blank after the JSON is accepted, unlike a blank in
  // the base64 around it.
  ASSERT_TRUE(store.set("com.quorvel.desktop.sync", "sync_config_v1",
                        base64_encode_standard(as_bytes(R"(["u","k"] )"))));
  auto positional = sync::load_config(store);
  ASSERT_TRUE(positional && *positional);
  EXPECT_EQ((*positional)->anon_key, "k");

  // Nothing is rounded or clamped: the second number is one more than the largest signed 64-bit
  // value.
  for (const char* bad : {R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","expires_at":1.5})",
                          R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","expires_at":9223372036854775808})"}) {
    EXPECT_FALSE(sync::read_session_json(bad)) << bad;
  }
  // A negative expiry still reads, so reading does not depend on the session being current.
  auto past = sync::read_session_json(R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","expires_at":-5})");
  ASSERT_TRUE(past);
  EXPECT_EQ(past->expires_at, -5);
}

TEST(CloudSettings, HeadersNameTheAnonKeyAndTheBearer) {
  FakeEnv env;
  // The tab in the key reaches both headers unchanged.
  auto backend = sync::Supabase::from_config(sync::SyncConfig{"https://b", "anon\tkey"}, sync::HttpClient{env});
  EXPECT_EQ(backend.headers(std::nullopt), (std::vector<HttpHeader>{{"apikey", "anon\tkey"},
                                                                    {"Authorization", "Bearer anon\tkey"},
                                                                    {"Content-Type", "application/json"}}));
  EXPECT_EQ(backend.headers("tok")[1], (HttpHeader{"Authorization", "Bearer tok"}));
}

// The store's own message comes back behind a fixed prefix, and the sign-in stops before it sends
// any request.
TEST(CloudSettings, AFailingCredentialStoreIsAnErrorNeverAFallback) {
  keychain::MemoryCredentialStore store;
  store.fail_with("The name org.freedesktop.secrets was not provided by any .service files");
  vault::AppState none;
  FakeEnv env;
  for (auto message : {CmdError(sync::sync_save_config(store, "u", "k").error()).message(),
                       sync::sync_status(none, store).error().message(),
                       sync::sync_sign_in(store, sync::HttpClient{env}, "e", "p").error().message()}) {
    EXPECT_EQ(message, "sync: keychain: The name org.freedesktop.secrets was not provided by any .service files");
  }
  EXPECT_TRUE(env.http_requests().empty());
}

}  // namespace
}  // namespace quorvel::test
