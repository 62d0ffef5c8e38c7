#pragma once

#include <gtest/gtest.h>

#include <string>

#include "store/sql.hpp"
#include "vault/session.hpp"

namespace quorvel::test {

// Flips one byte in the middle of the note's sealed document, as a damaged disk would: it no
// longer opens ("aead error").
inline void damage_sealed_note(vault::AppState& state, const std::string& id) {
  auto done = state.with_session([&](vault::VaultSession* s) -> store::DbResult<void> {
    auto sealed = sql_of(s->db).query_one("SELECT doc_snapshot FROM notes WHERE id = ?1",
                                          [](store::Row& r) { return r.blob(0); }, id);
    if (!sealed) return std::unexpected(sealed.error());
    Bytes damaged = sealed->value_or(Bytes{});
    if (!damaged.empty()) damaged[damaged.size() / 2] ^= 0xff;
    return sql_of(s->db).execute("UPDATE notes SET doc_snapshot = ?2 WHERE id = ?1", id, damaged);
  });
  ASSERT_TRUE(done) << done.error().message();
}

}  // namespace quorvel::test
