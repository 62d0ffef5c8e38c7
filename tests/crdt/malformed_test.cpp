// Input that is not a well-formed update fails with a decode or apply error, never a crash or hang.
#include <gtest/gtest.h>

#include <random>

#include "crdt/document.hpp"
#include "crdt/lib0.hpp"
#include "crdt/update.hpp"
#include "support/hex.hpp"

namespace quorvel::crdt {
namespace {

using test::from_hex;

// A state with several clients, deletions, a split surrogate pair and both origins in use.
Bytes multi_client_state() {
  Document a(7);
  // The emoji takes units 6 and 7 of this text.
  a.insert("body", 0, u"hello \U0001F600 world");
  Document b(300);
  (void)b.apply(*decode_update(a.encode_state_as_update()));
  // This lands inside "hello", between the two l's, so the new item has a neighbour on each side
  // and the original run must be split.
  b.insert("body", 3, u"XY");
  // After the two inserted units the emoji sits at 8 and 9, so this deletes its high half only.
  b.remove("body", 8, 1);
  (void)a.apply(*decode_update(b.encode_state_as_update(a.state_vector())));
  // A third client id, large enough to need several bytes in the client column.
  a.set_client_id(1u << 30);
  a.remove("body", 0, 2);
  a.insert("body", 5, u"\u4E2D");
  return a.encode_state_as_update();
}

// Decodes and applies; true when the bytes were refused.
bool refused(ByteView bytes) {
  // A refusal can come from either stage, and the message prefix must name the stage that refused.
  // An update that applies but leaves something pending counts as accepted.
  auto update = decode_update(bytes);
  if (!update) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(update.error().message().rfind("decode: ", 0), 0u);
    return true;
  }
  Document document(1);
  auto applied = document.apply(std::move(*update));
  if (!applied) {
    EXPECT_EQ(applied.error().message().rfind("apply: ", 0), 0u);
  }
  return !applied;
}

// The tests below rest on this one: if the untouched state were refused, refusing a shortened or
// extended copy would prove nothing.
TEST(CrdtMalformed, TheWholeStateReads) {
  const Bytes state = multi_client_state();
  EXPECT_FALSE(refused(state));
}

TEST(CrdtMalformed, EveryProperPrefixIsRefused) {
  const Bytes state = multi_client_state();
  // Starts at 0, the empty input, and stops one byte short of the whole state, which must be
  // accepted.
  for (std::size_t n = 0; n < state.size(); ++n) {
    EXPECT_TRUE(refused(ByteView(state).first(n))) << "prefix of " << n << " bytes";
  }
}

TEST(CrdtMalformed, TrailingBytesAreRefused) {
  Bytes state = multi_client_state();
  state.push_back(0);
  EXPECT_TRUE(refused(state));
}

// Most of the value is in reaching the end of the loop. A refused mutation is simply skipped,
// because a random edit may or may not leave a valid update.
TEST(CrdtMalformed, SeededMutationsNeverCrash) {
  const Bytes state = multi_client_state();
  std::mt19937 random(20240601);
  for (int round = 0; round < 20000; ++round) {
    Bytes mutated = state;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % mutated.size();
      switch (random() % 3) {
        case 0:
          mutated[at] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
      }
      // Erasing can use up the last byte, and the next edit would then take a remainder by zero.
      if (mutated.empty()) break;
    }
    auto update = decode_update(mutated);
    if (!update) continue;
    Document document(1);
    // Documents with pending parts are left out, since their text does not yet reflect the whole
    // update.
    if (document.apply(std::move(*update)) && !document.has_pending()) {
      // What we accept we can write and read back to the same text.
      auto again = decode_update(document.encode_state_as_update());
      ASSERT_TRUE(again.has_value()) << again.error().message();
      Document copy(2);
      ASSERT_TRUE(copy.apply(std::move(*again)));
      EXPECT_EQ(copy.text("body"), document.text("body"));
    }
  }
}

// An update from its nine columns and its rest, so each case below is wrong in one way only.
struct Columns {
  // The defaults together are client 1 inserting "abc" into "body". A case overrides only the
  // columns it needs and inherits the others.
  std::string key_clock = "";
  std::string client = "01";
  std::string left_clock = "";
  std::string right_clock = "";
  std::string info = "04";
  // Seven bytes of text, "bodyabc", followed by the lengths 4 and 3 that cut it into the parent's
  // name and the content.
  std::string strings = "07626f6479616263" "0403";
  std::string parent_info = "01";
  std::string type_ref = "";
  std::string len = "";
  // One client group with one struct from clock 0, then a delete set with no clients.
  std::string rest = "010100" "00";
};

