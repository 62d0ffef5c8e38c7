#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "sync/web/error.hpp"
#include "sync/web/records.hpp"

namespace quorvel::sync {

struct SealedText {
  std::string ciphertext;  // URL-safe Base64 without padding of tag ‖ encrypted bytes
  std::string nonce;       // URL-safe Base64 without padding of 24 random bytes
};

// XSalsa20-Poly1305 secretbox under the web vault's 32-byte symmetric key.
std::expected<SealedText, WebSyncError> encrypt_blob(ByteView key, ByteView plaintext);
std::expected<Bytes, WebSyncError> decrypt_blob(ByteView key, std::string_view ciphertext, std::string_view nonce);

// URL-safe without padding, else standard with canonical padding.
std::expected<Bytes, WebSyncError> b64_decode_either(std::string_view text);

std::expected<NotePlaintext, WebSyncError> decrypt_note(ByteView key, const EncryptedNote& note);
// Invalid UTF-8 in the opened name becomes U+FFFD.
std::expected<std::string, WebSyncError> decrypt_folder_name(ByteView key, const EncryptedFolder& folder);

}  // namespace quorvel::sync
