/*
 * Checks the way from a recovery phrase to an address, and the signing done with the key at its
 * end. recovery::passphrase_from_mnemonic turns a phrase into 64 hex digits,
 * identity::hex_decode_seed turns these into 32 bytes, signing_key_from_seed makes the key and
 * address reads its public half. The stages inside the first step, BIP39 and SLIP-0010, are tested
 * by themselves against published vectors, so a failure points to its stage. Where libsodium is
 * called directly, it gives a second answer to compare with.
 */
#include "identity/identity.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "identity/bip39_english.hpp"
#include "identity/recovery.hpp"
#include "support/hex.hpp"

namespace quorvel {
namespace {

using test::from_hex;
using test::to_hex;

// The phrase of 16 zero bytes: eleven words of index 0, then "about", index 3, whose low four bits
// are the checksum. Tests below cut it by position and rely on its first word having 7 bytes and
// its last 5.
constexpr std::string_view kAbandonAbout =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Gives the 64 hex digits as text, or an empty text after a recorded failure. EXPECT is used
// because the ASSERT macros need a function that returns void.
std::string seed_hex(std::string_view phrase, std::string_view passphrase = "") {
  auto seed = recovery::passphrase_from_mnemonic(phrase, passphrase);
  EXPECT_TRUE(seed) << (seed ? "" : seed.error().message());
  return seed ? *seed : std::string();
}

std::string error_of(std::string_view phrase) {
  auto seed = recovery::passphrase_from_mnemonic(phrase, "");
  return seed ? std::string("no error") : seed.error().message();
}

// Meant for valid phrases: it runs the whole chain from phrase over hex digits, seed and key to
// the address.
std::string address_of(std::string_view phrase) {
  auto seed = identity::hex_decode_seed(seed_hex(phrase));
  auto key = identity::signing_key_from_seed(seed->view());
  return identity::address(key->public_key());
}

TEST(Bip39WordList, IsTheSortedListOf2048DistinctWords) {
  // A word stands for its index of 11 bits, 2^11 = 2048, so a swapped or misspelt entry would
  // change the keys of existing phrases.
  EXPECT_EQ(recovery::kEnglishWords.front(), "abandon");
  EXPECT_EQ(recovery::kEnglishWords[1], "ability");
  EXPECT_EQ(recovery::kEnglishWords.back(), "zoo");
  EXPECT_TRUE(std::is_sorted(recovery::kEnglishWords.begin(), recovery::kEnglishWords.end()));
  // is_sorted lets equal neighbours pass, so the size of the set is what proves the words
  // distinct.
  EXPECT_EQ(std::set<std::string_view>(recovery::kEnglishWords.begin(), recovery::kEnglishWords.end()).size(),
            2048u);
}

// BIP39 reference vectors (trezor/python-mnemonic vectors.json): entropy, phrase, and the seed
// under the BIP39 passphrase "TREZOR".
struct Bip39Vector {
  std::string entropy;
  std::string phrase;
  std::string seed;
};

// Entropy of 16, 24 and 32 bytes gives 12, 18 and 24 words. A later test takes entry 4 as its
// 24-word phrase, so the order counts.
const Bip39Vector kBip39Vectors[] = {
    {"00000000000000000000000000000000", std::string(kAbandonAbout),
     "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf141630c7a3c4ab7c81b2f001698e7463b04"},
    {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f", "legal winner thank year wave sausage worth useful legal winner thank yellow",
     "2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa457fe1296106559a3c80937a1c1069be3a3a5bd381ee6260e8d9739fce1f607"},
    {"ffffffffffffffffffffffffffffffff", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
     "ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332572917f0f8e5a589620c6f15b11c61dee327651a14c34e18231052e48c069"},
    {"000000000000000000000000000000000000000000000000",
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
     "abandon abandon abandon abandon agent",
     "035895f2f481b1b0f01fcf8c289c794660b289981a78f8106447707fdd9666ca06da5a9a565181599b79f53b844d8a71dd9f439c52a3d7b3e8a79c906ac845fa"},
    {"0000000000000000000000000000000000000000000000000000000000000000",
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art",
     "bda85446c68413707090a52022edd26a1c9462295029f2e60cd7c4f2bbd3097170af7a4d73245cafa9c3cca8d561a7c3de6f5d4a10be8ed2a5e608d68f92fcc8"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote",
     "dd48c104698c30cfe2b6142103248622fb7bb0ff692eebb00089b32d22484e1613912f0a5b694407be899ffd31ed3992c456cdf60f5d4564b8ba3f05a69890ad"},
    {"9e885d952ad362caeb4efe34a8e91bd2", "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
     "274ddc525802f7c828d8ef7ddbcdc5304e87ac3535913611fbbfa986d0c9e5476c91689f9c8a54fd55bd38606aa6a8595ad213d4c9c9f9aca3fb217069a41028"},
    {"6610b25967cdcca9d59875f5cb50b0ea75433311869e930b",
     "gravity machine north sort system female filter attitude volume fold club stay feature office ecology "
     "stable narrow fog",
     "628c3827a8823298ee685db84f55caa34b5cc195a778e52d45f59bcf75aba68e4d7590e101dc414bc1bbd5737666fbbef35d1f1903953b66624f910feef245ac"},
    {"68a79eaca2324873eacc50cb9c6eca8cc68ea5d936f98787c60c7ebc74e6ce7c",
     "hamster diagram private dutch cause delay private meat slide toddler razor book happy fancy gospel tennis "
     "maple dilemma loan word shrug inflict delay length",
     "64c87cde7e12ecf6704ab95bb1408bef047c22db4cc7491c4271d170a1b213d20b385bc1588d9c7b38f1b39d415665b8a9030c9ec653d75e65f847d8fc1fc440"},
};

TEST(Bip39, MatchesTheReferenceVectors) {
  for (const auto& v : kBip39Vectors) {
    EXPECT_EQ(recovery::detail::mnemonic_from_entropy(from_hex(v.entropy)), v.phrase);
    auto seed = recovery::detail::bip39_seed(v.phrase, "TREZOR");
    ASSERT_TRUE(seed) << seed.error().message();
    EXPECT_EQ(to_hex(seed->view()), v.seed) << v.phrase;
  }
}

TEST(Bip39, NormalisesPhraseAndPassphraseToNfkd) {
  // The accented letter is one code point in the first text and a letter plus combining accent in
  // the second; both must give the same salt.
  const auto composed = recovery::detail::bip39_seed(kAbandonAbout, "caf\u00e9");
  const auto decomposed = recovery::detail::bip39_seed(kAbandonAbout, "cafe\u0301");
  ASSERT_TRUE(composed && decomposed);
  EXPECT_EQ(to_hex(composed->view()), to_hex(decomposed->view()));
  EXPECT_NE(to_hex(composed->view()), to_hex(recovery::detail::bip39_seed(kAbandonAbout, "cafe")->view()));

  // Full-width letters decompose to ASCII under NFKD, so the phrase is the same phrase.
  std::string fullwidth = "\uff41\uff42\uff41\uff4e\uff44\uff4f\uff4e";  // "abandon"
  // Swaps the first seven letters for their full-width forms. This parses only if the phrase is
  // normalised before its words are looked up.
  std::string phrase = fullwidth + std::string(kAbandonAbout.substr(7));
  EXPECT_EQ(seed_hex(phrase), seed_hex(kAbandonAbout));
}

// SLIP-0010, test vector 1 for ed25519: every step of the chain, key and chain code.
TEST(Slip10, MatchesTestVector1ForEd25519) {
  constexpr std::uint32_t H = recovery::detail::kHardened;
  struct Step {
    std::vector<std::uint32_t> path;
    std::string chain_code;
    std::string private_key;
  };
  const Step steps[] = {
      {{}, "90046a93de5380a72b5e45010748567d5ea02bbf6522f979e05c0d8d8ca9fffb",
       "2b4be7f19ee27bbf30c667b642d5f4aa69fd169872f8fc3059c08ebae2eb19e7"},
      {{0 | H}, "8b59aa11380b624e81507a27fedda59fea6d0b779a778918a2fd3590e16e9c69",
       "68e0fe46dfb67e368c75379acec591dad19df3cde26e63b93a8e704f1dade7a3"},
      {{0 | H, 1 | H}, "a320425f77d1b5c2505a6b1b27382b37368ee640e3557c315416801243552f14",
       "b1d0bad404bf35da785a64ca1ac54b2617211d2777696fbffaf208f746ae84f2"},
      {{0 | H, 1 | H, 2 | H}, "2e69929e00b5ab250f49c3fb1c12f252de4fed2c1db88387094a0f8c4c9ccd6c",
       "92a5b23c0b8a99e37d07df3fb9966917f5d06e02ddbd909c7e184371463e9fc9"},
      {{0 | H, 1 | H, 2 | H, 2 | H}, "8f6d87f93d750e0efccda017d662a1b31a266e4a6f5993b15f5c1f07f74dd5cc",
       "30d1dc7e5fc04c31219ab25a27ae00b50f6fd66622f6e9c913253d6511d1e662"},
      {{0 | H, 1 | H, 2 | H, 2 | H, 1000000000 | H},
       "68789923a0cac2cd5a29172a475fe9e0fb14cd6adb5ad98a3fa70333e7afa230",
       "8f94d394a8e8fd6b1bc2f3f49f5c47e385281d5c17e65324b0f62483e37e8793"},
  };
  const Bytes seed = from_hex("000102030405060708090a0b0c0d0e0f");
  for (const auto& step : steps) {
    auto node = recovery::detail::slip10_ed25519(seed, step.path);
    // The node holds the private key in its first 32 bytes and the chain code in the last 32, the
    // reverse of the order in the table.
    EXPECT_EQ(to_hex(ByteView(node.data(), 32)), step.private_key);
    EXPECT_EQ(to_hex(ByteView(node.data() + 32, 32)), step.chain_code);
  }
}

// The address a Solana wallet shows for this phrase on m/44'/501'/0'/0'.
TEST(Identity, SolanaAddressOfTheAbandonPhrase) {
  EXPECT_EQ(address_of(kAbandonAbout), "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk");
}

TEST(Recovery, HmacSha512MatchesRfc4231) {
  // RFC 4231 test cases 1 and 6 (a key longer than the block).
  EXPECT_EQ(to_hex(recovery::hmac_sha512(Bytes(20, 0x0b), to_bytes("Hi There")).view()),
            "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
            "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854");
  // SHA-512 works on blocks of 128 bytes. A key of 131 is hashed down first, while the 20-byte key
  // above is filled up with zeros.
  EXPECT_EQ(to_hex(recovery::hmac_sha512(Bytes(131, 0xaa),
                                         to_bytes("Test Using Larger Than Block-Size Key - Hash Key First"))
                       .view()),
            "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
            "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598");
}

TEST(Recovery, WhiteSpaceAroundAndBetweenWordsDoesNotMatter) {
  const std::string expected = seed_hex(kAbandonAbout);
  std::string doubled(kAbandonAbout);
  // After the insertion two blanks stand at positions at and at + 1. Going on from at + 2 skips
  // both, where at + 1 would find the second blank again and never end.
  for (std::size_t at = doubled.find(' '); at != std::string::npos; at = doubled.find(' ', at + 2)) {
    doubled.insert(at, " ");
  }
  std::string line_break(kAbandonAbout);
  line_break[line_break.find(' ')] = '\n';
  std::string tabbed(kAbandonAbout);
  tabbed[tabbed.rfind(' ')] = '\t';
  // Byte 7 is the first gap, right after "abandon". The last two variants put a Unicode space of
  // several bytes there, so splitting at ASCII blanks alone would see eleven words and refuse the
  // phrase.
  const std::string variants[] = {
      doubled,
      line_break,
      tabbed,
      "  " + std::string(kAbandonAbout) + " \n",
      std::string(kAbandonAbout).replace(7, 1, "\u00a0"),  // no-break space
      std::string(kAbandonAbout).replace(7, 1, "\u3000"),  // ideographic space
  };
  for (const auto& variant : variants) EXPECT_EQ(seed_hex(variant), expected) << variant;
}

TEST(Recovery, ReportsTheFirstFaultInCountWordChecksumOrder) {
  auto words = [](int count, std::string_view word = "abandon") {
    std::string phrase;
    for (int i = 0; i < count; ++i) phrase += (i ? " " : "") + std::string(word);
    return phrase;
  };
  struct Case {
    std::string phrase;
    std::string error;
  };
  // The count is checked first, then the words, then the checksum, and word numbers start at 0:
  // five words before "abandonn" make it word 5. Letter case counts, so "Abandon" is unknown.
  // Twelve times "abandon" fails because zero entropy has the checksum 3, which needs "about" at
  // the end, not index 0. The byte that is not valid UTF-8 must be reported as part of an unknown
  // word.
  const Case cases[] = {
      {"", "bip39: mnemonic has an invalid word count: 0. Word count must be 12, 15, 18, 21, or 24"},
      {" \t\n", "bip39: mnemonic has an invalid word count: 0. Word count must be 12, 15, 18, 21, or 24"},
      {words(11), "bip39: mnemonic has an invalid word count: 11. Word count must be 12, 15, 18, 21, or 24"},
      {words(13), "bip39: mnemonic has an invalid word count: 13. Word count must be 12, 15, 18, 21, or 24"},
      {words(27), "bip39: mnemonic has an invalid word count: 27. Word count must be 12, 15, 18, 21, or 24"},
      // A wrong count wins over an unknown word.
      {words(11, "notaword"), "bip39: mnemonic has an invalid word count: 11. Word count must be 12, 15, 18, 21, or 24"},
      {"Abandon" + std::string(kAbandonAbout.substr(7)), "bip39: mnemonic contains an unknown word (word 0)"},
      {std::string(kAbandonAbout.substr(0, kAbandonAbout.size() - 5)) + "ABOUT",
       "bip39: mnemonic contains an unknown word (word 11)"},
      {words(5) + " abandonn " + words(6), "bip39: mnemonic contains an unknown word (word 5)"},
      // The first unknown word is named, and an unknown word wins over a bad checksum.
      {words(3) + " xx " + words(3) + " yy " + words(4), "bip39: mnemonic contains an unknown word (word 3)"},
      {words(12), "bip39: the mnemonic has an invalid checksum"},
      {words(11) + " zoo", "bip39: the mnemonic has an invalid checksum"},
      {words(23) + " about", "bip39: the mnemonic has an invalid checksum"},
      {std::string("abandon\xff") + std::string(kAbandonAbout.substr(7)),
       "bip39: mnemonic contains an unknown word (word 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.phrase), c.error) << c.phrase;
}

TEST(Recovery, AcceptsEveryValidLength) {
  // A checksum bit is added for each 32 bits of entropy and a word takes 11: 16 bytes give (128 +
  // 4) / 11 = 12 words, 20 bytes (160 + 5) / 11 = 15, and 32 bytes 24.
  for (int bytes : {16, 20, 24, 28, 32}) {
    const std::string phrase = recovery::detail::mnemonic_from_entropy(Bytes(static_cast<std::size_t>(bytes), 0x5a));
    const std::string seed = seed_hex(phrase);
    EXPECT_EQ(seed.size(), 64u) << phrase;
    EXPECT_EQ(seed.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  // A 24-word phrase gives its own seed, not that of its first twelve words.
  EXPECT_NE(seed_hex(kBip39Vectors[4].phrase), seed_hex(kAbandonAbout));
}

TEST(Recovery, GeneratedPhrasesAreTwelveListWordsThatParse) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto phrase = recovery::generate_mnemonic();
    ASSERT_TRUE(phrase);
    std::istringstream words(*phrase);
    std::string word;
    int count = 0;
    while (words >> word) ++count;
    EXPECT_EQ(count, 12);
    // Reading words from a stream skips extra blanks, so doubled ones and those at the ends need
    // their own checks on the raw text.
    EXPECT_EQ(phrase->find("  "), std::string::npos);
    EXPECT_NE(phrase->front(), ' ');
    EXPECT_NE(phrase->back(), ' ');
    auto seed = recovery::passphrase_from_mnemonic(*phrase, "");
    ASSERT_TRUE(seed) << seed.error().message();
    EXPECT_TRUE(identity::hex_decode_seed(*seed));
    seen.insert(*phrase);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(Identity, HexDecodeSeedTakesExactly64HexDigits) {
  const std::string digits = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  auto seed = identity::hex_decode_seed(digits);
  ASSERT_TRUE(seed);
  EXPECT_EQ(to_hex(seed->view()), digits);
  std::string upper = digits;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  ASSERT_TRUE(identity::hex_decode_seed(upper));
  EXPECT_EQ(to_hex(identity::hex_decode_seed(upper)->view()), digits);

  // The last six keep the length of 64, so the digits themselves must be checked. A sign, a
  // leading blank and 0x are things a number parser such as strtoul would take. The zero byte is
  // given with its length, as a plain "\0" literal would make an empty string.
  const std::string bad[] = {
      "",
      digits.substr(0, 63),
      digits + "0",
      digits.substr(0, 62),
      digits + "00",
      "g" + digits.substr(1),
      digits.substr(0, 63) + "g",
      " " + digits.substr(1),
      "+1" + digits.substr(2),
      "0x" + digits.substr(2),
      std::string("\0", 1) + digits.substr(1),
  };
  for (const auto& text : bad) {
    auto result = identity::hex_decode_seed(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message(), "invalid seed length");
  }
}

TEST(Identity, SigningKeyNeeds32Bytes) {
  for (std::size_t size : {0, 31, 33, 64}) {
    auto key = identity::signing_key_from_seed(Bytes(size, 1));
    ASSERT_FALSE(key) << size;
    EXPECT_EQ(key.error().message(), "invalid seed length");
  }
}

// RFC 8032, section 7.1, TEST 1 (empty message) and TEST 2 (one byte).
TEST(Identity, SignsAndVerifiesRfc8032Vectors) {
  struct Vector {
    std::string secret, public_key, message, signature;
  };
  const Vector vectors[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  for (const auto& v : vectors) {
    auto key = identity::signing_key_from_seed(from_hex(v.secret));
    ASSERT_TRUE(key);
    EXPECT_EQ(to_hex(key->public_key()), v.public_key);
    const Bytes message = from_hex(v.message);
    const auto signature = identity::sign(*key, message);
    // Ed25519 takes its nonce from key and message, not from a random source, so the signature can
    // be compared byte for byte.
    EXPECT_EQ(to_hex(signature), v.signature);
    EXPECT_TRUE(identity::verify(from_hex(v.public_key), message, from_hex(v.signature)));
  }
}

TEST(Identity, VerifyRefusesEveryFaultWithFalse) {
  auto key = identity::signing_key_from_seed(Bytes(32, 7));
  ASSERT_TRUE(key);
  const Bytes message = to_bytes("note title\n\nnote body");
  const auto signature = identity::sign(*key, message);
  const Bytes public_key(key->public_key().begin(), key->public_key().end());
  const Bytes good_signature(signature.begin(), signature.end());
  // Without this check the refusals below would prove nothing, as a verify that returns false for
  // all input would pass them.
  ASSERT_TRUE(identity::verify(public_key, message, good_signature));

  Bytes changed_message = message;
  changed_message.back() ^= 1;
  Bytes changed_signature = good_signature;
  // A signature is R in bytes 0 to 31 and S in bytes 32 to 63, so byte 40 damages S, and byte 0
  // below damages R.
  changed_signature[40] ^= 1;
  Bytes changed_r = good_signature;
  changed_r[0] ^= 1;
  Bytes not_a_point(32, 0);
  not_a_point[0] = 2;  // y = 2 has no x on the curve
  // S + L is the same scalar written non-canonically; ordinary verification still refuses it.
  Bytes s_plus_l = good_signature;
  {
    // L, the order of the base point's group, with its lowest byte first like S.
    static const std::uint8_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                        0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                        0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    // Adds byte by byte from the low end. A step is at most 255 + 255 + 1 = 511, so the carry is 0
    // or 1, and since S is below L, which is just over 2^252, the sum fits 32 bytes and nothing is
    // carried out of the last one.
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
      carry += static_cast<unsigned>(s_plus_l[32 + i]) + kL[i];
      s_plus_l[32 + i] = static_cast<std::uint8_t>(carry);
      carry >>= 8;
    }
  }
  struct Case {
    const char* what;
    Bytes public_key, message, signature;
  };
  // Each case but the last differs from the good triple in one part, so a refusal can be laid to
  // that part. Keys and signatures one byte short or long check that a wrong length is refused by
  // itself.
  const Case cases[] = {
      {"31-byte key", Bytes(public_key.begin(), public_key.end() - 1), message, good_signature},
      {"33-byte key", [&] { Bytes k = public_key; k.push_back(0); return k; }(), message, good_signature},
      {"63-byte signature", public_key, message, Bytes(good_signature.begin(), good_signature.end() - 1)},
      {"65-byte signature", public_key, message, [&] { Bytes s = good_signature; s.push_back(0); return s; }()},
      {"changed message", public_key, changed_message, good_signature},
      {"changed signature byte", public_key, message, changed_signature},
      {"changed R", public_key, message, changed_r},
      {"key not on the curve", not_a_point, message, good_signature},
      {"non-canonical S", public_key, message, s_plus_l},
      {"empty everything", {}, {}, {}},
  };
  for (const auto& c : cases) EXPECT_FALSE(identity::verify(c.public_key, c.message, c.signature)) << c.what;
}

// The identity point is a small-order (weak) key. Strict verification refuses it; the ordinary
// check accepts the signature R = identity, S = 0 for any message.
TEST(Identity, VerifyIsTheOrdinaryNotTheStrictCheck) {
  // The point (0, 1) is stored as its y, lowest byte first: a 1 and 31 zeros.
  Bytes identity_point(32, 0);
  identity_point[0] = 1;
  // R is the same point and S stays 0. The check S * B = R + h * A then reads 0 = 0 + h * 0, which
  // holds for any hash h and so for any message.
  Bytes signature(64, 0);
  signature[0] = 1;
  const Bytes message = to_bytes("anything");
  EXPECT_TRUE(identity::verify(identity_point, message, signature));
  // If verify were switched to this call, the expectation above would fail, and signatures
  // accepted until now could be refused.
  EXPECT_NE(crypto_sign_verify_detached(signature.data(), message.data(), message.size(), identity_point.data()),
            0)
      << "libsodium's strict check is expected to refuse this";
}

TEST(Identity, NoteHashSeparatesTitleAndBodyWithTwoLineFeeds) {
  // Hashes the joined text with libsodium itself, so note_hash is compared with a plain SHA-256 of
  // title, two line feeds and body.
  auto sha256 = [](std::string_view text) {
    std::array<std::uint8_t, 32> out{};
    crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return to_hex(out);
  };
  struct Case {
    std::string first, second;
  };
  const Case cases[] = {{"", ""}, {"Title", ""}, {"", "Body"}, {"Title", "Body\n"}, {"T\n", "\nB"}};
  for (const auto& c : cases) {
    EXPECT_EQ(to_hex(identity::note_hash(c.first, c.second)), sha256(c.first + "\n\n" + c.second));
  }
  // A fixed value, so a change made alike to note_hash and to the sum above is still noticed; with
  // both parts empty the input is the two line feeds.
  EXPECT_EQ(to_hex(identity::note_hash("", "")),
            "75a11da44c802486bc6f65640aa48a730f0f684c5c07a42ba3cd1735eb3fb070");
  // Moving the boundary changes the hash only through the separator's place.
  EXPECT_NE(identity::note_hash("ab", "c"), identity::note_hash("a", "bc"));
}

}  // namespace
}  // namespace quorvel
