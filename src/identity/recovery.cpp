/*
 * Makes BIP39 phrases and turns a phrase into the hex text of a derived key. Going in, the phrase
 * is converted to UTF-16, its white space collapsed, normalised and checked word by word; the list
 * words then go through PBKDF2 to a 64-byte seed, and SLIP-0010 steps lead from there to the key.
 * Failures travel up as RecoveryError values. Text is held in buffers that wipe themselves, so
 * steps that change a buffer's size have to avoid leaving an old copy behind.
 */
#include "identity/recovery.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/random.hpp"
#include "identity/bip39_english.hpp"

namespace quorvel::recovery {
namespace {

// The rounds and the seed size are fixed by BIP39; changing either would give other keys for the
// same phrase.
constexpr int kPbkdf2Rounds = 2048;
constexpr std::size_t kSeedSize = 64;
// 128 bits of entropy and 4 checksum bits make 132 bits, or 12 words of 11 bits.
constexpr std::size_t kGeneratedEntropySize = 16;
constexpr std::string_view kSlip10Ed25519Key = "ed25519 seed";
// The path m/44'/501'/0'/0'. SLIP-0010 defines only hardened steps for Ed25519, so each index
// carries the flag.
constexpr std::array<std::uint32_t, 4> kSolanaPath = {
    44 | detail::kHardened, 501 | detail::kHardened, 0 | detail::kHardened, 0 | detail::kHardened};

// A buffer of code units that is wiped when it dies: the phrase and the passphrase pass through
// several of these on their way to the key derivation.
template <class Unit>
class WipedBuffer {
 public:
  explicit WipedBuffer(std::size_t size = 0) : units_(size) {}
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  // The source is left empty, so its destructor has nothing to wipe and the content has one owner.
  WipedBuffer(WipedBuffer&& other) noexcept : units_(std::move(other.units_)) { other.units_.clear(); }
  WipedBuffer& operator=(WipedBuffer&&) = delete;
  ~WipedBuffer() { clear(); }

  void clear() {
    // Has to come before the vector is cleared, which drops the size but leaves the bytes in
    // memory.
    wipe(units_.data(), units_.size() * sizeof(Unit));
    units_.clear();
  }
  // A vector that grows by itself frees its old block unwiped. Here the content is copied to a new
  // buffer and swapped, and the old block is wiped when the local buffer dies.
  void resize(std::size_t size) {
    WipedBuffer bigger(size);
    std::copy_n(units_.begin(), std::min(size, units_.size()), bigger.units_.begin());
    std::swap(units_, bigger.units_);
  }
  Unit* data() { return units_.data(); }
  const Unit* data() const { return units_.data(); }
  std::size_t size() const { return units_.size(); }
  // Used to cut a buffer to the length really written, which keeps the same block. Growing has to
  // go through resize() above.
  std::vector<Unit>& units() { return units_; }

