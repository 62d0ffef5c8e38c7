// Text conversion where runs of one script are converted a block at a time: every character that
// cuts a run, at every offset around a block's end, must come out as if converted one by one.
#include "crdt/utf.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "crdt/utf8_length.hpp"

namespace quorvel::crdt {
namespace {

struct Letter {
  std::string utf8;
  std::u16string units;
};

// Two-byte, three-byte and ASCII letters whose runs fill blocks.
const Letter kRunLetters[] = {
    {"\xD0\x96", u"Ж"}, {"\xE4\xB8\xAD", u"中"}, {"\xC3\xA9", u"é"}, {"a", u"a"}};

// Characters that cut a run: other lengths, a surrogate pair, the edges of each length's range.
const Letter kCuts[] = {{"\xF0\x9F\x98\x80", u"\U0001F600"},
                        {"x", u"x"},
                        {"\xC2\x80", u"\u0080"},
                        {"\xDF\xBF", u"\u07FF"},
                        {"\xE0\xA0\x80", u"\u0800"},
                        {"\xED\x9F\xBF", u"\uD7FF"},
                        {"\xEE\x80\x80", u"\uE000"},
                        {"\xEF\xBF\xBF", u"\uFFFF"},
                        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                        {"\xE5\xAD\x97", u"字"}};

// Overlong forms, surrogates, values above U+10FFFF, bytes that never start a sequence, and
// sequences cut short by the next letter.
const std::string kIllFormed[] = {"\xFF",
                                  "\xC0\xAF",
                                  "\xC1\xBF",
                                  "\xE0\x80\xAF",
                                  "\xED\xA0\x80",
                                  "\xED\xBF\xBF",
                                  "\xF0\x8F\x80\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xE4\xB8",
                                  "\xF0\x9F\x98",
                                  "\x80",
                                  "\xC3",
                                  "\xF5\x80\x80\x80"};

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::u16string repeat(const std::u16string& text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(CrdtUtf, RunsCutAtEveryOffsetConvertBothWays) {
  for (const Letter& letter : kRunLetters) {
    for (const Letter& cut : kCuts) {
      for (int at = 0; at <= 40; ++at) {
        const std::string utf8 = repeat(letter.utf8, at) + cut.utf8 + repeat(letter.utf8, 50 - at);
        const std::u16string units =
            repeat(letter.units, at) + cut.units + repeat(letter.units, 50 - at);
        SCOPED_TRACE(testing::Message()
                     << "letter " << letter.utf8 << ", cut " << cut.utf8 << " at " << at);
        const auto strict = utf8_to_utf16_strict(utf8);
        ASSERT_TRUE(strict.has_value());
        EXPECT_EQ(*strict, units);
        EXPECT_EQ(utf8_to_utf16(utf8), units);
        EXPECT_EQ(utf16_to_utf8(units), utf8);
        EXPECT_EQ(utf16_length_strict(utf8), units.size());
      }
    }
  }
}

TEST(CrdtUtf, IllFormedSequencesInRunsAreRefusedOrReplaced) {
  for (const Letter& letter : kRunLetters) {
    for (const std::string& bad : kIllFormed) {
      for (int at = 0; at <= 40; ++at) {
        const std::string utf8 = repeat(letter.utf8, at) + bad + repeat(letter.utf8, 50 - at);
        SCOPED_TRACE(testing::Message() << "letter " << letter.utf8 << ", ill-formed part of "
                                        << bad.size() << " bytes at " << at);
        EXPECT_FALSE(utf8_to_utf16_strict(utf8).has_value());
        EXPECT_FALSE(utf16_length_strict(utf8).has_value());
        // Replaced, never dropped: the letters on both sides come through whole.
        const std::u16string lenient = utf8_to_utf16(utf8);
        EXPECT_EQ(lenient.substr(0, letter.units.size() * at), repeat(letter.units, at));
        EXPECT_TRUE(lenient.ends_with(repeat(letter.units, 50 - at)));
        EXPECT_NE(lenient.find(kReplacementCharacter), std::u16string::npos);
      }
    }
  }
}

TEST(CrdtUtf, LoneSurrogatesInRunsBecomeReplacementCharacters) {
  for (const Letter& letter : kRunLetters) {
    for (const char16_t lone : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF'}) {
      for (int at = 0; at <= 40; ++at) {
        std::u16string units = repeat(letter.units, at) + lone + repeat(letter.units, 50 - at);
        SCOPED_TRACE(testing::Message()
                     << "letter " << letter.utf8 << ", lone surrogate at " << at);
        EXPECT_EQ(utf16_to_utf8(units),
                  repeat(letter.utf8, at) + "\xEF\xBF\xBD" + repeat(letter.utf8, 50 - at));
      }
    }
  }
}

// The block check against converting, for every sequence of up to four bytes from the edges of
// each form's ranges, at and across a block's end, at the end of the text and before more text.
TEST(CrdtUtf, Utf16LengthAgreesWithConvertingEveryShortSequence) {
  const std::uint8_t edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  const std::size_t n = std::size(edges);
  for (std::size_t length = 1; length <= 4; ++length) {
    std::size_t combinations = 1;
    for (std::size_t k = 0; k < length; ++k) combinations *= n;
    for (std::size_t pick = 0; pick < combinations; ++pick) {
      std::string sequence;
      for (std::size_t k = 0, rest = pick; k < length; ++k, rest /= n) {
        sequence.push_back(static_cast<char>(edges[rest % n]));
      }
      for (const std::size_t before : {0, 13, 14, 15, 16, 29}) {
        for (const char* after : {"", "Ã©"}) {
          const std::string text = std::string(before, 'a') + sequence + after;
          const auto units = utf8_to_utf16_strict(text);
          const auto length16 = utf16_length_strict(text);
          if (length16.has_value() == units.has_value() && (!units || *length16 == units->size())) continue;
          ADD_FAILURE() << "bytes of the sequence: " << testing::PrintToString(sequence) << " after " << before
                        << " ASCII bytes; converting gives "
                        << (units ? std::to_string(units->size()) + " units" : "an error");
          return;
        }
      }
    }
  }
}

// Long enough that the per-block counts are gathered several times over.
TEST(CrdtUtf, Utf16LengthOfLongTexts) {
  for (const Letter& letter : kRunLetters) {
    for (const Letter& cut : kCuts) {
      const std::string utf8 = repeat(letter.utf8 + cut.utf8, 3000);
      EXPECT_EQ(utf16_length_strict(utf8), (letter.units.size() + cut.units.size()) * 3000)
          << letter.utf8 << cut.utf8;
    }
  }
  EXPECT_EQ(utf16_length_strict(""), 0u);
}

}  // namespace
}  // namespace quorvel::crdt
