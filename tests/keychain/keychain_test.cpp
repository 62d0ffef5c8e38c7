/*
 * Checks how vault passphrases are stored, loaded and cleared through a credential store, using
 * one held in memory. A passphrase travels as unpadded URL-safe base64 under a fixed service name
 * and an account built from a prefix and the vault id. Some helpers go through the functions under
 * test, while the raw ones reach the same entry directly, so a test can inspect the encoding or
 * plant a value that storing would not produce.
 */
#include "keychain/keychain.hpp"

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "support/memory_credential_store.hpp"

namespace quorvel::keychain {
namespace {

class Keychain : public ::testing::Test {
 protected:
  // A missing entry and a failed load both return nullopt, but a failure is also recorded as a
  // test failure, so expecting nullopt still tells them apart. EXPECT is needed because ASSERT
  // can't be used in a function that returns a value.
  std::optional<std::string> load(std::string_view id) {
    auto loaded = load_passphrase(store_, id);
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().message());
    return loaded ? *loaded : std::nullopt;
  }
  void store(std::string_view id, std::string_view passphrase) {
    auto stored = store_passphrase(store_, id, passphrase);
    ASSERT_TRUE(stored) << stored.error().message();
  }
  // The account prefix is spelled out instead of being taken from entry(), so a changed naming
  // scheme shows up as a missing value. Call this only while the store is not set to fail, since
  // the result is dereferenced unchecked.
  std::optional<std::string> raw(std::string_view id) {
    return *store_.get(kService, std::string("quick_unlock_v1:") + std::string(id));
  }
  void put_raw(std::string_view id, std::string_view value) {
    ASSERT_TRUE(store_.set(kService, std::string("quick_unlock_v1:") + std::string(id), value));
  }

  // GoogleTest builds a new fixture for each test, so entries and failure settings don't carry
  // over.
  MemoryCredentialStore store_;
};

TEST_F(Keychain, EntryNamesServiceAndAccount) {
  auto found = entry("0f8e3c1a-5b7d-4e2f-9a6b-1c2d3e4f5a6b");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->service, "com.quorvel.desktop");
  EXPECT_EQ(found->account, "quick_unlock_v1:0f8e3c1a-5b7d-4e2f-9a6b-1c2d3e4f5a6b");
  // Any text forms an account; the id is not looked up anywhere.
  EXPECT_EQ(entry("")->account, "quick_unlock_v1:");
  EXPECT_EQ(entry("../x y")->account, "quick_unlock_v1:../x y");
}

// A C-string store would cut "a\0b" to "a" and hand out vault a's passphrase.
TEST_F(Keychain, RefusesAnIdWithANulCharacter) {
  // The explicit length keeps the NUL and the b; without it the constructor would stop at the NUL
  // and the id would be plain "a".
  const std::string id("a\0b", 3);
  auto stored = store_passphrase(store_, id, "secret");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind, KeychainError::Kind::Store);
  EXPECT_FALSE(load_passphrase(store_, id));
  EXPECT_FALSE(clear_passphrase(store_, id));
}