 private:
  std::vector<Unit> units_;
};

RecoveryError unicode_error() { return {RecoveryError::Kind::Unicode}; }

// UTF-8 to UTF-16; an invalid byte sequence becomes U+FFFD and so is never a list word.
std::optional<WipedBuffer<UChar>> to_utf16(std::string_view text) {
  // UTF-16 never needs more units than UTF-8 has bytes; the extra one leaves room for a
  // terminator.
  WipedBuffer<UChar> out(text.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.units().resize(static_cast<std::size_t>(length));
  return out;
}

std::optional<WipedBuffer<UChar>> nfkd(const WipedBuffer<UChar>& text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status)) return std::nullopt;
  // A first guess, as compatibility forms can expand to several units.
  WipedBuffer<UChar> out(text.size() * 2 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU functions return at once when the status already holds a failure, so the second attempt
    // needs a fresh one.
    status = U_ZERO_ERROR;
    const int32_t length = unorm2_normalize(normalizer, text.data(), static_cast<int32_t>(text.size()),
                                            out.data(), static_cast<int32_t>(out.size()), &status);
    // On overflow ICU still reports the length it needs, so the second attempt fits.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.units().resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

std::optional<WipedBuffer<char>> to_utf8(const UChar* text, std::size_t size) {
  // One unit takes at most three bytes; a surrogate pair takes four for its two units.
  WipedBuffer<char> out(size * 3 + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text,
                     static_cast<int32_t>(size), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.units().resize(static_cast<std::size_t>(length));
  return out;
}

bool is_white_space(UChar unit) { return u_isUWhiteSpace(unit); }

// Splits at runs of white space and joins the pieces with single blanks.
WipedBuffer<UChar> collapse_white_space(WipedBuffer<UChar>& text) {
  // The result is never longer than the input, since each blank stands for at least one white
  // space unit.
  WipedBuffer<UChar> out(text.size());
  std::size_t length = 0;
  bool pending_blank = false;
  for (UChar unit : text.units()) {
    if (is_white_space(unit)) {
      // A blank is only remembered here and written before the next word, so leading and trailing
      // white space vanish: "  a \t b " becomes "a b".
      pending_blank = length > 0;
      continue;
    }
    if (pending_blank) out.data()[length++] = u' ';
    pending_blank = false;
    out.data()[length++] = unit;
  }
  out.units().resize(length);
  return out;
}

std::optional<std::uint16_t> word_index(std::string_view word) {
  // The binary search relies on the list being sorted by bytes. For a missing word it stops at the
  // next greater one or at the end, hence both tests below.
  auto found = std::lower_bound(kEnglishWords.begin(), kEnglishWords.end(), word);
  if (found == kEnglishWords.end() || *found != word) return std::nullopt;
  return static_cast<std::uint16_t>(found - kEnglishWords.begin());
}

// Accepts 12, 15, 18, 21 and 24.
bool valid_word_count(std::size_t count) { return count >= 12 && count <= 24 && count % 3 == 0; }

// The list indices of a normalised phrase's words, checked for count, words and checksum in
// that order.
RecoveryResult<std::vector<std::uint16_t>> parse_words(const WipedBuffer<UChar>& normalized) {
  // Spans rather than copied strings, so the words stay in the wiped buffer until each is
  // converted.
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // [begin, end) of each word
  const UChar* units = normalized.data();
  const std::size_t size = normalized.size();
  for (std::size_t i = 0; i < size;) {
    while (i < size && is_white_space(units[i])) ++i;
    const std::size_t begin = i;
    while (i < size && !is_white_space(units[i])) ++i;
    if (i > begin) spans.emplace_back(begin, i);
  }
  if (!valid_word_count(spans.size())) {
    return std::unexpected(RecoveryError{RecoveryError::Kind::InvalidWordCount, spans.size()});
  }

  std::vector<std::uint16_t> indices;
  indices.reserve(spans.size());
  for (std::size_t position = 0; position < spans.size(); ++position) {
    auto [begin, end] = spans[position];
    auto word = to_utf8(units + begin, end - begin);
    if (!word) return std::unexpected(unicode_error());
    auto index = word_index({word->data(), word->size()});
    // The position counts from zero: an unknown third word is reported as 2.
    if (!index) return std::unexpected(RecoveryError{RecoveryError::Kind::UnknownWord, position});
    indices.push_back(*index);
  }

  // 11 bits per word: the entropy, then one checksum bit per 32 bits of entropy.
  const std::size_t total_bits = indices.size() * 11;
  // Each 33 bits hold 32 of entropy and one of checksum: 12 words give 132 bits, 4 of them
  // checksum and 128 entropy.
  const std::size_t checksum_bits = total_bits / 33;
  const std::size_t entropy_bits = total_bits - checksum_bits;
  SecretBytes bits((total_bits + 7) / 8);
  for (std::size_t bit = 0; bit < total_bits; ++bit) {
    // The highest bit comes first, in words and in bytes. Bit 11 is the top bit of the second word
    // and lands in byte 1 under the mask 0x10. Bits are only set, never cleared, so the buffer has
    // to start as zeros.
    if ((indices[bit / 11] >> (10 - bit % 11)) & 1) bits.data()[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
  }
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  // The entropy is a multiple of 32 bits, so the hash covers whole bytes and leaves out the
  // checksum bits behind them.
  crypto_hash_sha256(digest.data(), bits.data(), entropy_bits / 8);
  for (std::size_t i = 0; i < checksum_bits; ++i) {
    const std::size_t bit = entropy_bits + i;
    const bool stored = (bits.data()[bit / 8] >> (7 - bit % 8)) & 1;
    // The expected checksum is the leading bits of the digest, again highest bit first.
    const bool expected = (digest[i / 8] >> (7 - i % 8)) & 1;
    if (stored != expected) return std::unexpected(RecoveryError{RecoveryError::Kind::InvalidChecksum});
  }
  wipe(digest.data(), digest.size());
  return indices;
}

std::string to_hex(ByteView bytes) {
  std::string out(bytes.size() * 2, '\0');
  // The call also writes a closing zero, which falls on the string's own terminator; that is why
  // it is told one byte more.
  sodium_bin2hex(out.data(), out.size() + 1, bytes.data(), bytes.size());
  return out;
}

}  // namespace

std::string RecoveryError::message() const {
  switch (kind) {
    case Kind::InvalidWordCount:
      return fmt::format(
          "bip39: mnemonic has an invalid word count: {}. Word count must be 12, 15, 18, 21, or 24",
          value);
    case Kind::UnknownWord:
      return fmt::format("bip39: mnemonic contains an unknown word (word {})", value);
    case Kind::InvalidChecksum:
      return "bip39: the mnemonic has an invalid checksum";
    case Kind::Unicode:
      return "bip39: the mnemonic could not be normalized";
  }
  return "bip39: the mnemonic has an invalid checksum";
}

SecretBytes hmac_sha512(ByteView key, ByteView data) {
  ensure_sodium();
  SecretBytes out(crypto_auth_hmacsha512_BYTES);
  crypto_auth_hmacsha512_state state;
  crypto_auth_hmacsha512_init(&state, key.data(), key.size());
  crypto_auth_hmacsha512_update(&state, data.data(), data.size());
  crypto_auth_hmacsha512_final(&state, out.data());
  // The state is derived from the key, so it is wiped like the key.
  sodium_memzero(&state, sizeof state);
  return out;
}

namespace detail {

// The reverse of the bit packing in parse_words. The entropy has to be a multiple of 4 bytes, or
// the bits would not divide into whole words.
std::string mnemonic_from_entropy(ByteView entropy) {
  ensure_sodium();
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), entropy.data(), entropy.size());
  const std::size_t entropy_bits = entropy.size() * 8;
  const std::size_t total_bits = entropy_bits + entropy_bits / 32;
  // Reads entropy and checksum as one run of bits: with 16 bytes, bit 127 is the last of the
  // entropy and bit 128 the first of the digest.
  auto bit_at = [&](std::size_t bit) -> unsigned {
    if (bit < entropy_bits) return (entropy[bit / 8] >> (7 - bit % 8)) & 1;
    bit -= entropy_bits;
    return (digest[bit / 8] >> (7 - bit % 8)) & 1;
  };
  std::string phrase;
  phrase.reserve(total_bits / 11 * 9);  // no reallocation leaves a partial phrase behind
  for (std::size_t word = 0; word < total_bits / 11; ++word) {
    unsigned index = 0;
    // Eleven bits give an index from 0 to 2047, which is exactly the range of the list.
    for (std::size_t bit = 0; bit < 11; ++bit) index = (index << 1) | bit_at(word * 11 + bit);
    if (word > 0) phrase.push_back(' ');
    phrase.append(kEnglishWords[index]);
  }
  wipe(digest.data(), digest.size());
  return phrase;
}

// The phrase is checked completely before the passphrase is touched, so a fault in the phrase is
// the one reported.
RecoveryResult<SecretBytes> bip39_seed(std::string_view phrase, std::string_view bip39_passphrase) {
  ensure_sodium();
  auto utf16 = to_utf16(phrase);
  if (!utf16) return std::unexpected(unicode_error());
  auto collapsed = collapse_white_space(*utf16);
  // The uncollapsed text is not needed again, so it is wiped now instead of at the end of the
  // function.
  utf16->clear();
  auto normalized = nfkd(collapsed);
  if (!normalized) return std::unexpected(unicode_error());
  auto indices = parse_words(*normalized);
  if (!indices) return std::unexpected(indices.error());

  // Every word is a list word, so the normalised phrase is the list words joined by blanks.
  WipedBuffer<char> password(indices->size() * 9);
  std::size_t length = 0;
  for (std::size_t i = 0; i < indices->size(); ++i) {
    if (i > 0) password.data()[length++] = ' ';
    for (char c : kEnglishWords[(*indices)[i]]) password.data()[length++] = c;
  }
  wipe(indices->data(), indices->size() * sizeof(std::uint16_t));

  constexpr std::string_view kSaltPrefix = "mnemonic";
  // Unlike the phrase, the passphrase keeps its white space as typed: an extra blank leads to a
  // different seed.
  auto passphrase16 = to_utf16(bip39_passphrase);
  if (!passphrase16) return std::unexpected(unicode_error());
  auto passphrase_nfkd = nfkd(*passphrase16);
  if (!passphrase_nfkd) return std::unexpected(unicode_error());
  auto passphrase8 = to_utf8(passphrase_nfkd->data(), passphrase_nfkd->size());
  if (!passphrase8) return std::unexpected(unicode_error());
  WipedBuffer<char> salt(kSaltPrefix.size() + passphrase8->size());
  std::copy(kSaltPrefix.begin(), kSaltPrefix.end(), salt.data());
  std::copy_n(passphrase8->data(), passphrase8->size(), salt.data() + kSaltPrefix.size());

  SecretBytes seed(kSeedSize);
  // Only the first length bytes are the password; hashing the unused rest of the buffer would
  // change the seed.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(length),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        kPbkdf2Rounds, EVP_sha512(), static_cast<int>(seed.size()), seed.data()) != 1) {
    return std::unexpected(unicode_error());
  }
  return seed;
}

// A node is 64 bytes: the key in the first 32 and the chain code in the last 32. An empty path
// gives the master node.
SecretBytes slip10_ed25519(ByteView seed, std::span<const std::uint32_t> path) {
  SecretBytes node = hmac_sha512(as_bytes(kSlip10Ed25519Key), seed);
  SecretBytes data(1 + 32 + 4);
  for (std::uint32_t index : path) {
    // A hardened step hashes a zero byte, the parent key and the index, 37 bytes in all.
    data.data()[0] = 0x00;
    std::copy_n(node.data(), 32, data.data() + 1);
    // The index goes in with its highest byte first: 0x01020304 fills bytes 33 to 36 with 01 02 03
    // 04.
    for (int i = 0; i < 4; ++i) data.data()[33 + i] = static_cast<std::uint8_t>(index >> (24 - 8 * i));
    // The chain code is the HMAC key. The new node is complete before it replaces the old one that
    // the key view points into.
    node = hmac_sha512(ByteView(node.data() + 32, 32), data.view());
  }
  return node;
}

}  // namespace detail

RecoveryResult<std::string> generate_mnemonic() {
  SecretBytes entropy(kGeneratedEntropySize);
  fill_random(entropy.span());
  return detail::mnemonic_from_entropy(entropy.view());
}

RecoveryResult<std::string> passphrase_from_mnemonic(std::string_view phrase,
                                                      std::string_view bip39_passphrase) {
  auto seed = detail::bip39_seed(phrase, bip39_passphrase);
  if (!seed) return std::unexpected(seed.error());
  SecretBytes node = detail::slip10_ed25519(seed->view(), kSolanaPath);
  // Only the key half is kept; its 32 bytes become 64 hex digits, the length that hex_decode_seed
  // asks for.
  return to_hex(ByteView(node.data(), 32));
}

}  // namespace quorvel::recovery
