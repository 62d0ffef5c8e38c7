/*
 * Keeps one passphrase per vault in a credential store, as URL-safe base64 text without padding.
 * Loading, storing and clearing each begin with entry(), which turns the vault id into the service
 * and account names, so all three reach the same record. The encoded text and the decoded bytes
 * made on the way are overwritten before returning.
 */
#include "keychain/keychain.hpp"

#include <fmt/format.h>

#include <vector>

#include "common/base64.hpp"
#include "common/bytes.hpp"
#include "common/text.hpp"

namespace quorvel::keychain {
namespace {

// Part of the stored account name: with another prefix, entries saved earlier would no longer be
// found.
constexpr std::string_view kAccountPrefix = "quick_unlock_v1:";

KeychainError store_error(std::string detail) { return {KeychainError::Kind::Store, std::move(detail)}; }

}  // namespace

std::string KeychainError::message() const {
  switch (kind) {
    case Kind::Store:
      return "keychain: " + detail;
    case Kind::Base64:
      return "base64: " + detail;
  }
  return "keychain: " + detail;
}

KeychainResult<Entry> entry(std::string_view vault_id) {
  // Stores take C strings: an id with a NUL would silently name another vault's entry.
  if (vault_id.find('\0') != std::string_view::npos) {
    return std::unexpected(store_error("the account name contains a NUL character"));
  }
  return Entry{std::string(kService), fmt::format("{}{}", kAccountPrefix, vault_id)};
}

KeychainResult<std::optional<std::string>> load_passphrase(CredentialStore& store, std::string_view vault_id) {
  auto found = entry(vault_id);
  if (!found) return std::unexpected(found.error());
  auto stored = store.get(found->service, found->account);
  if (!stored) return std::unexpected(store_error(stored.error().message));
  // No entry is a normal answer, kept apart from a store failure.
  if (!*stored) return std::nullopt;
  // A reference, not a copy, so that the wipe below reaches the very string held in stored.
  std::string& encoded = **stored;
  auto decoded = base64_decode(encoded, Base64Alphabet::UrlSafe, Base64Padding::None);
  // Wiped before the decoding result is looked at, so that a failed decode gets its encoded text
  // overwritten too.
  wipe(encoded.data(), encoded.size());
  if (!decoded) return std::unexpected(KeychainError{KeychainError::Kind::Base64, decoded.error().message()});
  std::string passphrase = utf8_lossy(as_text(*decoded));
  wipe(decoded->data(), decoded->size());
  return passphrase;
}

KeychainResult<void> store_passphrase(CredentialStore& store, std::string_view vault_id,
                                      std::string_view passphrase) {
  auto found = entry(vault_id);
  if (!found) return std::unexpected(found.error());
  std::string encoded = base64_encode(as_bytes(passphrase), Base64Alphabet::UrlSafe, Base64Padding::None);
  auto stored = store.set(found->service, found->account, encoded);
  // Comes before the check so that the encoded copy is overwritten when the store refuses it as
  // well.
  wipe(encoded.data(), encoded.size());
  if (!stored) return std::unexpected(store_error(stored.error().message));
  return {};
}

KeychainResult<void> clear_passphrase(CredentialStore& store, std::string_view vault_id) {
  auto found = entry(vault_id);
  if (!found) return std::unexpected(found.error());
  auto removed = store.remove(found->service, found->account);
  if (!removed) return std::unexpected(store_error(removed.error().message));
  return {};
}

}  // namespace quorvel::keychain
