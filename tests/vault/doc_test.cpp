/*
 * Checks that a note body survives as a CRDT document, and that broken input gives an error
 * instead of a wrong text. A body becomes a state with new_doc_with_body, and replace_body turns a
 * state into a new state and a delta. The text is then reached in two ways that must agree:
 * read_body on the newest state, and replay_updates on the first update followed by the deltas in
 * order. Bytes that cannot be read fail as decode errors, and readable changes whose predecessors
 * are absent fail as apply errors.
 */
#include "vault/doc.hpp"

#include <gtest/gtest.h>

#include "crdt/update.hpp"
#include "support/hex.hpp"

namespace quorvel::vault::doc {
namespace {

using test::from_hex;

// A failure is recorded without ending the test. The placeholder keeps the empty result from being
// dereferenced and makes the caller's comparison fail as well.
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

TEST(Doc, AbcRoundTripsAndItsFirstUpdateIsItsState) {
  NewDoc made = new_doc_with_body("abc");
  EXPECT_EQ(made.text, "abc");
  EXPECT_EQ(made.first_update, made.state);
  EXPECT_EQ(read(made.state), "abc");
}

TEST(Doc, ReplaceAbcByAbdAndReplayBothVersions) {
  NewDoc made = new_doc_with_body("abc");
  auto replaced = replace_body(made.state, "abd");
  ASSERT_TRUE(replaced.has_value()) << replaced.error().message();
  EXPECT_EQ(replaced->text, "abd");
  EXPECT_EQ(read(replaced->new_state), "abd");
  EXPECT_EQ(replay({made.first_update, replaced->delta}), "abd");
  // The first update on its own still gives the old version, so a replacement leaves earlier
  // revisions within reach.
  EXPECT_EQ(replay({made.first_update}), "abc");
}

TEST(Doc, ReplacingWithTheSameTextStillRecordsADeleteAndAnInsert) {
  NewDoc made = new_doc_with_body("same");
  auto replaced = replace_body(made.state, "same");
  ASSERT_TRUE(replaced.has_value());
  // The text is equal but the state is not: a save is a change in the history even when the body
  // stays the same.
  EXPECT_NE(replaced->new_state, made.state);
  auto delta = crdt::decode_update(replaced->delta);
  ASSERT_TRUE(delta.has_value());
  ASSERT_EQ(delta->clients.size(), 1u);
  // The insert carries the whole text, and the single delete range covers the 4 UTF-16 units of
  // the old "same". No common part is kept back, which would leave the delta empty here.
  EXPECT_EQ(delta->clients[0].refs[0].text, u"same");
  ASSERT_EQ(delta->deletes.size(), 1u);
  EXPECT_EQ(delta->deletes[0].ranges[0].length, 4u);
  EXPECT_EQ(replay({made.first_update, replaced->delta}), "same");
}

TEST(Doc, EmptyBodyAndEmptyList) {
  NewDoc made = new_doc_with_body("");
  EXPECT_EQ(made.text, "");
  // The exact bytes are pinned, so a change in how an empty document is encoded shows up here even
  // if it still reads back as "".
  EXPECT_EQ(test::to_hex(made.state), "00000000000001000000000000");
  EXPECT_EQ(read(made.state), "");
  // No updates at all give an empty text. That differs from one update of zero bytes, which is a
  // decode error.
  EXPECT_EQ(replay({}), "");
  auto replaced = replace_body(made.state, "");
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->text, "");
}

TEST(Doc, BodiesComeBackUnchanged) {
  // These bodies break code that miscounts units or cleans up text: an emoji such as U+1F600 is 4
  // bytes in UTF-8 but 2 units in UTF-16. The NUL body needs its length of 10 spelled out, or the
  // string would end after "nul".
  const std::string bodies[] = {
      "emoji \xF0\x9F\x98\x80 and \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // ZWJ sequence
      "\xEF\xBB\xBF" "leading byte-order mark",
      std::string("nul\0inside", 10),
      "crlf\r\nlines\r\n",
      "\xE4\xB8\xAD\xE6\x96\x87",
  };
  for (const std::string& body : bodies) {
    NewDoc made = new_doc_with_body(body);
    EXPECT_EQ(made.text, body);
    EXPECT_EQ(read(made.state), body);
    // Doubling the body also puts the special characters in the middle, such as a byte-order mark
    // that no longer leads the text.
    auto replaced = replace_body(made.state, body + body);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->text, body + body);
    EXPECT_EQ(read(replaced->new_state), body + body);
  }
}

TEST(Doc, InvalidUtf8BecomesReplacementCharacters) {
  // One invalid byte becomes the three bytes of U+FFFD. The literal is split because b is a hex
  // digit and would otherwise be read as part of the \xFF escape.
  EXPECT_EQ(new_doc_with_body("a\xFF" "b").text, "a\xEF\xBF\xBD" "b");
}

TEST(Doc, BytesThatAreNotAVersion2UpdateAreDecodeErrors) {
  const Bytes inputs[] = {
      {},
      to_bytes("plain text"),
      from_hex("010101000401" "04626f6479" "03616263" "00"),  // version 1 of "abc"
  };
  for (const Bytes& input : inputs) {
    auto text = read_body(input);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind, DocError::Kind::Decode);
    // Position 0 is the only place rfind may look, so this tests that the message starts with the
    // prefix.
    EXPECT_EQ(text.error().message().rfind("decode: ", 0), 0u) << text.error().message();
    auto replaced = replace_body(input, "x");
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().kind, DocError::Kind::Decode);
  }
}

TEST(Doc, ReplayStopsAtTheFirstBadUpdate) {
  NewDoc made = new_doc_with_body("abc");
  // The valid first update must not come back as a partial text: one unreadable entry fails the
  // whole replay.
  auto text = replay_updates(std::vector<Bytes>{made.first_update, to_bytes("garbage"), {}});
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
  // The first list lacks both earlier changes, the second only the middle one.
  const std::vector<std::vector<Bytes>> gaps = {
      {third->delta},
      {made.first_update, third->delta},
  };
  for (const auto& updates : gaps) {
    auto text = replay_updates(updates);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(), "apply: missing dependencies");
  }
  // A lone delta is well-formed, so it passes decoding and fails only when it is applied. That is
  // why the error differs from the one for garbage.
  auto read_delta = read_body(third->delta);
  ASSERT_FALSE(read_delta.has_value());
  EXPECT_EQ(read_delta.error().message(), "apply: missing dependencies");
  EXPECT_FALSE(replace_body(third->delta, "x").has_value());
  EXPECT_EQ(replay({made.first_update, second->delta, third->delta}), "abcde");
}

TEST(Doc, EachSaveUsesANewClientId) {
  NewDoc made = new_doc_with_body("abc");
  auto first = crdt::decode_update(made.state);
  auto replaced = replace_body(made.state, "abd");
  ASSERT_TRUE(replaced.has_value());
  auto delta = crdt::decode_update(replaced->delta);
  ASSERT_TRUE(first && delta);
  // CRDT items are identified by client and clock. Two saves made from the same state under one
  // client id could give different text the same identity, and merging them would go wrong.
  EXPECT_NE(delta->clients[0].client, first->clients[0].client);
  EXPECT_LE(delta->clients[0].client, 0xFFFFFFFFu);
}

TEST(Doc, ErrorMessagesCarryTheirPrefix) {
  EXPECT_EQ((DocError{DocError::Kind::Decode, "x"}).message(), "decode: x");
  EXPECT_EQ((DocError{DocError::Kind::Apply, "y"}).message(), "apply: y");
}

}  // namespace
}  // namespace quorvel::vault::doc