Bytes envelope(const Columns& c) {
  // The leading zero is the feature flag byte that comes before the columns.
  Bytes out{0};
  // The order is that of the format, and each column gets a length prefix, even an empty one. The
  // rest is appended without a prefix because it runs to the end of the update.
  for (const std::string* column : {&c.key_clock, &c.client, &c.left_clock, &c.right_clock, &c.info, &c.strings,
                                    &c.parent_info, &c.type_ref, &c.len}) {
    const Bytes bytes = from_hex(*column);
    write_var_bytes(out, bytes);
  }
  const Bytes rest = from_hex(c.rest);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Checks the builder against known bytes, so that a refusal in the cases below comes from the
// changed column and not from the envelope.
TEST(CrdtMalformed, TheColumnBuilderMakesTheAbcVector) {
  EXPECT_EQ(test::to_hex(envelope({})), "00000101000001040a07626f647961626304030101000001010000");
}

struct Case {
  const char* name;
  Columns columns;
  const char* message;
};

// Some of the bytes traced: lengths 04 04 ask for 8 of the 7 bytes of text. Info 0405 is the value
// 4 repeated six times, of which one struct uses one. Client 4100 is client 1 twice, for two
// groups, and the single info byte still serves both structs because a last run without a count
// repeats. The delete set 010203 announces three ranges for client 2 and then ends. The huge group
// count must fail on missing data, not be trusted for a loop or an allocation.
const Case kCases[] = {
    {"content ref 11", {.info = "0b"}, "decode: invalid content reference"},
    {"type ref 7", {.info = "07", .strings = "04626f6479" "04", .type_ref = "07"}, "decode: invalid type reference"},
    {"zero-length string", {.strings = "07626f6479616263" "0400"}, "decode: zero-length struct"},
    {"lengths past the string column", {.strings = "07626f6479616263" "0404"},
     "decode: string lengths exceed the string column"},
    {"invalid UTF-8 in the string column", {.strings = "07626f6479c0af63" "0403"}, "decode: invalid UTF-8"},
    {"client id above 2^53-1", {.client = "bfffffffffffffff7f"}, "decode: integer out of range"},
    {"same client in two groups",
     {.client = "4100", .strings = "0c626f6479616263626f647964" "04030401", .rest = "020100010100" "00"},
     "decode: client repeated in one update"},
    {"2^53-1 groups in a few bytes", {.rest = "ffffffffffffff0f"}, "decode: unexpected end of data"},
    {"unconsumed info run", {.info = "0405"}, "decode: column not fully consumed"},
    {"unconsumed len column", {.len = "05"}, "decode: column not fully consumed"},
    {"exhausted client column", {.client = ""}, "decode: column exhausted"},
    {"string column without its text", {.strings = ""}, "decode: unexpected end of data"},
    {"truncated delete set", {.rest = "010100" "010203"}, "decode: unexpected end of data"},
    {"trailing byte", {.rest = "010100" "0000"}, "decode: trailing bytes"},
};

TEST(CrdtMalformed, EachFaultHasItsMessage) {
  for (const Case& c : kCases) {
    auto update = decode_update(envelope(c.columns));
    ASSERT_FALSE(update.has_value()) << c.name;
    EXPECT_EQ(update.error().message(), c.message) << c.name;
  }
}

TEST(CrdtMalformed, EnvelopeFaultsHaveTheirMessages) {
  // A version 1 update opens with its number of client groups, so its 01 falls where the feature
  // flag is read and is refused there. The last case has a good flag but ends before all the
  // columns are read.
  const std::pair<const char*, const char*> cases[] = {
      {"", "decode: empty update"},
      {"010101000401" "04626f6479" "03616263" "00", "decode: unsupported feature flag"},  // version 1 of "abc"
      {"01000000000001000000000000", "decode: unsupported feature flag"},
      {"000000", "decode: unexpected end of data"},
  };
  for (const auto& [hex, message] : cases) {
    auto update = decode_update(from_hex(hex));
    ASSERT_FALSE(update.has_value()) << hex;
    EXPECT_EQ(update.error().message(), message) << hex;
  }
}

TEST(CrdtMalformed, AnyNestingDeeperThan64IsRefused) {
  for (int depth : {60, 70}) {
    std::string any;
    for (int i = 0; i < depth; ++i) any += "7501";  // an array of one element
    any += "7e";                                     // null
    // Info 05 takes its content from the rest, so the nested value stands between the struct's
    // header and the empty delete set. The string column then holds the parent's name alone.
    auto update = decode_update(envelope({.info = "05", .strings = "04626f6479" "04", .rest = "010100" + any + "00"}));
    if (depth < 64) {
      EXPECT_TRUE(update.has_value()) << depth;
    } else {
      ASSERT_FALSE(update.has_value());
      EXPECT_EQ(update.error().message(), "decode: nesting too deep");
    }
  }
}

TEST(CrdtMalformed, ItemsOfNestedTypesAreAnApplyError) {
  // parentInfo 0: the parent is an item (2, 0) of a nested type.
  auto update = decode_update(envelope({.client = "4100", .left_clock = "00", .strings = "03616263" "03", .parent_info = "00"}));
  // The bytes are well formed, so decoding has to succeed; only applying can tell that the parent
  // is not supported.
  ASSERT_TRUE(update.has_value()) << update.error().message();
  Document document(1);
  auto applied = document.apply(std::move(*update));
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().message(), "apply: unsupported shared type");
}

TEST(CrdtMalformed, ReferenceToAnItemOfTheSameClientThatDoesNotExistIsAnApplyError) {
  // Client 1's only struct claims its own clock 5 as origin.
  Document source(1);
  source.insert("body", 0, u"abc");
  Document other(2);
  ASSERT_TRUE(other.apply(*decode_update(source.encode_state_as_update())));
  other.insert("body", 3, u"d");
  // Leaving out what the source already has makes client 2's group the only one, so clients[0]
  // below is the item "d".
  Bytes delta = other.encode_state_as_update(source.state_vector());
  // Make the new item's origin (2, 0) point at (1, 9), which never existed: clock column holds 2.
  auto update = decode_update(delta);
  ASSERT_TRUE(update.has_value());
  // Clock 9 belongs to the item's own client, whose only item is at clock 0. An item cannot come
  // after a later one of its own client, so waiting for more updates would not help and this must
  // be an error, not pending.
  update->clients[0].refs[0].origin = {2, 9};
  Document reader(3);
  // With client 1's text already present, the altered origin is the only thing that can fail.
  ASSERT_TRUE(reader.apply(*decode_update(source.encode_state_as_update())));
  auto applied = reader.apply(std::move(*update));
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().message(), "apply: reference to an unknown struct");
}

}  // namespace
}  // namespace quorvel::crdt
