/*
 * Seals and opens the web vault's texts with libsodium's secretbox and carries the binary parts as
 * Base64. Opening decodes ciphertext and nonce, checks their lengths and authenticates before any
 * plaintext is handed on. Notes are then parsed as JSON, while a folder's plaintext is its name.
 */
#include "sync/web/seal.hpp"

#include <sodium.h>

#include "common/base64.hpp"
#include "common/random.hpp"
#include "common/text.hpp"

namespace quorvel::sync {

std::expected<SealedText, WebSyncError> encrypt_blob(ByteView key, ByteView plaintext) {
  // libsodium gets bare pointers and reads a fixed number of key bytes, so a shorter key would be
  // read past its end.
  if (key.size() != crypto_secretbox_KEYBYTES) return std::unexpected(WebSyncError::decrypt_failed());
  Bytes nonce(crypto_secretbox_NONCEBYTES);
  // Each call needs a fresh nonce: reusing one under the same key would expose how the plaintexts
  // relate.
  fill_random(nonce);
  // The 16-byte tag comes first, so 100 bytes of plaintext seal to 116.
  Bytes sealed(crypto_secretbox_MACBYTES + plaintext.size());
  if (crypto_secretbox_easy(sealed.data(), plaintext.data(), plaintext.size(), nonce.data(), key.data()) != 0) {
    return std::unexpected(WebSyncError::decrypt_failed());
  }
  return SealedText{base64_encode(sealed, Base64Alphabet::UrlSafe, Base64Padding::None),
                    base64_encode(nonce, Base64Alphabet::UrlSafe, Base64Padding::None)};
}

// For example, `-_8` decodes at the first attempt, and `+/8=` yields the same two bytes at the
// second. When both fail, the error reported is the second one's.
std::expected<Bytes, WebSyncError> b64_decode_either(std::string_view text) {
  if (auto url = base64_decode(text, Base64Alphabet::UrlSafe, Base64Padding::None)) return std::move(*url);
  auto standard = base64_decode(text, Base64Alphabet::Standard, Base64Padding::Canonical);
  if (!standard) return std::unexpected(WebSyncError::base64(standard.error().message()));
  return std::move(*standard);
}

std::expected<Bytes, WebSyncError> decrypt_blob(ByteView key, std::string_view ciphertext, std::string_view nonce) {
  auto sealed = b64_decode_either(ciphertext);
  if (!sealed) return std::unexpected(sealed.error());
  auto nonce_bytes = b64_decode_either(nonce);
  if (!nonce_bytes) return std::unexpected(nonce_bytes.error());
  if (nonce_bytes->size() != crypto_secretbox_NONCEBYTES) return std::unexpected(WebSyncError::base64("bad nonce length"));
  // The length check also keeps the unsigned subtraction below from wrapping; exactly 16 bytes is
  // valid and opens to an empty plaintext.
  if (sealed->size() < crypto_secretbox_MACBYTES || key.size() != crypto_secretbox_KEYBYTES) {
    return std::unexpected(WebSyncError::decrypt_failed());
  }
  Bytes plain(sealed->size() - crypto_secretbox_MACBYTES);
  // Non-zero means the tag did not match: a wrong key, a wrong nonce or altered bytes, which
  // cannot be told apart here.
  if (crypto_secretbox_open_easy(plain.data(), sealed->data(), sealed->size(), nonce_bytes->data(), key.data()) != 0) {
    return std::unexpected(WebSyncError::decrypt_failed());
  }
  return plain;
}

std::expected<NotePlaintext, WebSyncError> decrypt_note(ByteView key, const EncryptedNote& note) {
  auto plain = decrypt_blob(key, note.ciphertext, note.nonce);
  if (!plain) return std::unexpected(plain.error());
  auto record = read_note_plaintext(as_text(*plain));
  if (!record) return std::unexpected(WebSyncError::json(record.error()));
  return std::move(*record);
}

std::expected<std::string, WebSyncError> decrypt_folder_name(ByteView key, const EncryptedFolder& folder) {
  auto plain = decrypt_blob(key, folder.ciphertext, folder.nonce);
  if (!plain) return std::unexpected(plain.error());
  return utf8_lossy(as_text(*plain));
}

}  // namespace quorvel::sync
