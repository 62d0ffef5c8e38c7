/*
 * Tests proofs, which are signatures by the vault's identity over a note's title and body, and the
 * links that open the proof page on the web. The vault tests save a note, prove it, then change
 * the note, the identity or the stored row and ask whether the proof still verifies. Several reach
 * into the store through the session to set up states that the commands do not produce. The link
 * tests need no vault and use a fake environment that records what would be opened.
 */
#include "notes/proofs.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <thread>

#include "common/time.hpp"
#include "common/web_service.hpp"
#include "identity/identity.hpp"
#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "seal/seal.hpp"
#include "store/meta.hpp"
#include "store/proofs.hpp"
#include "support/fake_env.hpp"
#include "support/hex.hpp"
#include "support/vault_fixture.hpp"
#include "vault/vault_service.hpp"

namespace quorvel::notes {
namespace {

constexpr std::string_view kPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
// The public key that proofs carry when the identity comes from kPhrase. A change in how the key
// is derived from the phrase would break the comparison.
constexpr std::string_view kAddress = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";
constexpr std::string_view kNoIdentity = "No identity \u2014 connect a 12-word phrase in Identity settings first.";

// Success gives "no error", so a call that should have failed shows up as a plain mismatch of
// strings.
template <class T>
std::string error_of(const CmdResult<T>& result) {
  return result ? std::string("no error") : result.error().message();
}

class ProofsTest : public test::VaultFixture {
 protected:
  // prove_note refuses to work without an identity, so each test starts with one. A fatal failure
  // here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(vault::identity_set_from_phrase(*state_, std::string(kPhrase))); }

  static std::string note(const std::string& title, const std::string& body) {
    return *save_note(*state_, {std::nullopt, title, body, std::nullopt, std::nullopt});
  }
  static void edit(const std::string& id, const std::string& title, const std::string& body,
                   std::optional<std::vector<std::string>> tags = std::nullopt) {
    ASSERT_TRUE(save_note(*state_, {id, title, body, std::nullopt, std::move(tags)}));
  }
  static ProofOut prove(const std::string& id) {
    auto proof = prove_note(*state_, id);
    EXPECT_TRUE(proof) << error_of(proof);
    return proof ? *proof : ProofOut{};
  }
  // False means that the command ran and answered no. An error is reported as a test failure, so
  // EXPECT_FALSE(verified(id)) cannot pass quietly on one.
  static bool verified(const std::string& id) {
    auto result = verify_proof(*state_, id);
    EXPECT_TRUE(result) << error_of(result);
    return result && *result;
  }
};

TEST(HexEncode, TwoLowerCaseDigitsPerByteInOrder) {
  EXPECT_EQ(hex_encode(Bytes{}), "");
  // 0x00 and 0x0f show that leading zeros are kept, so the text is twice as long as the bytes.
  EXPECT_EQ(hex_encode(Bytes{0x00, 0x0f, 0xa0, 0xff, 0x5c}), "000fa0ff5c");
}

TEST_F(ProofsTest, AProofHoldsTheHashOfTitleAndBodySignedByTheVaultsIdentity) {
  const std::string id = note("Proved", "line one\nline two \xc3\xa9");
  const ProofOut proof = prove(id);
  EXPECT_EQ(proof.note_hash_hex, test::to_hex(identity::note_hash("Proved", "line one\nline two \xc3\xa9")));
  EXPECT_EQ(proof.pubkey_b58, kAddress);
  // An Ed25519 signature has 64 bytes, hence 128 hex digits.
  EXPECT_EQ(proof.signature_hex.size(), 128u);
  EXPECT_EQ(proof.onchain_tx, std::nullopt);

  auto loaded = *load_proof(*state_, id);
  ASSERT_TRUE(loaded);
  // Comparing the JSON text covers all the fields at once.
  EXPECT_EQ(nlohmann::ordered_json(*loaded).dump(), nlohmann::ordered_json(proof).dump());
  // Spelling out the text fixes the names and order of the keys, and that a missing transaction is
  // written as null instead of being left out.
  EXPECT_EQ(nlohmann::ordered_json(proof).dump(),
            R"({"note_hash_hex":")" + proof.note_hash_hex + R"(","pubkey_b58":")" + std::string(kAddress) +
                R"(","signature_hex":")" + proof.signature_hex + R"(","signed_at":)" +
                std::to_string(proof.signed_at) + R"(,"onchain_tx":null})");
  EXPECT_TRUE(verified(id));
}

