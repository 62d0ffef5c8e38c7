/*
 * Exercises the encoding of note bodies as CRDT documents: text goes in, is replaced, and is read
 * back both from the full state and by replaying the updates in order. A replacement yields a
 * complete new state and a delta holding only the change, and both routes must end in the same
 * text. Some tests decode the raw updates to look at inserts, deletes and client ids; others feed
 * in malformed or incomplete histories and expect an error in place of partial text.
 */
#include "notes/doc.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "crdt/update.hpp"
#include "crdt/utf.hpp"
#include "support/hex.hpp"

namespace quorvel::notes::doc {
namespace {

using test::from_hex;

// A failure is recorded but does not stop the test; the marker text then makes the caller's
// comparison fail too, without touching an empty result.
std::string read(const Bytes& state) {
  auto text = read_body(state);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
  return text ? *text : "<error>";
}

std::string replay(const std::vector<Bytes>& updates) {
  auto text = replay_updates(updates);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
  return text ? *text : "<error>";
}

// A note made from `body`, then (unless `replacement` is null) saved once with `replacement`.
struct SaveCase {
  const char* name;
  std::string body;
  // An empty string is a real save that clears the body; only a null skips the second save.
  std::optional<std::string> replacement;
};

// Characters outside the basic plane take four bytes in UTF-8 but two units in UTF-16, so this
// text is 23 bytes long and 17 units.
const std::string kEmoji = "emoji \xF0\x9F\x98\x80 and \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
// Three emoji held together by two joiners: 18 bytes, 8 UTF-16 units, and usually drawn as one
// picture.
const std::string kZwj = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

// The strings with NUL pass their length, since building from a bare literal would stop at the
// first NUL. The byte-order mark is a literal of its own because the 'b' after it would be read as
// part of the hex escape.
const SaveCase kSaves[] = {
    {"abc round trip", "abc", std::nullopt},
    {"abc replaced by abd", "abc", "abd"},
    {"same text replaced", "same", "same"},
    {"empty body", "", std::nullopt},
    {"empty body replaced by empty", "", ""},
    {"emoji", kEmoji, kEmoji + "!"},
    {"ZWJ sequence", kZwj, kZwj},
    {"leading byte-order mark", "\xEF\xBB\xBF" "bom", "\xEF\xBB\xBF" "bom2"},
    {"NUL inside", std::string("nul\0in", 6), std::string("nul\0\0", 5)},
    {"CRLF", "crlf\r\nlines\r\n", "crlf\r\n"},
    {"CJK", "\xE4\xB8\xAD\xE6\x96\x87", ""},
};

TEST(Doc, SavesReadAndReplayBack) {
  for (const SaveCase& c : kSaves) {
    SCOPED_TRACE(c.name);
    NewDoc made = new_doc_with_body(c.body);
    EXPECT_EQ(made.text, c.body);
    EXPECT_EQ(read(made.state), c.body);
    // A full state is itself an update, so it can start a replay or be one on its own.
    EXPECT_EQ(replay({made.state}), c.body);
    if (!c.replacement) continue;
    auto replaced = replace_body(made.state, *c.replacement);
    ASSERT_TRUE(replaced.has_value()) << replaced.error().message();
    EXPECT_EQ(replaced->text, *c.replacement);
    EXPECT_EQ(read(replaced->new_state), *c.replacement);
    EXPECT_EQ(replay({made.state, replaced->delta}), *c.replacement);
    // Replacing the body leaves the earlier state usable; it still reads as the old text.
    EXPECT_EQ(replay({made.state}), c.body);
    // No diffing: the delta deletes every old character and inserts the whole new text, even
    // when the two are equal.
    auto delta = crdt::decode_update(replaced->delta);
    ASSERT_TRUE(delta.has_value());
    if (c.body.empty() && c.replacement->empty()) {
      EXPECT_EQ(replaced->new_state, made.state);  // nothing to delete, nothing to insert
    } else {
      EXPECT_NE(replaced->new_state, made.state);
    }
    if (!c.replacement->empty()) {
      ASSERT_EQ(delta->clients.size(), 1u);
      // The structs of all clients lie in one array, and begin is the index where this client's
      // run starts.
      const crdt::StructRef& inserted = delta->structs[delta->clients[0].begin];
      // The decoded text may be in either encoding, so the UTF-8 form is used when filled and the
      // UTF-16 form is converted otherwise.
      EXPECT_EQ(inserted.utf8.empty() ? crdt::utf16_to_utf8(inserted.text) : inserted.utf8,
                *c.replacement);
    }
    if (!c.body.empty()) {
      ASSERT_EQ(delta->deletes.size(), 1u);
      // Deletions are measured in UTF-16 units: the emoji body counts 17 here, not its 23 bytes.
      EXPECT_EQ(delta->deletes[0].length, crdt::utf8_to_utf16(c.body).size());
    }
  }
}

TEST(Doc, InvalidUtf8BecomesReplacementCharacters) {
  // 0xFF cannot occur in UTF-8, so it turns into U+FFFD (EF BF BD) while its neighbours stay.
  EXPECT_EQ(new_doc_with_body("a\xFF" "b").text, "a\xEF\xBF\xBD" "b");
}

TEST(Doc, BytesThatAreNotAVersion2UpdateAreDecodeErrors) {
  // No bytes at all is an error as well: an empty note still has an encoded state, and empty input
  // does not stand for one.
  const Bytes inputs[] = {
      {},
      to_bytes("plain text"),
      from_hex("010101000401" "04626f6479" "03616263" "00"),  // version 1 of "abc"
  };
  for (const Bytes& input : inputs) {
    auto text = read_body(input);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind, DocError::Kind::Decode);
    // A search backwards from position 0 can match only at the start, so this tests the prefix
    // alone.
    EXPECT_EQ(text.error().message().rfind("decode: ", 0), 0u) << text.error().message();
    auto replaced = replace_body(input, "x");
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().kind, DocError::Kind::Decode);
  }
}

