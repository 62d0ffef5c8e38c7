// Text inserted as UTF-8 is kept as UTF-8 until its units are needed. Whatever happens to it next
// (a split at any unit, half a surrogate pair deleted, a merge, an encoding from the middle), the
// document must read and encode exactly as if the same text had been inserted as UTF-16.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crdt/columns.hpp"
#include "crdt/document.hpp"
#include "crdt/update.hpp"
#include "crdt/utf.hpp"
#include "crdt/utf8_length.hpp"

namespace quorvel::crdt {
namespace {

// ASCII, two- and three-byte characters, and surrogate pairs side by side and between others.
const std::string kText =
    "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"
    "b\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
    "c\xD0\x96\xF0\x9F\x8E\x89";

void insert_as(bool utf8, Document& document, std::uint64_t index, const std::string& text) {
  if (utf8) {
    document.insert_utf8("body", index, text, *utf16_length_strict(text));
  } else {
    document.insert("body", index, utf8_to_utf16(text));
  }
}

struct Outcome {
  Bytes state;
  std::u16string text;
  std::string text_utf8;
};

// `then` runs on a document that holds kText from client 1, inserted one way or the other.
Outcome run(bool utf8, const std::function<Bytes(Document&)>& then) {
  Document document(1);
  insert_as(utf8, document, 0, kText);
  Bytes encoded = then(document);
  return {std::move(encoded), document.text("body"), document.text_utf8("body")};
}

void expect_same(const std::function<Bytes(Document&)>& then) {
  const Outcome utf8 = run(true, then);
  const Outcome units = run(false, then);
  EXPECT_EQ(utf8.state, units.state);
  EXPECT_EQ(utf8.text, units.text);
  EXPECT_EQ(utf8.text_utf8, units.text_utf8);
}

TEST(CrdtUtf8Item, EveryUnitOffsetReadsAndEncodesAsUtf16) {
  const std::uint64_t length = utf8_to_utf16(kText).size();
  for (std::uint64_t at = 0; at <= length; ++at) {
    SCOPED_TRACE(testing::Message() << "at unit " << at);
    // Clients above and below 1: their text is encoded before and after the UTF-8 text.
    for (const std::uint64_t client : {0u, 2u}) {
      expect_same([&](Document& d) {
        d.set_client_id(client);
        d.insert("body", at, u"X");
        return d.encode_state_as_update();
      });
    }
    expect_same([&](Document& d) {
      d.set_client_id(2);
      d.remove("body", at, 1);
      return d.encode_state_as_update();
    });
    // What a peer that has the first `at` units is sent.
    expect_same([&](Document& d) { return d.encode_state_as_update({{1, at}}); });
  }
}

TEST(CrdtUtf8Item, MergesWithNeighboursOfEitherKind) {
  for (const bool second_utf8 : {true, false}) {
    SCOPED_TRACE(second_utf8 ? "UTF-8 after UTF-8" : "UTF-16 after UTF-8");
    expect_same([&](Document& d) {
      insert_as(second_utf8, d, d.length("body"), kText);
      d.remove("body", 0, 1);
      return d.encode_state_as_update();
    });
  }
}

// A high surrogate that ends one client's text cannot pair with UTF-8 text that follows it.
TEST(CrdtUtf8Item, LoneHighSurrogateBeforeUtf8TextStaysLone) {
  expect_same([](Document& d) {
    d.set_client_id(2);
    d.insert("body", 0, u"\xD83D");
    d.set_client_id(3);
    d.insert("body", 1, u"x");
    d.remove("body", 1, 1);
    return d.encode_state_as_update();
  });
  Document document(2);
  document.insert("body", 0, u"\xD83D");
  document.set_client_id(1);
  insert_as(true, document, 1, kText);
  EXPECT_EQ(document.text_utf8("body"), "\xEF\xBF\xBD" + kText);
}

// A peer that knows the first `at` units of a text and receives it whole keeps only the rest of
// the struct; the text came as UTF-8 and is cut at that unit, a pair cut in two at both halves.
TEST(CrdtUtf8Item, ReceivedTextOverlappingWhatIsKnownIsCutAtTheUnit) {
  const std::u16string units = utf8_to_utf16(kText);
  for (std::size_t at = 1; at < units.size(); ++at) {
    SCOPED_TRACE(testing::Message() << "known units: " << at);
    Document writer(1);
    writer.insert("body", 0, units.substr(0, at));
    Document reader(2);
    auto known = decode_update(writer.encode_state_as_update());
    ASSERT_TRUE(known && reader.apply(std::move(*known)));
    writer.insert("body", at, units.substr(at));
    auto whole = decode_update(writer.encode_state_as_update());
    ASSERT_TRUE(whole.has_value());
    ASSERT_FALSE(whole->structs[whole->clients[0].begin].utf8.empty());
    ASSERT_TRUE(reader.apply(std::move(*whole)));
    std::u16string expected = units;
    if (is_high_surrogate(units[at - 1])) expected[at - 1] = expected[at] = kReplacementCharacter;
    EXPECT_EQ(reader.text("body"), expected);
  }
}

// A string column is read as UTF-8 until a string ends inside a surrogate pair (two strings whose
// halves were joined into one code point); from there it is read as units. Either way every
// string comes back as written, whether read as a name or as text content.
TEST(CrdtUtf8Item, StringColumnsCutInsidePairsReadBackWhole) {
  const std::vector<std::vector<std::u16string>> columns = {
      {u"a\xD83D",
       u"\xDE00"
       u"b",
       u"c"},
      {u"body", u"x\xD83D", u"\xDE00"},
      {u"\xD83D", u"\xDE00", u"\xD83D", u"\xDE00\xE9"},
      {u"body", u"\xE9\x4E2D", u"\U0001F600", u"z"},
  };
  for (const auto& strings : columns) {
    for (const bool as_text : {false, true}) {
      StringEncoder encoder;
      for (const std::u16string& text : strings) encoder.write(text);
      Bytes column;
      encoder.finish_into(column);
      Reader reader(column);
      StringDecoder decoder(reader.var_bytes());
      for (const std::u16string& expected : strings) {
        std::u16string got;
        if (as_text) {
          std::string utf8;
          std::u16string units;
          EXPECT_EQ(decoder.read_text(utf8, units), expected.size());
          got = utf8.empty() ? units : utf8_to_utf16(utf8);
        } else {
          got = decoder.read();
        }
        EXPECT_EQ(got, expected) << (as_text ? "as text" : "as a name");
      }
      EXPECT_TRUE(decoder.finished());
      EXPECT_EQ(decoder.error(), nullptr);
    }
  }
}

}  // namespace
}  // namespace quorvel::crdt
