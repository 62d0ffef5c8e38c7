// Splits the cost of opening a vault into its two key derivations (the floor: SQLCipher's
// PBKDF2-HMAC-SHA512 page key and the content key's Argon2id) and everything else.
#include <fmt/format.h>

#include "timing.hpp"
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "common/random.hpp"
#include "seal/seal.hpp"
#include "store/db.hpp"
#include "support/temp_dir.hpp"
#include "vault/session.hpp"
#include "vault/vault_service.hpp"
#include "vault/vaults.hpp"

namespace {

using quorvel::bench::median_ms;


}  // namespace

int main() {
  using namespace quorvel;
  constexpr int kRuns = 7;
  const std::string passphrase = "a reasonably long vault passphrase";
  const Bytes salt = random_bytes(16);
  test::TempDir dir;
  const auto path = dir / "vault.sqlite";
  { (void)store::Db::open(path, passphrase); }

  // SQLCipher 4 derives the page key with 256,000 rounds of PBKDF2-HMAC-SHA512 over a 16-byte
  // file salt; the HMAC key's two extra rounds are negligible.
  const double pbkdf2 = median_ms(kRuns, [&] {
    unsigned char key[32];
    PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(), 16,
                      256000, EVP_sha512(), sizeof key, key);
  });
  // SQLCipher's own derivation, measured as the bare keyed connection's first read.
  const double sqlcipher_kdf = median_ms(kRuns, [&] {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_key_v2(raw, "main", passphrase.data(), static_cast<int>(passphrase.size()));
    if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close_v2(raw);
  });
  const double argon2 = median_ms(kRuns, [&] {
    auto key = seal::derive_content_key(passphrase, salt);
    if (!key) std::abort();
  });
  const double db_open = median_ms(kRuns, [&] {
    auto db = store::Db::open(path, passphrase);
    if (!db) std::abort();
  });
  // The whole unlock command: registry lookup, open, salt, key, device id, session swap.
  const vault::vaults::Paths paths{dir / "data"};
  const auto entry = vault::vaults::create(paths, "Bench", "local");
  if (!entry) std::abort();
  vault::AppState state;
  if (!vault::unlock_with_passphrase(paths, state, entry->id, passphrase)) std::abort();
  const double unlock = median_ms(kRuns, [&] {
    if (!vault::unlock_with_passphrase(paths, state, entry->id, passphrase)) std::abort();
  });
  const double open_total = db_open + argon2;
  const double floor = sqlcipher_kdf + argon2;
  const double rest = std::max(0.0, open_total - floor);

  fmt::print("vault open, median of {} runs (ms)\n", kRuns);
  fmt::print("  PBKDF2-HMAC-SHA512, 256k rounds (OpenSSL, for scale) {:8.1f}\n", pbkdf2);
  fmt::print("  SQLCipher key derivation (bare keyed first read)     {:8.1f}\n", sqlcipher_kdf);
  fmt::print("  content key derivation (Argon2id, 64 MiB, t=3, p=4) {:8.1f}\n", argon2);
  fmt::print("  Db::open (includes the SQLCipher derivation)         {:8.1f}\n", db_open);
  fmt::print("  open = Db::open + Argon2id                           {:8.1f}\n", open_total);
  fmt::print("  everything else                                      {:8.1f}  ({:.1f} % of an open; goal < 5 %)\n",
             rest, 100.0 * rest / open_total);
  fmt::print("  open / floor                                         {:8.3f}\n", open_total / floor);
  fmt::print("  unlock command (registry, open, keys, session swap)   {:8.1f}\n", unlock);
  fmt::print("  unlock / floor                                       {:8.3f}  (goal <= 1.1)\n", unlock / floor);
  return 0;
}
