#pragma once

#include <optional>
#include <string>

#include "common/bytes.hpp"
#include "store/db.hpp"

namespace quorvel::store {

// This device's id, created on first use. A stored value is never replaced: one that cannot be
// read makes the creating insert fail.
DbResult<std::string> get_or_create_device_id(Db& db);

// The content-key salt (16 random bytes when created), on the same terms as the device id.
DbResult<Bytes> get_or_create_user_salt(Db& db);

// The sealed identity seed; absent only when none is stored, an unreadable value is an error.
DbResult<std::optional<Bytes>> get_identity_seed(Db& db);

// Stores the sealed identity seed in place of any earlier one.
DbResult<void> set_identity_seed(Db& db, ByteView sealed_seed);

// Removes the identity seed; none stored is no error.
DbResult<void> clear_identity_seed(Db& db);

}  // namespace quorvel::store