TEST_F(Keychain, PassphrasesComeBackByteForByte) {
  const std::string passphrases[] = {
      "correct horse battery staple", "  blanks at both ends  ", "p\u00e4ssw\u00f6rd \u00fcn\u00efc\u00f6d\u00e9",
      "\u65e5\u672c\u8a9e\u306e\u5408\u8a00\u8449", "\U0001F511\U0001F510", "x", std::string("nul\0inside", 10),
      "\t\n", std::string(1000, 'k'),
  };
  for (const auto& passphrase : passphrases) {
    store("vault", passphrase);
    EXPECT_EQ(load("vault"), passphrase);
    const std::string stored = *raw("vault");
    EXPECT_EQ(stored.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << stored;
  }
}

TEST_F(Keychain, StoresUrlSafeBase64WithoutPadding) {
  struct Case {
    std::string passphrase, stored;
  };
  // The first case reaches both characters that differ from standard base64: three 0x3e bytes
  // split into the six-bit values 15, 35, 56, 62, giving "Pj4-", and three 0x3f bytes give 15, 51,
  // 60, 63, or "Pz8_".
  const Case cases[] = {{">>>???", "Pj4-Pz8_"}, {"ab", "YWI"}, {"a", "YQ"}, {"abc", "YWJj"}, {"", ""}};
  for (const auto& c : cases) {
    store("v", c.passphrase);
    EXPECT_EQ(raw("v"), c.stored);
  }
}

TEST_F(Keychain, MissingEntryLoadsAsNoneAndClearsAsDone) {
  EXPECT_EQ(load("never-stored"), std::nullopt);
  EXPECT_TRUE(clear_passphrase(store_, "never-stored"));
}

TEST_F(Keychain, StoringAgainKeepsOnlyTheSecondAndEntriesAreIndependent) {
  store("a", "first");
  store("a", "second");
  store("b", "other");
  EXPECT_EQ(load("a"), "second");
  ASSERT_TRUE(clear_passphrase(store_, "a"));
  EXPECT_EQ(load("a"), std::nullopt);
  EXPECT_EQ(load("b"), "other");
  // Clearing an entry that was already cleared succeeds again.
  ASSERT_TRUE(clear_passphrase(store_, "a"));
}

// Values written by other software: only the canonical unpadded URL-safe form decodes.
TEST_F(Keychain, RefusesStoredValuesThatAreNotCanonicalBase64) {
  struct Case {
    std::string stored, error;
  };
  // "YWJ" has the right length but is not canonical: three characters carry 18 bits for two bytes,
  // and J (value 9, binary 001001) leaves its last two bits as 01. "YWI" ends in 00 and decodes to
  // "ab". A lone "Y" holds six bits, too few for a byte. Symbols are reported by character code,
  // so J appears as 74.
  const Case cases[] = {
      {"YWI=", "base64: Invalid padding"},
      {"YQ==", "base64: Invalid padding"},
      {"YWJ", "base64: Invalid last symbol 74, offset 2."},
      {"Y", "base64: Invalid input length: 1"},
      {"Pj4+", "base64: Invalid symbol 43, offset 3."},
      {"Pz8/", "base64: Invalid symbol 47, offset 3."},
      {"YW I", "base64: Invalid symbol 32, offset 2."},
  };
  for (const auto& c : cases) {
    put_raw("v", c.stored);
    auto loaded = load_passphrase(store_, "v");
    ASSERT_FALSE(loaded) << c.stored;
    EXPECT_EQ(loaded.error().kind, KeychainError::Kind::Base64);
    EXPECT_EQ(loaded.error().message(), c.error) << c.stored;
  }
}

// Each maximal ill-formed subpart becomes one U+FFFD.
TEST_F(Keychain, InvalidUtf8LoadsWithReplacementCharacters) {
  struct Case {
    Bytes stored;
    std::string loaded;
  };
  // 0xc0 can't start a sequence, so it and the stray 0x80 count separately. 0xed can't be followed
  // by 0xa0, which would form a surrogate, so that case gives three. f0 9f 98 is a valid beginning
  // cut short and gives one. The last case is complete and stays as it is.
  const Case cases[] = {
      {{'a', 0xff, 'b'}, "a\uFFFDb"},
      {{0xc0, 0x80}, "\uFFFD\uFFFD"},
      {{0xed, 0xa0, 0x80}, "\uFFFD\uFFFD\uFFFD"},
      {{0xf0, 0x9f, 0x98}, "\uFFFD"},
      {{'o', 'k', 0xe2, 0x82}, "ok\uFFFD"},
      {{0xe2, 0x82, 0xac}, "\u20ac"},
  };
  for (const auto& c : cases) {
    // Encoding the bytes canonically gets them past the base64 check, so only the UTF-8 step
    // decides the result.
    put_raw("v", base64_encode(c.stored, Base64Alphabet::UrlSafe, Base64Padding::None));
    EXPECT_EQ(load("v"), c.loaded);
  }
}

TEST_F(Keychain, StoreFailuresAreReportedWithTheStoresMessage) {
  store("v", "kept");
  store_.fail_with("the Secret Service is not running");
  const std::string expected = "keychain: the Secret Service is not running";
  auto loaded = load_passphrase(store_, "v");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), expected);
  auto stored = store_passphrase(store_, "v", "new");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), expected);
  auto cleared = clear_passphrase(store_, "v");
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().message(), expected);
  store_.fail_with(std::nullopt);
  // The old value is still there, so neither the failed store nor the failed clear touched the
  // entry.
  EXPECT_EQ(load("v"), "kept");
}

}  // namespace
}  // namespace quorvel::keychain
