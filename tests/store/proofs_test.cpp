/*
 * Checks the signed proof stored for a note: saving, loading, replacing it and recording a
 * transaction on it. A note has at most one proof row, and loading keeps "no proof" apart from a
 * proof that cannot be read. The proof must belong to an existing note, which the foreign key
 * enforces.
 */
#include "store/proofs.hpp"

#include <gtest/gtest.h>

#include "store/db_fixture.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

class DbProofs : public test::VaultDbTest {};

TEST_F(DbProofs, ANewProofReplacesTheOldOneWhole) {
  add_note({.id = "n", .title = "N"});
  const Bytes hash(32, 1), key(32, 2), signature(64, 3);
  auto absent = load_proof(db(), "n");
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, std::nullopt);
  // With no proof to attach it to, the transaction is not stored, and the call returns false
  // without an error.
  auto none = set_proof_onchain_tx(db(), "n", "tx0");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  ASSERT_TRUE(save_proof(db(), "n", hash, key, signature, 10));
  auto recorded = set_proof_onchain_tx(db(), "n", "tx1");
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(*recorded);
  auto first = *load_proof(db(), "n");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->note_hash, hash);
  EXPECT_EQ(first->pubkey, key);
  EXPECT_EQ(first->signature, signature);
  EXPECT_EQ(first->signed_at, 10);
  EXPECT_EQ(first->onchain_tx, "tx1");

  const Bytes other_hash(32, 9);
  ASSERT_TRUE(save_proof(db(), "n", other_hash, key, signature, 20));
  auto second = *load_proof(db(), "n");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->note_hash, other_hash);
  EXPECT_EQ(second->signed_at, 20);
  // The recorded transaction belonged to the old hash, so it must not carry over to the new proof.
  EXPECT_EQ(second->onchain_tx, std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM proofs"), 1);
}

TEST_F(DbProofs, MissingNotesAndUnreadableProofs) {
  auto orphan = save_proof(db(), "missing", Bytes(32), Bytes(32), Bytes(64), 1);
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().message(), "sqlite: FOREIGN KEY constraint failed");

  add_note({.id = "n", .title = "N"});
  // The foreign key is satisfied here; the hash, stored as text, is the one thing that makes the
  // row unreadable.
  ASSERT_TRUE(
      sql_of(db()).execute("INSERT INTO proofs(note_id, note_hash, pubkey, signature, signed_at) "
                   "VALUES('n', 'text hash', x'00', x'00', 1)"));
  auto unreadable = load_proof(db(), "n");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), "sqlite: column 0 holds TEXT, expected BLOB");
}

}  // namespace
}  // namespace quorvel::store
