/*
 * Keeps at most one proof per note, keyed by note_id. Saving clears onchain_tx, so the transaction
 * has to be recorded after the save it belongs to, and again after each later one.
 */
#include "store/proofs.hpp"

#include "store/sql.hpp"

namespace quorvel::store {

DbResult<void> save_proof(Db& db, std::string_view note_id, ByteView note_hash, ByteView pubkey,
                          ByteView signature, std::int64_t signed_at) {
  return sql_of(db).execute(
      "INSERT OR REPLACE INTO proofs(note_id, note_hash, pubkey, signature, signed_at, onchain_tx) "
      "VALUES(?1, ?2, ?3, ?4, ?5, NULL)",
      note_id, note_hash, pubkey, signature, signed_at);
}

DbResult<std::optional<ProofRow>> load_proof(Db& db, std::string_view note_id) {
  return sql_of(db).query_one(
      "SELECT note_hash, pubkey, signature, signed_at, onchain_tx FROM proofs WHERE note_id = ?1",
      [](Row& row) {
        return ProofRow{row.blob(0), row.blob(1), row.blob(2), row.integer(3),
                        row.optional_text(4)};
      },
      note_id);
}

DbResult<bool> set_proof_onchain_tx(Db& db, std::string_view note_id, std::string_view tx) {
  if (auto done = sql_of(db).execute("UPDATE proofs SET onchain_tx = ?2 WHERE note_id = ?1", note_id, tx);
      !done) {
    return std::unexpected(done.error());
  }
  // Matched rows count even when the value is unchanged, so recording the same transaction twice
  // is true both times.
  return sql_of(db).changes() > 0;
}

}  // namespace quorvel::store
