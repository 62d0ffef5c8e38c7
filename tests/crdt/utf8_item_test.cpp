// Text inserted as UTF-8 is kept as UTF-8 until its units are needed. Whatever happens to it next
// (a split at any unit, half a surrogate pair deleted, a merge, an encoding from the middle), the
// document must read and encode exactly as if the same text had been inserted as UTF-16.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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
    expect_same([&](Document& d) {
      d.set_client_id(2);
      d.insert("body", at, u"X");
      return d.encode_state_as_update();
    });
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

}  // namespace
}  // namespace quorvel::crdt
