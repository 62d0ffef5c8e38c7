#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "common/result.hpp"

namespace quorvel::seal {

struct CryptoError {
  enum class Kind { Argon2, Aead, InvalidLength, EmptyPassphrase };
  Kind kind;
  std::string detail;  // the Argon2 library's message

  std::string message() const;
};

template <class T>
using CryptoResult = Result<T, CryptoError>;

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 24;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kSealOverhead = kNonceSize + kTagSize;

// The vault's content key. Only derive_content_key makes one; it is never copied and its bytes
// are wiped when it dies.
class ContentKey {
 public:
  ContentKey(ContentKey&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  ContentKey& operator=(ContentKey&& other) noexcept = default;
  ContentKey(const ContentKey&) = delete;
  ContentKey& operator=(const ContentKey&) = delete;

  const std::uint8_t* data() const { return bytes_.data(); }

 private:
  explicit ContentKey(SecretBytes bytes) : bytes_(std::move(bytes)) {}
  friend CryptoResult<ContentKey> derive_content_key(std::string_view, ByteView);

  SecretBytes bytes_;
};

// Argon2id v0x13, 64 MiB, 3 passes, 4 lanes, 32 bytes.
CryptoResult<ContentKey> derive_content_key(std::string_view passphrase, ByteView salt);

// Seals with XChaCha20-Poly1305 under a fresh random nonce: nonce ‖ ciphertext ‖ tag.
CryptoResult<Bytes> encrypt(const ContentKey& key, ByteView plaintext, ByteView associated_data);
CryptoResult<Bytes> decrypt(const ContentKey& key, ByteView blob, ByteView associated_data);

Bytes random_bytes(std::size_t count);

// Associated data binding each sealed value to its kind and place. Every part is
// length-prefixed, so no id, revision or file name can run into the next part.
Bytes snapshot_associated_data(std::string_view note_id, std::int64_t rev);
Bytes delta_associated_data(std::string_view note_id, std::int64_t rev);
Bytes attachment_associated_data(std::string_view note_id, std::string_view filename);
Bytes identity_seed_associated_data();

namespace detail {
// The sealing step with a caller-chosen nonce and raw key, for known-answer tests.
Bytes seal_with_nonce(ByteView key, ByteView nonce, ByteView plaintext, ByteView associated_data);
}  // namespace detail

}  // namespace quorvel::seal
