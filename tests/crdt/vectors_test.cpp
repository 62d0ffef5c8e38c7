// Reference vectors written by yjs 13.6.33, and the column codecs on their own.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "crdt/columns.hpp"
#include "crdt/document.hpp"
#include "crdt/lib0.hpp"
#include "crdt/update.hpp"
#include "support/hex.hpp"

namespace quorvel::crdt {
namespace {

using test::from_hex;
using test::to_hex;

Bytes state_of(Document& document) { return document.encode_state_as_update(); }

TEST(CrdtVectors, EmptyDocument) {
  Document document(1);
  EXPECT_EQ(to_hex(state_of(document)), "00000000000001000000000000");
}

TEST(CrdtVectors, TextAbcByClient1) {
  Document document(1);
  document.insert("body", 0, u"abc");
  EXPECT_EQ(to_hex(state_of(document)), "00" "00" "0101" "00" "00" "0104" "0a07626f6479616263" "0403" "0101" "00" "00" "010100" "00");
}

TEST(CrdtVectors, LargestClientIdInTheClientColumn) {
  Document document(0xFFFFFFFF);
  document.insert("body", 0, u"abc");
  const std::string hex = to_hex(state_of(document));
  EXPECT_NE(hex.find("05bfffffff1f"), std::string::npos) << hex;
}

TEST(CrdtVectors, ReplaceAbcByAbdWithClient2) {
  Document first(1);
  first.insert("body", 0, u"abc");
  Document second(2);
  ASSERT_TRUE(second.apply(*decode_update(state_of(first))));
  const StateVector before = second.state_vector();
  second.begin();
  second.remove("body", 0, second.length("body"));
  second.insert("body", 0, u"abd");
  second.commit();
  EXPECT_EQ(to_hex(state_of(second)),
            "0000030241000104000384000" "10a07616264626f6479030401010001030201000100010101000" "2");
  EXPECT_EQ(to_hex(second.encode_state_as_update(before)),
            "000002020101040001840503616264030000000101000101010002");
  EXPECT_EQ(second.text("body"), u"abd");
}

TEST(CrdtVectors, ClientZeroThreeTimesIsNegativeZeroRun) {
  UintOptRleEncoder encoder;
  for (int i = 0; i < 3; ++i) encoder.write(0);
  EXPECT_EQ(to_hex(encoder.finish()), "4001");
  Bytes column = from_hex("4001");
  UintOptRleDecoder decoder(column);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(decoder.read(), 0u);
  EXPECT_TRUE(decoder.finished());
}

TEST(CrdtVectors, StateVectorAfterThreeSaves) {
  EXPECT_EQ(to_hex(encode_state_vector({{1, 3}, {2, 3}, {3, 3}})), "03030302030103");
}

TEST(CrdtLib0, VarUintLimits) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"00", 0},
      {"7f", 127},
      {"8001", 128},
      {"ffffffffffffff0f", kMaxSafeInteger},  // 2^53 - 1
      {"8080808080808010", std::nullopt},     // 2^53
      {"ffffffffffffffff7f", std::nullopt},
      {"80", std::nullopt},                   // truncated
  };
  for (const auto& [hex, expected] : cases) {
    Bytes bytes = from_hex(hex);
    Reader reader(bytes);
    const std::uint64_t value = reader.var_uint();
    if (expected) {
      EXPECT_FALSE(reader.failed()) << hex;
      EXPECT_EQ(value, *expected) << hex;
    } else {
      EXPECT_TRUE(reader.failed()) << hex;
    }
  }
}

TEST(CrdtLib0, VarIntKeepsTheSignOfZero) {
  const std::tuple<const char*, std::uint64_t, bool> cases[] = {
      {"00", 0, false}, {"40", 0, true}, {"41", 1, true}, {"8101", 65, false}, {"c101", 65, true},
  };
  for (const auto& [hex, magnitude, negative] : cases) {
    Bytes bytes = from_hex(hex);
    Reader reader(bytes);
    const Reader::Signed value = reader.var_int();
    EXPECT_EQ(value.magnitude, magnitude) << hex;
    EXPECT_EQ(value.negative, negative) << hex;
    Bytes written;
    write_var_int(written, magnitude, negative);
    EXPECT_EQ(to_hex(written), hex);
  }
}

TEST(CrdtColumns, IntDiffRunsCarryAcrossValues) {
  IntDiffOptRleEncoder encoder;
  const std::vector<std::uint64_t> values = {5, 6, 7, 8, 3, 3, 100, 0};
  for (auto v : values) encoder.write(v);
  Bytes column = encoder.finish();
  IntDiffOptRleDecoder decoder(column);
  for (auto v : values) EXPECT_EQ(decoder.read(), v);
  EXPECT_TRUE(decoder.finished());
}

TEST(CrdtColumns, RleLastRunRepeatsForever) {
  RleByteEncoder encoder;
  for (int v : {4, 4, 1, 1, 1, 7}) encoder.write(static_cast<std::uint8_t>(v));
  RleByteDecoder decoder(encoder.bytes());
  for (int v : {4, 4, 1, 1, 1, 7, 7, 7}) EXPECT_EQ(decoder.read(), v);
  EXPECT_TRUE(decoder.finished());
}

Bytes string_column(const std::vector<std::u16string>& strings) {
  StringEncoder encoder;
  for (const auto& s : strings) encoder.write(s);
  Bytes with_length;
  encoder.finish_into(with_length);
  Reader reader(with_length);
  ByteView column = reader.var_bytes();
  EXPECT_TRUE(reader.at_end());
  return {column.begin(), column.end()};
}

TEST(CrdtColumns, StringLengthsCountUtf16Units) {
  Bytes column = string_column({u"a\U0001F600", u"b"});
  StringDecoder decoder(column);
  EXPECT_EQ(decoder.read(), u"a\U0001F600");
  EXPECT_EQ(decoder.read(), u"b");
  EXPECT_TRUE(decoder.finished());
}

// The column's text is the UTF-8 of all strings joined, as yjs writes it: a pair cut between two
// strings is one code point there, and a lone surrogate is EF BF BD.
TEST(CrdtColumns, SurrogatesAreEncodedAsInTheJoinedText) {
  EXPECT_EQ(to_hex(string_column({u"a\xD83D", u"\xDE00" u"b"})), "06" "61f09f988062" "4200");
  EXPECT_EQ(to_hex(string_column({u"a\xD83D"})), "04" "61efbfbd" "02");
}

}  // namespace
}  // namespace quorvel::crdt
