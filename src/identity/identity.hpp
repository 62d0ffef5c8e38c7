#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "common/result.hpp"

namespace quorvel::identity {

struct IdentityError {
  enum class Kind { InvalidSeedLength };
  Kind kind = Kind::InvalidSeedLength;

  std::string message() const { return "invalid seed length"; }
};

template <class T>
using IdentityResult = Result<T, IdentityError>;

inline constexpr std::size_t kSeedSize = 32;
inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSignatureSize = 64;

using PublicKey = std::array<std::uint8_t, kPublicKeySize>;
using Signature = std::array<std::uint8_t, kSignatureSize>;
using NoteHash = std::array<std::uint8_t, 32>;

// An Ed25519 key pair made from a 32-byte identity seed; the secret half is wiped when it dies.
class SigningKey {
 public:
  SigningKey(SigningKey&&) noexcept = default;
  SigningKey& operator=(SigningKey&&) noexcept = default;

  const PublicKey& public_key() const { return public_key_; }

 private:
  SigningKey() = default;
  friend IdentityResult<SigningKey> signing_key_from_seed(ByteView seed);
  friend Signature sign(const SigningKey& key, ByteView message);

  SecretBytes secret_key_;  // seed ‖ public key, as libsodium keeps it
  PublicKey public_key_{};
};

// Exactly 64 hex digits (either case) make the 32 seed bytes.
IdentityResult<SecretBytes> hex_decode_seed(std::string_view text);

IdentityResult<SigningKey> signing_key_from_seed(ByteView seed);

// Pure Ed25519 (RFC 8032) of the message bytes.
Signature sign(const SigningKey& key, ByteView message);

// Ordinary Ed25519 verification: small-order public keys are not refused. Any fault of the inputs
// gives false.
bool verify(ByteView public_key, ByteView message, ByteView signature);

// SHA-256 of the first text, two line feeds, and the second text.
NoteHash note_hash(std::string_view first, std::string_view second);

// The Base58 address under which the public key is shown.
std::string address(const PublicKey& public_key);

}  // namespace quorvel::identity
