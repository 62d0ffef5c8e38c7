#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "common/result.hpp"

namespace quorvel::recovery {

// The complaint of the BIP39 parser. The texts never repeat a word of the phrase: the phrase is
// a secret and error texts end up on screen and in logs.
struct RecoveryError {
  enum class Kind { InvalidWordCount, UnknownWord, InvalidChecksum, Unicode };
  Kind kind;
  std::size_t value = 0;  // the word count, or the position of the unknown word

  std::string message() const;
  bool operator==(const RecoveryError&) const = default;
};

template <class T>
using RecoveryResult = Result<T, RecoveryError>;

// A new 12-word English phrase from 128 random bits, words joined by single blanks.
RecoveryResult<std::string> generate_mnemonic();

// The identity seed behind a phrase, as 64 lower-case hex digits: the BIP39 seed (with the given
// BIP39 passphrase) taken along the SLIP-0010 Ed25519 path m/44'/501'/0'/0'.
RecoveryResult<std::string> passphrase_from_mnemonic(std::string_view phrase,
                                                      std::string_view bip39_passphrase);

// HMAC-SHA512 (RFC 2104).
SecretBytes hmac_sha512(ByteView key, ByteView data);

namespace detail {

inline constexpr std::uint32_t kHardened = 0x80000000u;

// The phrase of some entropy (16 to 32 bytes, a multiple of 4).
std::string mnemonic_from_entropy(ByteView entropy);

// The 64-byte BIP39 seed of a phrase, after the phrase has been checked.
RecoveryResult<SecretBytes> bip39_seed(std::string_view phrase, std::string_view bip39_passphrase);

// SLIP-0010 Ed25519 derivation along hardened indices (each given with kHardened set): the
// private key followed by the chain code, 64 bytes.
SecretBytes slip10_ed25519(ByteView seed, std::span<const std::uint32_t> path);

}  // namespace detail

}  // namespace quorvel::recovery
