/*
 * Makes Ed25519 keys from seeds, signs and verifies messages, and hashes notes. A hex text goes
 * through hex_decode_seed and signing_key_from_seed to become the key that sign needs; verify
 * stands apart and takes raw bytes of any length. Bad seeds come back as an error value, bad
 * verification input as plain false.
 */
#include "identity/identity.hpp"

#include <openssl/evp.h>
#include <sodium.h>

#include <memory>

#include "common/base58.hpp"
#include "common/random.hpp"

namespace quorvel::identity {
namespace {

// libsodium gets bare pointers and writes by its own sizes, so a differing constant has to stop
// the build rather than overrun an array.
static_assert(crypto_sign_SEEDBYTES == kSeedSize);
static_assert(crypto_sign_PUBLICKEYBYTES == kPublicKeySize);
static_assert(crypto_sign_BYTES == kSignatureSize);

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

IdentityResult<SecretBytes> hex_decode_seed(std::string_view text) {
  // Checked first, so that 2 * i + 1 below stays inside the text.
  if (text.size() != kSeedSize * 2) return std::unexpected(IdentityError{});
  SecretBytes seed(kSeedSize);
  for (std::size_t i = 0; i < kSeedSize; ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::unexpected(IdentityError{});
    // The first digit is the high half: "a7" gives 10 << 4 | 7 = 167.
    seed.data()[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return seed;
}

IdentityResult<SigningKey> signing_key_from_seed(ByteView seed) {
  if (seed.size() != kSeedSize) return std::unexpected(IdentityError{});
  ensure_sodium();
  SigningKey key;
  // Has to have its full size before the call, which fills in both halves.
  key.secret_key_ = SecretBytes(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(key.public_key_.data(), key.secret_key_.data(), seed.data());
  return key;
}

Signature sign(const SigningKey& key, ByteView message) {
  // Ed25519 takes no random input here: the same key and message give the same signature.
  Signature signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                       key.secret_key_.data());
  return signature;
}

// libsodium refuses small-order keys and points; OpenSSL's check is the ordinary one, which
// accepts them, so verification goes through OpenSSL.
bool verify(ByteView public_key, ByteView message, ByteView signature) {
  if (public_key.size() != kPublicKeySize || signature.size() != kSignatureSize) return false;
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!context) return false;
  // No digest is named because Ed25519 hashes the message itself; for the same reason the message
  // goes in with one call, not in pieces.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Zero means a mismatch and a negative value an error; comparing with 1 turns both into false.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

NoteHash note_hash(std::string_view first, std::string_view second) {
  ensure_sodium();
  static constexpr std::uint8_t kSeparator[] = {0x0A, 0x0A};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  // The three updates hash as one joined text: "a" and "b" give the hash of "a\n\nb", so their
  // order matters.
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(first.data()), first.size());
  crypto_hash_sha256_update(&state, kSeparator, sizeof kSeparator);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(second.data()), second.size());
  NoteHash hash{};
  crypto_hash_sha256_final(&state, hash.data());
  return hash;
}

std::string address(const PublicKey& public_key) { return base58_encode(public_key); }

}  // namespace quorvel::identity
