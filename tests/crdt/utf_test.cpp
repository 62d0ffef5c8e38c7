// Text conversion where runs of one script are converted a block at a time: every character that
// cuts a run, at every offset around a block's end, must come out as if converted one by one.
#include "crdt/utf.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace quorvel::crdt
