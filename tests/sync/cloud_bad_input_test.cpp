/*
 * Runs the cloud sync against a backend or settings that go wrong after a good sign-up, and checks
 * what each failure leaves behind. A BadCase names the disturbance, the operation and the start of
 * the expected error text. CloudBadInput::run configures, signs up, applies the disturbance,
 * performs the operation and then compares the stored session, the backend's rows and its request
 * count with what they should be.
 */
#include <gtest/gtest.h>

#include <functional>

#include "cloud_fixture.hpp"

namespace quorvel::test {
namespace {

struct BadCase {
  const char* name;
  // Prepares the backend or the settings after a good sign-in.
  std::function<void(CloudFixture&, CloudStandin&, keychain::CredentialStore&)> arrange;
  enum class Op { SignIn, Push, Pull } op;
  const char* expected_prefix;
  bool request_leaves;  // whether the request reaches the backend at all
};

// Turns a count into text so that pushes and pulls fit the same result type as a sign-in; an error
// passes through unchanged.
CmdResult<std::string> as_text(CmdResult<std::int64_t> count) {
  if (!count) return std::unexpected(count.error());
  return std::to_string(*count);
}

class CloudBadInput : public CloudFixture {
 public:
  void run(const BadCase& c) {
    save(*a_, "Plans", "the plans");
    // Also restores the good address and key that an earlier case may have overwritten.
    configure();
    const std::string email = "user" + std::to_string(++accounts_) + "@example.org";
    sign_up(email);
    const auto session_before = stored_session();
    const std::size_t requests_before = standin_.requests().size();
    c.arrange(*this, standin_, store_);
    // The placeholder error matches none of the expected prefixes, so an operation that was never
    // run cannot pass.
    CmdResult<std::string> result = std::unexpected(CmdError::message("not run"));
    switch (c.op) {
      case BadCase::Op::SignIn:
        // sign_up used \"correct horse\", so this password is wrong even where a fault answers
        // before it is checked.
        result = sync::sync_sign_in(store_, client(), email, "wrong horse");
        break;
      case BadCase::Op::Push:
        result = as_text(push(*a_));
        break;
      case BadCase::Op::Pull:
        result = as_text(pull());
        break;
    }
    // Leaves the function on success, because a result that holds a value has no error to read
    // below.
    ASSERT_FALSE(result) << c.name << " succeeded with " << *result;
    EXPECT_EQ(result.error().message().rfind(c.expected_prefix, 0), 0u) << c.name << ": " << result.error().message();
    EXPECT_EQ(stored_session(), session_before) << c.name;  // a failure never signs out or in
    EXPECT_EQ(standin_.row_count(), 0) << c.name;
    EXPECT_EQ(standin_.requests().size() > requests_before, c.request_leaves) << c.name;
  }

 private:
  int accounts_ = 0;
};

using Op = BadCase::Op;
using Fault = CloudStandin::Fault;
void none(CloudFixture&, CloudStandin&, keychain::CredentialStore&) {}
auto fault(Fault f) {
  return [f](CloudFixture&, CloudStandin& s, keychain::CredentialStore&) { s.set_fault(f); };
}
auto settings(std::string url, std::string key) {
  return [url, key](CloudFixture&, CloudStandin& s, keychain::CredentialStore& store) {
    ASSERT_TRUE(sync::sync_save_config(store, url.empty() ? s.base_url() : url, key.empty() ? s.anon_key() : key));
  };
}

TEST_F(CloudBadInput, EachFailureIsAClearTextAndStoresNothing) {
  const BadCase cases[] = {
      {"wrong password", none, Op::SignIn,
       R"(sync: api: 400 {"error":"invalid_grant","error_description":"Invalid login credentials"})", true},
      {"expired token", [](CloudFixture&, CloudStandin& s, keychain::CredentialStore&) { s.expire_tokens(); },
       Op::Push, R"(sync: api: 401 {"code":"PGRST301","details":null,"hint":null,"message":"JWT expired"})", true},
      {"500 with HTML", fault(Fault::Status500Html), Op::Push, "sync: api: 500 <html>", true},
      {"200 with HTML to a pull", fault(Fault::Html200), Op::Pull, "sync: http: error decoding response body", true},
      {"200 with HTML to a sign-in", fault(Fault::Html200), Op::SignIn, "sync: http: error decoding response body",
       true},
      {"a line feed in the key", settings("", "key\nX-Injected: 1"), Op::Push,
       "sync: http: builder error: the value of header \"apikey\" holds a byte a header may not hold", false},
      {"a line feed in the key, sign-in", settings("", "key\r\n"), Op::SignIn,
       "sync: http: builder error: the value of header \"apikey\"", false},
      {"not an http address", settings("ftp://127.0.0.1", ""), Op::Push,
       "sync: http: builder error: not an http or https address (ftp://127.0.0.1/rest/v1/sync_note_updates", false},
      {"no scheme at all", settings("127.0.0.1", ""), Op::Pull, "sync: http: builder error: not an http", false},
      {"nothing listening", settings("http://127.0.0.1:1", ""), Op::SignIn,
       "sync: http: error sending request for url (http://127.0.0.1:1/auth/v1/token?grant_type=password)", false},
  };
  for (const auto& c : cases) {
    // run signs up before it applies its own fault, so the fault of the case before must be gone
    // by then.
    standin_.set_fault(Fault::None);
    // A fatal failure inside run only returns from run; this wrapper ends the loop as well.
    ASSERT_NO_FATAL_FAILURE(run(c));
    ASSERT_TRUE(sync::clear_session(store_));
  }
}

TEST_F(CloudBadInput, AStalledBackendEndsAfterTheTimeOut) {
  // Set before run, because client() reads it on each call; the expected text repeats the 1500.
  timeout_ms_ = 1'500;
  ASSERT_NO_FATAL_FAILURE(run({"stall", fault(Fault::Stall), Op::Push, "sync: http: timed out after 1500 ms", true}));
}

}  // namespace
}  // namespace quorvel::test