TEST(Doc, ReplayStopsAtTheFirstBadUpdate) {
  NewDoc made = new_doc_with_body("abc");
  // The valid first update does not yield a partial "abc"; one bad entry fails the whole replay.
  auto text = replay_updates(std::vector<Bytes>{made.state, to_bytes("garbage"), {}});
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().message().rfind("decode: ", 0), 0u);
}

// A delta without the changes it builds on would read as a shorter text: it is an error instead.
TEST(Doc, MissingDependenciesAreApplyErrors) {
  NewDoc made = new_doc_with_body("abc");
  auto second = replace_body(made.state, "abcd");
  ASSERT_TRUE(second.has_value());
  auto third = replace_body(second->new_state, "abcde");
  ASSERT_TRUE(third.has_value());
  // The first list lacks the base and the second save, the other only the save in between. Both
  // must fail, since the third change builds on text the second inserted.
  const std::vector<std::vector<Bytes>> gaps = {
      {third->delta},
      {made.state, third->delta},
  };
  for (const auto& updates : gaps) {
    auto text = replay_updates(updates);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(), "apply: missing dependencies");
  }
  auto read_delta = read_body(third->delta);
  ASSERT_FALSE(read_delta.has_value());
  EXPECT_EQ(read_delta.error().message(), "apply: missing dependencies");
  // A bare delta cannot serve as the base of a new save either.
  EXPECT_FALSE(replace_body(third->delta, "x").has_value());
  EXPECT_EQ(replay({made.state, second->delta, third->delta}), "abcde");
}

TEST(Doc, EachSaveUsesANewClientId) {
  NewDoc made = new_doc_with_body("abc");
  auto first = crdt::decode_update(made.state);
  auto replaced = replace_body(made.state, "abd");
  ASSERT_TRUE(replaced.has_value());
  auto delta = crdt::decode_update(replaced->delta);
  ASSERT_TRUE(first && delta);
  // An insert is identified by its client id and a clock, so two saves made from the same state
  // must not share an id, or different text could pass for the same change.
  EXPECT_NE(delta->clients[0].client, first->clients[0].client);
  EXPECT_LE(delta->clients[0].client, 0xFFFFFFFFu);
}

TEST(Doc, ErrorMessagesCarryTheirPrefix) {
  EXPECT_EQ((DocError{DocError::Kind::Decode, "x"}).message(), "decode: x");
  EXPECT_EQ((DocError{DocError::Kind::Apply, "y"}).message(), "apply: y");
}

}  // namespace
}  // namespace quorvel::notes::doc