TEST_F(ProofsTest, ProvingAgainKeepsHashAndSignatureAndClearsTheTransaction) {
  const std::string id = note("Twice", "same");
  const ProofOut first = prove(id);
  // Sets the transaction in the store directly, so that there is something for the second proof to
  // clear.
  ASSERT_TRUE(state_->with_session(
      [&](vault::VaultSession* s) { return store::set_proof_onchain_tx(s->db, id, "tx-1"); }));
  EXPECT_EQ((*load_proof(*state_, id))->onchain_tx, "tx-1");

  // The clock only has to move on for the new time to show; a loaded machine may take a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Times are in whole milliseconds, so a second proof made at once could carry the same time.
  // After the deadline the loop gives up, and the check on signed_at below reports it.
  while (now_ms() <= first.signed_at && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const ProofOut second = prove(id);
  EXPECT_EQ(second.note_hash_hex, first.note_hash_hex);
  // Ed25519 signatures are deterministic, so the same key and hash give the same bytes. The later
  // time does not alter them, which shows that signed_at is not part of what is signed.
  EXPECT_EQ(second.signature_hex, first.signature_hex);
  EXPECT_GT(second.signed_at, first.signed_at);
  auto stored = *load_proof(*state_, id);
  // The earlier transaction does not carry over to the new proof.
  EXPECT_EQ(stored->onchain_tx, std::nullopt);
  EXPECT_EQ(stored->signed_at, second.signed_at);
}

// Each case proves "Title" and "Body", saves the note again with one difference and checks the old
// proof. The last two cases also raise the revision, so a new revision alone does not end a proof.
TEST_F(ProofsTest, OnlyTitleAndBodyCount) {
  const std::string folder = *create_folder(*state_, "Archive", std::nullopt);
  const struct {
    std::string name;
    std::string title;
    std::string body;
    std::optional<std::vector<std::string>> tags;
    bool moved_to_folder;
    bool still_valid;
  } cases[] = {
      {"one body character", "Title", "Body.", std::nullopt, false, false},
      {"one title character", "Titlf", "Body", std::nullopt, false, false},
      {"a trailing line feed", "Title", "Body\n", std::nullopt, false, false},
      {"title and body swapped over the separator", "Title\n\nBody", "", std::nullopt, false, false},
      {"tags", "Title", "Body", std::vector<std::string>{"new", "tags"}, false, true},
      {"folder", "Title", "Body", std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = note("Title", "Body");
    prove(id);
    edit(id, c.title, c.body, c.tags);
    if (c.moved_to_folder) {
      ASSERT_TRUE(move_note_to_folder(*state_, id, folder));
    }
    EXPECT_EQ(verified(id), c.still_valid);
    // Proving again covers the edited text, so even the cases that broke the first proof end with
    // a valid one.
    prove(id);
    EXPECT_TRUE(verified(id));
  }
}

// A missing proof is not an error: loading succeeds with an empty optional and verifying answers
// false. An unknown note id gives the same answers.
TEST_F(ProofsTest, WithoutAProofThereIsNothingToLoadOrVerify) {
  const std::string id = note("Unproved", "");
  EXPECT_EQ(*load_proof(*state_, id), std::nullopt);
  EXPECT_FALSE(verified(id));
  EXPECT_EQ(*load_proof(*state_, "no such note"), std::nullopt);
  EXPECT_FALSE(verified("no such note"));
}

TEST_F(ProofsTest, ProvingNeedsTheNoteFirstAndThenAnIdentity) {
  const std::string id = note("Mine", "text");
  const ProofOut kept = prove(id);
  ASSERT_TRUE(vault::identity_forget(*state_));
  // Both the note and the identity are missing here, and the note is the one reported, so it is
  // looked up first.
  EXPECT_EQ(error_of(prove_note(*state_, "no such note")), "note not found");
  // The note exists now, so the missing identity is what stops the proof.
  EXPECT_EQ(error_of(prove_note(*state_, id)), kNoIdentity);
  // A proof outlives the identity that made it, and verifying never needs the seed.
  EXPECT_TRUE(verified(id));
  EXPECT_EQ((*load_proof(*state_, id))->signature_hex, kept.signature_hex);
}

TEST_F(ProofsTest, AFailedProveLeavesTheEarlierProof) {
  const std::string id = note("Kept", "text");
  const ProofOut kept = prove(id);
  // The changed body would give a new proof a different hash, so the old hash at the end shows
  // that the row was not replaced.
  edit(id, "Kept", "changed");
  // A seed of the wrong length, sealed as a real one would be.
  ASSERT_TRUE(state_->with_session([](vault::VaultSession* s) -> CmdResult<void> {
    // The seed is sealed with the session's key and the associated data for identity seeds, so it
    // opens normally. Its 31 bytes are then refused by the length check and not by the decryption.
    auto sealed = seal::encrypt(s->key, Bytes(31, 7), seal::identity_seed_associated_data());
    if (!sealed) return std::unexpected(sealed.error());
    if (auto r = store::set_identity_seed(s->db, *sealed); !r) return std::unexpected(r.error());
    return {};
  }));
  EXPECT_EQ(error_of(prove_note(*state_, id)), "identity: invalid seed length");
  auto stored = *load_proof(*state_, id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->signed_at, kept.signed_at);
  EXPECT_EQ(stored->note_hash_hex, kept.note_hash_hex);
}

TEST_F(ProofsTest, TrashedNotesCanBeProvedAndPurgedOnesTakeTheirProof) {
  const std::string id = note("Binned", "text");
  // Trashing keeps the note's row, so it can be proved and verified there, and the proof survives
  // the restore. Purging removes the proof together with the note.
  ASSERT_TRUE(delete_note(*state_, id));
  prove(id);
  EXPECT_TRUE(verified(id));
  ASSERT_TRUE(restore_note(*state_, id));
  EXPECT_TRUE(verified(id));
  ASSERT_TRUE(purge_note(*state_, id));
  EXPECT_EQ(*load_proof(*state_, id), std::nullopt);
  EXPECT_FALSE(verified(id));
}

TEST_F(ProofsTest, AProofWhoseNoteIsGoneIsReportedAsAMissingNote) {
  // Only a vault written without its foreign keys can hold such a row.
  sql("PRAGMA foreign_keys = OFF");
  // The same 32 bytes serve as hash, key and signature. Such a signature is too short to verify,
  // yet the expected answer is the missing note and not false, so the note is looked up before the
  // signature is judged.
  sql("INSERT INTO proofs(note_id, note_hash, pubkey, signature, signed_at) VALUES('ghost', ?1, ?1, ?1, 1)",
      Bytes(32, 1));
  // SQLite does not check existing rows again when this is switched on, so the planted row stays.
  sql("PRAGMA foreign_keys = ON");
  EXPECT_TRUE(*load_proof(*state_, "ghost"));
  EXPECT_EQ(error_of(verify_proof(*state_, "ghost")), "note not found");
}

TEST_F(ProofsTest, DamagedStoredProofsAreFalseNeverAFault) {
  // y = 2 has no x on the curve: (y² − 1) / (d·y² + 1) is not a square modulo 2^255 − 19.
  Bytes off_curve(32, 0);
  // The encoding is little-endian, so a 2 in the first byte makes y = 2.
  off_curve[0] = 2;
  // sodium_init returns 1 when the library was already initialised, which is fine here; a negative
  // value means failure.
  ASSERT_GE(sodium_init(), 0);
  // Confirms with libsodium itself that the bytes are not a valid point, so that the case below
  // tests what its name says.
  ASSERT_EQ(crypto_core_ed25519_is_valid_point(off_curve.data()), 0);
  using Damage = void (*)(store::ProofRow&);
  // Each damage edits a copy of the stored row. The lambdas capture nothing, so they convert to
  // the plain function pointer type.
  const std::pair<std::string, Damage> cases[] = {
      {"a 31-byte hash", [](store::ProofRow& p) { p.note_hash.pop_back(); }},
      {"a 33-byte hash", [](store::ProofRow& p) { p.note_hash.push_back(0); }},
      {"an empty hash", [](store::ProofRow& p) { p.note_hash.clear(); }},
      {"a 63-byte signature", [](store::ProofRow& p) { p.signature.pop_back(); }},
      {"a 65-byte signature", [](store::ProofRow& p) { p.signature.push_back(0); }},
      {"a changed signature byte", [](store::ProofRow& p) { p.signature[10] ^= 1; }},
      {"a 31-byte public key", [](store::ProofRow& p) { p.pubkey.pop_back(); }},
      {"a public key off the curve", [](store::ProofRow& p) {
         p.pubkey = Bytes(32, 0);
         p.pubkey[0] = 2;
       }},
      {"another key's public key", [](store::ProofRow& p) { p.pubkey[0] ^= 1; }},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    // A fresh note for each case keeps one damage from reaching the next.
    const std::string id = note("Damaged", "body");
    prove(id);
    auto row = state_->with_session([&](vault::VaultSession* s) { return store::load_proof(s->db, id); });
    ASSERT_TRUE(row && *row);
    // The first star opens the result, the second the optional row inside it.
    store::ProofRow damaged = std::move(**row);
    damage(damaged);
    // Writes the row with SQL, because prove_note would replace it with a valid proof.
    sql("UPDATE proofs SET note_hash = ?2, pubkey = ?3, signature = ?4 WHERE note_id = ?1", id,
        damaged.note_hash, damaged.pubkey, damaged.signature);
    EXPECT_FALSE(verified(id));
    // Whatever their length, the stored bytes are shown as they are.
    auto loaded = load_proof(*state_, id);
    ASSERT_TRUE(loaded) << error_of(loaded);
    ASSERT_TRUE(*loaded);
    EXPECT_EQ((*loaded)->note_hash_hex, hex_encode(damaged.note_hash));
    EXPECT_EQ((*loaded)->signature_hex, hex_encode(damaged.signature));
  }
}

TEST(ProofsLocked, EveryVaultCommandNeedsAnOpenVault) {
  vault::AppState closed;
  EXPECT_EQ(error_of(prove_note(closed, "x")), "vault locked");
  EXPECT_EQ(error_of(load_proof(closed, "x")), "vault locked");
  EXPECT_EQ(error_of(verify_proof(closed, "x")), "vault locked");
}

// The base is trimmed and the query added when there is a title that is not empty; otherwise the
// base comes back unchanged, trailing slashes included. Letters, digits and "-._~" stay as they
// are, and other bytes are encoded one by one, so the two UTF-8 bytes of "é" become "%C3%A9".
TEST(ProvePageUrl, TrimsTheBaseAndPercentEncodesTheTitle) {
  const struct {
    std::string base;
    std::optional<std::string> title;
    std::string url;
  } cases[] = {
      {"https://example.test//", "a b/\xc3\xa9", "https://example.test?open=a%20b%2F%C3%A9"},
      {"https://example.test//", std::nullopt, "https://example.test//"},
      {"https://example.test//", "", "https://example.test//"},
      {"", "T", "?open=T"},
      {"http://h/p", "AZaz09-._~!*'()?&=#%+", "http://h/p?open=AZaz09-._~%21%2A%27%28%29%3F%26%3D%23%25%2B"},
  };
  for (const auto& c : cases) EXPECT_EQ(prove_page_url(c.base, c.title), c.url) << c.base;
}

TEST(OpenProveOnWeb, HandsOnlyWebAddressesToTheOpener) {
  test::FakeEnv env;
  ASSERT_TRUE(open_prove_on_web(env, std::nullopt, "My note"));
  // The scheme is matched without regard to case, and with no title the address reaches the opener
  // as it was given.
  ASSERT_TRUE(open_prove_on_web(env, "HTTP://Local.Test/", std::nullopt));
  ASSERT_TRUE(open_prove_on_web(env, "http://127.0.0.1:8080/", "x"));
  EXPECT_EQ(env.opened(), (std::vector<std::string>{std::string(kWebServiceUrl) + "?open=My%20note",
                                                    "HTTP://Local.Test/", "http://127.0.0.1:8080?open=x"}));

  // The address must begin with a full http or https scheme: a single slash or a leading space is
  // enough to refuse it. An empty base is refused too and does not fall back to the default, which
  // takes an absent one.
  for (const std::string base : {"file:///etc/passwd", "/usr/bin/xterm", "xterm.desktop", "-e", "--help",
                                 "javascript:alert(1)", "ftp://host/", "", "http:/one-slash", " https://x"}) {
    SCOPED_TRACE(base);
    // Tried with and without a title, because the title decides whether the base is rewritten
    // before it is opened.
    EXPECT_EQ(error_of(open_prove_on_web(env, base, "t")), "open: unsupported address");
    EXPECT_EQ(error_of(open_prove_on_web(env, base, std::nullopt)), "open: unsupported address");
  }
  EXPECT_EQ(env.opened().size(), 3u) << "a refused address started the opener";

  // A failure of the opener itself comes back with the prefix "open: ".
  env.fail_opens_with("No such file or directory");
  EXPECT_EQ(error_of(open_prove_on_web(env, std::nullopt, std::nullopt)), "open: No such file or directory");
}

}  // namespace
}  // namespace quorvel::notes
