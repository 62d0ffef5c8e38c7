/*
 * Checks the web sync's cryptography: keys derived from a 32-byte seed, the signed auth payload,
 * and the sealing and opening of texts carried as base64. One derivation feeds the rest, as the
 * symmetric key seals and opens while the vault address goes into the auth payload. The derivation
 * is recomputed with libsodium, and keys, sealed texts and auth payload are then exchanged with a
 * Python script, so a mistake shared by the project's own seal and open code would still show.
 * Failures are compared by their full message.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "common/base58.hpp"
#include "common/base64.hpp"
#include "common/process.hpp"
#include "support/hex.hpp"
#include "support/temp_dir.hpp"
#include "sync/web/constants.hpp"
#include "sync/web/keys.hpp"
#include "sync/web/seal.hpp"

#include <fstream>

namespace quorvel::sync {
namespace {

using test::from_hex;
using test::to_hex;

const Bytes kSeed = from_hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");

// The view points into keys, so keys must outlive it.
ByteView sym_of(const DerivedKeys& keys) { return {keys.sym_key.data(), keys.sym_key.size()}; }

TEST(WebKeys, SeedOfWrongLengthIsRefused) {
  // Both neighbours of 32 are tried, and 64 because libsodium's Ed25519 secret key has that
  // length: it must not pass for a seed.
  for (std::size_t size : {0u, 31u, 33u, 64u}) {
    auto keys = derive_keys_from_solana_seed(Bytes(size, 7));
    ASSERT_FALSE(keys);
    EXPECT_EQ(CmdError(keys.error()).message(), "web sync: invalid seed length");
  }
}

TEST(WebKeys, DerivationIsStableAndFollowsTheLabelSignature) {
  auto a = derive_keys_from_solana_seed(kSeed);
  auto b = derive_keys_from_solana_seed(kSeed);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->wallet_address, b->wallet_address);
  EXPECT_EQ(a->vault_address, b->vault_address);
  EXPECT_EQ(to_hex(sym_of(*a)), to_hex(sym_of(*b)));
  // The RFC 8032 test key 1: its public key is known.
  EXPECT_EQ(a->wallet_address,
            base58_encode(from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")));
  // The vault has a key pair of its own; were the two addresses equal, the public vault address
  // would give away the wallet.
  EXPECT_NE(a->vault_address, a->wallet_address);

  // Recompute by hand: signature over the label, BLAKE2b of its first half, second half as seed.
  unsigned char sk[64];
  unsigned char pk[32];
  crypto_sign_seed_keypair(pk, sk, kSeed.data());
  unsigned char signature[64];
  // Ed25519 signatures are deterministic, so the same seed and label give the same 64 bytes on
  // every run. Any change to the label changes both the symmetric key and the vault address.
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(kVaultKeyLabel.data()),
                       kVaultKeyLabel.size(), sk);
  unsigned char sym[32];
  // Unkeyed, with an output of 32 bytes. BLAKE2b mixes the output length into the hash, so a
  // longer hash cut down to 32 bytes would give another key.
  crypto_generichash(sym, 32, signature, 32, nullptr, 0);
  EXPECT_EQ(to_hex(sym_of(*a)), to_hex(ByteView(sym, 32)));
  unsigned char vault_pk[32];
  unsigned char vault_sk[64];
  crypto_sign_seed_keypair(vault_pk, vault_sk, signature + 32);
  EXPECT_EQ(a->vault_address, base58_encode(ByteView(vault_pk, 32)));
}

TEST(WebKeys, AuthPayloadVerifiesUnderTheVaultAddress) {
  auto keys = derive_keys_from_solana_seed(kSeed);
  ASSERT_TRUE(keys);
  const AuthPayload auth = build_auth_payload(*keys, 1'734'000'000'123);
  // The field named wallet_address carries the vault address, not the wallet's.
  EXPECT_EQ(auth.wallet_address, keys->vault_address);
  EXPECT_EQ(auth.timestamp, 1'734'000'000'123);
  EXPECT_EQ(auth.message, std::string(kAuthMessagePrefix) + "1734000000123");
  // ordered_json keeps the keys as they were read, where plain json would sort them. That lets the
  // dump be compared byte for byte with the text, and makes begin() the first key written.
  const auto parsed = nlohmann::ordered_json::parse(auth_payload_json(auth));
  EXPECT_EQ(parsed.dump(), auth_payload_json(auth));  // compact
  EXPECT_EQ(parsed.begin().key(), "walletAddress");
}

TEST(WebSeal, SealedTextsOpenAndUseUrlSafeBase64WithoutPadding) {
  auto keys = derive_keys_from_solana_seed(kSeed);
  ASSERT_TRUE(keys);
  for (std::string plain : {std::string(), std::string("a"), std::string(1000, 'x'), std::string("é ✓ \x01")}) {
    auto sealed = encrypt_blob(sym_of(*keys), as_bytes(plain));
    ASSERT_TRUE(sealed);
    // 24 nonce bytes make 32 base64 characters (24 / 3 * 4) with nothing left to pad.
    EXPECT_EQ(sealed->nonce.size(), 32u);
    EXPECT_EQ(sealed->ciphertext.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    if (plain.empty()) {
      // An empty text seals to its 16-byte authentication tag alone: 128 bits at 6 bits a
      // character need 22 characters without padding.
      EXPECT_EQ(sealed->ciphertext.size(), 22u);
    }
    auto opened = decrypt_blob(sym_of(*keys), sealed->ciphertext, sealed->nonce);
    ASSERT_TRUE(opened);
    EXPECT_EQ(as_text(*opened), plain);
  }
}

TEST(WebSeal, OpeningFailuresCarryTheirTexts) {
  auto keys = derive_keys_from_solana_seed(kSeed);
  ASSERT_TRUE(keys);
  const ByteView key = sym_of(*keys);
  auto sealed = encrypt_blob(key, as_bytes("hello web"));
  ASSERT_TRUE(sealed);
  auto raw = b64_decode_either(sealed->ciphertext);
  auto nonce = b64_decode_either(sealed->nonce);
  ASSERT_TRUE(raw && nonce);
  const std::string standard_ct = base64_encode(*raw, Base64Alphabet::Standard, Base64Padding::Canonical);
  const std::string standard_nonce = base64_encode(*nonce, Base64Alphabet::Standard, Base64Padding::Canonical);
  Bytes altered = *raw;
  // A single flipped bit is enough, because the tag is checked over the whole ciphertext before
  // anything is returned.
  altered.back() ^= 1;
  Bytes other_key(32, 9);

  struct Case {
    const char* name;
    std::string ciphertext;
    std::string nonce;
    ByteView key;
    std::string expected;  // empty: opens to "hello web"
  };
  const std::vector<Case> cases = {
      {"standard alphabet with padding", standard_ct, standard_nonce, key, ""},
      {"bad ciphertext reported first", "!!", "??", key, "web sync: base64: Invalid symbol 33, offset 0."},
      {"nonce of 23 bytes", sealed->ciphertext,
       base64_encode(Bytes(23, 1), Base64Alphabet::UrlSafe, Base64Padding::None), key,
       "web sync: base64: bad nonce length"},
      {"nonce of 25 bytes", sealed->ciphertext,
       base64_encode(Bytes(25, 1), Base64Alphabet::UrlSafe, Base64Padding::None), key,
       "web sync: base64: bad nonce length"},
      {"15 sealed bytes", base64_encode(Bytes(15, 1), Base64Alphabet::UrlSafe, Base64Padding::None), sealed->nonce,
       key, "web sync: decrypt failed"},
      {"empty sealed text", "", sealed->nonce, key, "web sync: decrypt failed"},
      {"one byte altered", base64_encode(altered, Base64Alphabet::UrlSafe, Base64Padding::None), sealed->nonce, key,
       "web sync: decrypt failed"},
      {"wrong key", sealed->ciphertext, sealed->nonce, ByteView(other_key), "web sync: decrypt failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = decrypt_blob(c.key, c.ciphertext, c.nonce);
    if (c.expected.empty()) {
      ASSERT_TRUE(opened);
      EXPECT_EQ(as_text(*opened), "hello web");
    } else {
      ASSERT_FALSE(opened);
      EXPECT_EQ(CmdError(opened.error()).message(), c.expected);
    }
  }
}

TEST(WebSeal, UrlSafeTextWithPaddingIsReadOnlyWithoutDashOrUnderscore) {
  // Bytes whose URL-safe text holds "-" and "_"; with "=" the standard decoder names the first.
  const Bytes bytes = {0xfb, 0xff};
  // The bits 11111011 11111111 split into 62, 63 and 60, the last filled up with two zero bits,
  // which the URL-safe alphabet writes as "-", "_" and "8".
  const std::string url_padded = base64_encode(bytes, Base64Alphabet::UrlSafe, Base64Padding::Canonical);
  ASSERT_EQ(url_padded, "-_8=");
  auto refused = b64_decode_either(url_padded);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "base64: Invalid symbol 45, offset 0.");
  // This text uses neither of the two characters in which the alphabets differ, so its padding
  // does no harm.
  auto accepted = b64_decode_either("aGk=");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(as_text(*accepted), "hi");
}

TEST(WebSeal, FolderNamesWithInvalidUtf8OpenWithReplacementCharacters) {
  auto keys = derive_keys_from_solana_seed(kSeed);
  ASSERT_TRUE(keys);
  // The literal is split because "b" is a hex digit and would otherwise be taken into the \xff
  // escape. The byte 0xff never occurs in UTF-8, so it must come back as U+FFFD, the bytes EF BF
  // BD.
  auto sealed = encrypt_blob(sym_of(*keys), as_bytes("a\xff" "b"));
  ASSERT_TRUE(sealed);
  auto name = decrypt_folder_name(sym_of(*keys), EncryptedFolder{"f", sealed->ciphertext, sealed->nonce, std::nullopt, 0, 0, std::nullopt});
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "a\xEF\xBF\xBD" "b");
}

// Both directions against PyNaCl, with the key derivation done there from the seed alone.
TEST(WebSeal, AgreesWithAnIndependentImplementation) {
  auto keys = derive_keys_from_solana_seed(kSeed);
  ASSERT_TRUE(keys);
  const std::vector<std::string> ours_plain = {"", "{\"title\":\"Plan\",\"content\":\"line ✓\"}", std::string(5000, 'z')};
  nlohmann::json open = nlohmann::json::array();
  for (const auto& plain : ours_plain) {
    auto sealed = encrypt_blob(sym_of(*keys), as_bytes(plain));
    ASSERT_TRUE(sealed);
    open.push_back({{"ciphertext", sealed->ciphertext}, {"nonce", sealed->nonce}});
  }
  const AuthPayload auth = build_auth_payload(*keys, 1'734'000'000'000);
  const nlohmann::json request = {
      {"seed", to_hex(kSeed)},
      {"label", std::string(kVaultKeyLabel)},
      {"prefix", std::string(kAuthMessagePrefix)},
      {"open", open},
      {"seal", {"from python", "ünïcode"}},
      {"auth", nlohmann::json::parse(auth_payload_json(auth))}};
  test::TempDir dir;
  const auto input = dir / "request.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(input) << request.dump();
  // The shell is there for the "<", which gives the script the request on its standard input.
  auto run = run_and_wait(
      "sh", std::vector<std::string>{"-c", std::string("/usr/bin/python3 ") + QUORVEL_NACL_CHECK + " < " + input.string()});
  // A command that could not be run and one that ran and failed are told apart, so that the second
  // can show its standard error.
  ASSERT_TRUE(run) << run.error();
  ASSERT_EQ(run->exit_code, 0) << run->standard_error;
  const auto reply = nlohmann::json::parse(run->standard_output);

  EXPECT_EQ(reply["sym_key"], to_hex(sym_of(*keys)));
  EXPECT_EQ(base58_encode(from_hex(reply["vault_public"].get<std::string>())), keys->vault_address);
  EXPECT_EQ(base58_encode(from_hex(reply["wallet_public"].get<std::string>())), keys->wallet_address);
  EXPECT_EQ(reply["opened"].get<std::vector<std::string>>(), ours_plain);
  EXPECT_TRUE(reply["auth_ok"].get<bool>());
  // Must repeat the "seal" list of the request in the same order, as the replies are matched by
  // index.
  const std::vector<std::string> theirs = {"from python", "ünïcode"};
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    auto opened = decrypt_blob(sym_of(*keys), reply["sealed"][i]["ciphertext"].get<std::string>(),
                               reply["sealed"][i]["nonce"].get<std::string>());
    ASSERT_TRUE(opened);
    EXPECT_EQ(as_text(*opened), theirs[i]);
  }
}

}  // namespace
}  // namespace quorvel::sync
