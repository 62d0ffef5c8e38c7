/*
 * Turns a passphrase into a content key and uses that key to seal and open byte strings. A key
 * from derive_content_key goes to encrypt, which draws a nonce and leaves the layout to
 * seal_with_nonce; decrypt reads the nonce back from the front of the blob. The associated data is
 * not stored in the blob, so a caller must rebuild the same bytes, from the same id and revision
 * or file name, to open what was sealed.
 */
#include "seal/seal.hpp"

#include <argon2.h>
#include <sodium.h>

#include <cctype>
#include <initializer_list>

#include "common/random.hpp"

namespace quorvel::seal {
namespace {

// These three values feed into the derived key: changing any of them gives another key for the
// same passphrase and salt, and blobs sealed before would no longer open.
constexpr std::uint32_t kArgonPasses = 3;
constexpr std::uint32_t kArgonMemoryKib = 64 * 1024;
constexpr std::uint32_t kArgonLanes = 4;

// The labels are authenticated with every value sealed under them, so editing one makes the
// existing values of that kind fail to open.
constexpr std::string_view kSnapshotLabel = "quorvel.note-snapshot.v1";
constexpr std::string_view kDeltaLabel = "quorvel.note-delta.v1";
constexpr std::string_view kAttachmentLabel = "quorvel.attachment.v1";
// Sixteen ASCII characters, the whole associated data of the sealed seed.
constexpr std::string_view kIdentitySeedLabel = "quorvel-idseed-1";
static_assert(kIdentitySeedLabel.size() == 16);

// Buffers are sized with our own constants while libsodium reads and writes by its own; a mismatch
// would run past their ends, so it stops the build.
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kKeySize);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kNonceSize);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kTagSize);

// Writes each part after its size as four bytes, highest first. The parts "ab", "c" give 00 00 00
// 02 61 62 00 00 00 01 63, while "a", "bc" start with 00 00 00 01 and so differ, though the joined
// text is the same.
Bytes length_prefixed(std::initializer_list<std::string_view> parts) {
  Bytes out;
  for (std::string_view part : parts) {
    const auto size = static_cast<std::uint32_t>(part.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

}  // namespace

std::string CryptoError::message() const {
  switch (kind) {
    case Kind::Argon2:
      return "argon2 error: " + detail;
    case Kind::Aead:
      return "aead error";
    case Kind::InvalidLength:
      return "invalid length";
    case Kind::EmptyPassphrase:
      return "empty passphrase";
  }
  return "aead error";
}

CryptoResult<ContentKey> derive_content_key(std::string_view passphrase, ByteView salt) {
  if (passphrase.empty()) return std::unexpected(CryptoError{CryptoError::Kind::EmptyPassphrase, {}});
  SecretBytes key(kKeySize);
  const int rc = argon2id_hash_raw(kArgonPasses, kArgonMemoryKib, kArgonLanes, passphrase.data(),
                                   passphrase.size(), salt.data(), salt.size(), key.data(),
                                   key.size());
  if (rc != ARGON2_OK) {
    std::string detail = argon2_error_message(rc);
    // The library's text follows "argon2 error: " in message(), so its first letter is lowered to
    // read on.
    if (!detail.empty()) detail[0] = static_cast<char>(std::tolower(detail[0]));
    return std::unexpected(CryptoError{CryptoError::Kind::Argon2, std::move(detail)});
  }
  return ContentKey(std::move(key));
}

namespace detail {

Bytes seal_with_nonce(ByteView key, ByteView nonce, ByteView plaintext, ByteView associated_data) {
  // Five bytes of plaintext make a blob of 24 + 5 + 16 = 45 bytes. The nonce is copied in first
  // because the cipher call below reads it from the blob.
  Bytes blob(kNonceSize + plaintext.size() + kTagSize);
  std::copy(nonce.begin(), nonce.end(), blob.begin());
  unsigned long long sealed_size = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(blob.data() + kNonceSize, &sealed_size,
                                             plaintext.data(), plaintext.size(),
                                             associated_data.data(), associated_data.size(),
                                             nullptr, blob.data(), key.data());
  return blob;
}

}  // namespace detail

CryptoResult<Bytes> encrypt(const ContentKey& key, ByteView plaintext, ByteView associated_data) {
  std::array<std::uint8_t, kNonceSize> nonce{};
  // A nonce must not repeat under one key, or the cipher loses its secrecy; 24 random bytes make a
  // repeat negligible without keeping a counter.
  fill_random(nonce);
  return detail::seal_with_nonce({key.data(), kKeySize}, nonce, plaintext, associated_data);
}

CryptoResult<Bytes> decrypt(const ContentKey& key, ByteView blob, ByteView associated_data) {
  // Without this check the unsigned subtraction below would wrap round to a huge size. A blob of
  // exactly 40 bytes passes and opens to an empty plaintext.
  if (blob.size() < kSealOverhead) return std::unexpected(CryptoError{CryptoError::Kind::InvalidLength, {}});
  Bytes plaintext(blob.size() - kSealOverhead);
  unsigned long long opened_size = 0;
  // A wrong key, altered bytes and different associated data all fail the tag check alike, so the
  // error cannot say which it was.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          plaintext.data(), &opened_size, nullptr, blob.data() + kNonceSize,
          blob.size() - kNonceSize, associated_data.data(), associated_data.size(), blob.data(),
          key.data()) != 0) {
    return std::unexpected(CryptoError{CryptoError::Kind::Aead, {}});
  }
  return plaintext;
}

Bytes random_bytes(std::size_t count) { return quorvel::random_bytes(count); }

Bytes snapshot_associated_data(std::string_view note_id, std::int64_t rev) {
  // The revision goes in as decimal text; the temporary string lives until the whole return
  // expression is done, so the view of it stays valid.
  return length_prefixed({kSnapshotLabel, note_id, std::to_string(rev)});
}

Bytes delta_associated_data(std::string_view note_id, std::int64_t rev) {
  return length_prefixed({kDeltaLabel, note_id, std::to_string(rev)});
}

Bytes attachment_associated_data(std::string_view note_id, std::string_view filename) {
  return length_prefixed({kAttachmentLabel, note_id, filename});
}

Bytes identity_seed_associated_data() { return to_bytes(kIdentitySeedLabel); }

}  // namespace quorvel::seal
