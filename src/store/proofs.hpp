#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "store/db.hpp"

namespace quorvel::store {

struct ProofRow {
  Bytes note_hash;
  Bytes pubkey;
  Bytes signature;
  std::int64_t signed_at = 0;
  std::optional<std::string> onchain_tx;
};

// Stores the note's proof, replacing any earlier one whole (its on-chain record included).
DbResult<void> save_proof(Db& db, std::string_view note_id, ByteView note_hash, ByteView pubkey,
                          ByteView signature, std::int64_t signed_at);

// Absent only when the note has no proof; an unreadable row is an error.
DbResult<std::optional<ProofRow>> load_proof(Db& db, std::string_view note_id);

// Whether the note had a proof to record the transaction on.
DbResult<bool> set_proof_onchain_tx(Db& db, std::string_view note_id, std::string_view tx);

}  // namespace quorvel::store
