/*
 * Checks key derivation and the sealed blob format, first against known answers and then by the
 * properties that callers rely on. A passphrase and a salt give a ContentKey; encrypt seals bytes
 * under it together with associated data naming the place they belong to, and decrypt needs the
 * same key and the same associated data. The blob tests share one key because each derivation is
 * costly.
 */
#include "seal/seal.hpp"

#include <argon2.h>
#include <gtest/gtest.h>

#include "support/hex.hpp"

namespace quorvel::seal {
namespace {

using test::from_hex;
using test::to_hex;

const Bytes kSalt = to_bytes("0123456789abcdef");

// For inputs that must derive; tests of refused input call derive_content_key themselves.
ContentKey derive(std::string_view passphrase, ByteView salt = kSalt) {
  auto key = derive_content_key(passphrase, salt);
  EXPECT_TRUE(key) << (key ? "" : key.error().message());
  return std::move(*key);
}

std::string key_hex(const ContentKey& key) { return to_hex({key.data(), kKeySize}); }

// RFC 9106, section 5.3: Argon2id with 4 lanes, a secret and associated data. The library call
// our derivation uses is the same one; this pins its version and lane handling.
TEST(Argon2id, MatchesRfc9106Vector) {
  Bytes out(32);
  // Parentheses matter here: Bytes(32, 0x01) is 32 bytes of 0x01, while braces would make a list
  // of two bytes.
  Bytes password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  argon2_context context{};
  context.out = out.data();
  context.outlen = 32;
  context.pwd = password.data();
  context.pwdlen = 32;
  context.salt = salt.data();
  context.saltlen = 16;
  context.secret = secret.data();
  context.secretlen = 8;
  context.ad = ad.data();
  context.adlen = 12;
  context.t_cost = 3;
  // Counted in KiB; 32 is the least Argon2 accepts for four lanes, at 8 per lane.
  context.m_cost = 32;
  context.lanes = 4;
  context.threads = 4;
  context.version = ARGON2_VERSION_13;
  ASSERT_EQ(argon2id_ctx(&context), ARGON2_OK);
  EXPECT_EQ(to_hex(out), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

// Known answers for the vault parameters (64 MiB, 3 passes, 4 lanes), computed with the argon2
// command-line tool: `echo -n PASS | argon2 0123456789abcdef -id -t 3 -k 65536 -p 4 -l 32 -r`.
TEST(ContentKey, DerivesTheVaultParameters) {
  EXPECT_EQ(key_hex(derive("correct horse")),
            "2f56f5363a695288ff28810e46ad69a1fe3068bc6494cd26a8a673b7d9c2b0a2");
  // A single space is a passphrase like any other: it is neither trimmed nor taken as empty.
  EXPECT_EQ(key_hex(derive(" ")), "bc68f1d9efd7c471924e6e5cc2e5114c2c0fc25852e519b6b5a8f5a68762e17a");
  EXPECT_NE(key_hex(derive("correct horse", to_bytes("another vault salt"))),
            key_hex(derive("correct horse")));
}

TEST(ContentKey, RefusesAnEmptyPassphraseAndAShortSalt) {
  auto empty = derive_content_key("", kSalt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "empty passphrase");
  // Seven bytes, one below Argon2's minimum salt length of eight.
  auto short_salt = derive_content_key("pass", to_bytes("1234567"));
  ASSERT_FALSE(short_salt);
  EXPECT_EQ(short_salt.error().message(), "argon2 error: salt is too short");
}

// draft-irtf-cfrg-xchacha-03, appendix A.3.1.
TEST(SealedBlob, MatchesTheXChaCha20Poly1305Vector) {
  const auto plaintext = to_bytes(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
      "future, sunscreen would be it.");
  // The nonce is passed in so that the result can be compared. The blob is nonce, ciphertext and
  // tag in that order, here 24 + 114 + 16 = 154 bytes.
  const auto blob = detail::seal_with_nonce(
      from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"),
      from_hex("404142434445464748494a4b4c4d4e4f5051525354555657"), plaintext,
      from_hex("50515253c0c1c2c3c4c5c6c7"));
  EXPECT_EQ(to_hex(blob),
            "404142434445464748494a4b4c4d4e4f5051525354555657"
            "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa644"
            "0bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e"
            "3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f615c68b13b52e"
            "c0875924c1c7987947deafd8780acf49");
}

class SealedBlobTest : public ::testing::Test {
 protected:
  // Derived once for the suite; the pointer lets this happen here rather than during static
  // initialization before main.
  static void SetUpTestSuite() { key_ = new ContentKey(derive("vault passphrase")); }
  static void TearDownTestSuite() { delete key_; }
  static ContentKey* key_;
};
ContentKey* SealedBlobTest::key_ = nullptr;

TEST_F(SealedBlobTest, SealsWithFreshNoncesAndOpens) {
  const auto ad = snapshot_associated_data("note-1", 3);
  auto empty = encrypt(*key_, {}, ad);
  ASSERT_TRUE(empty);
  // An empty text still carries its nonce and tag, 24 + 16 = 40 bytes.
  EXPECT_EQ(empty->size(), kSealOverhead);
  EXPECT_TRUE(decrypt(*key_, *empty, ad)->empty());

  const auto plaintext = to_bytes("# Title\nbody");
  auto first = encrypt(*key_, plaintext, ad);
  auto second = encrypt(*key_, plaintext, ad);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), plaintext.size() + kSealOverhead);
  // Equal inputs must give different blobs, because each call takes a new nonce.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*decrypt(*key_, *first, ad), plaintext);
  EXPECT_EQ(*decrypt(*key_, *second, ad), plaintext);
}

TEST_F(SealedBlobTest, RefusesAnyOtherPlaceOrAnyChangedByte) {
  const auto plaintext = to_bytes("secret body");
  const auto blob = *encrypt(*key_, plaintext, snapshot_associated_data("note-1", 3));

  // These differ from the sealed place in revision, note id or kind; "note-13" also guards against
  // an id matching by its prefix.
  const Bytes other_places[] = {
      snapshot_associated_data("note-1", 4),
      snapshot_associated_data("note-2", 3),
      snapshot_associated_data("note-13", 3),
      delta_associated_data("note-1", 3),
      attachment_associated_data("note-1", "3"),
      identity_seed_associated_data(),
  };
  for (const auto& ad : other_places) {
    auto opened = decrypt(*key_, blob, ad);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "aead error");
  }
  // The walk covers all 51 bytes: nonce 0 to 23, ciphertext 24 to 34 and tag 35 to 50.
  for (std::size_t i = 0; i < blob.size(); ++i) {
    Bytes changed = blob;
    changed[i] ^= 0x01;
    auto opened = decrypt(*key_, changed, snapshot_associated_data("note-1", 3));
    ASSERT_FALSE(opened) << i;
    EXPECT_EQ(opened.error().message(), "aead error");
  }
  auto other_key = derive("another passphrase");
  EXPECT_FALSE(decrypt(other_key, blob, snapshot_associated_data("note-1", 3)));
}

TEST_F(SealedBlobTest, RefusesShortBlobs) {
  // 39 is one byte less than an empty text's blob, so it fails on length and not as an "aead
  // error".
  for (std::size_t size : {0u, 1u, 39u}) {
    auto opened = decrypt(*key_, Bytes(size, 0xab), {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "invalid length");
  }
}

TEST(AssociatedData, PartsCannotRunIntoEachOther) {
  // Simply joined, both sides would read "abc", and on the next line "n123".
  EXPECT_NE(attachment_associated_data("ab", "c"), attachment_associated_data("a", "bc"));
  EXPECT_NE(snapshot_associated_data("n1", 23), snapshot_associated_data("n12", 3));
  EXPECT_NE(snapshot_associated_data("n", 1), delta_associated_data("n", 1));
}

}  // namespace
}  // namespace quorvel::seal
