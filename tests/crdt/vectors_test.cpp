// Reference vectors written by yjs 13.6.33, and the column codecs on their own.
#include <gtest/gtest.h>

#include "crdt/columns.hpp"
#include "crdt/document.hpp"
#include "crdt/update.hpp"
#include "support/hex.hpp"

namespace quorvel::crdt {
namespace {

using test::from_hex;
using test::to_hex;

Bytes state_of(Document& document) { return document.encode_state_as_update(); }

TEST(CrdtVectors, EmptyDocument) {
  Document document(1);
  // The flag, nine columns and two zero counts. The string column is the one that is not empty: it
  // still holds the zero length of its text, hence 01 00.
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
  // The first byte carries 6 bits of the value and the later ones 7 each, so 32 bits take five
  // bytes: 6 + 7 + 7 + 7 + 5. The 05 is the column's length.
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
  // Client 2's group comes before client 1's. The deleted "abc" is kept only as a length of 3, and
  // "abd" names its last unit, clock 2, as origin.
  EXPECT_EQ(to_hex(state_of(second)),
            "0000030241000104000384000" "10a07616264626f6479030401010001030201000100010101000" "2");
  // Only client 2's struct is new, but the delete set is sent as well, ending in 00 02 for clock 0
  // and length 3, stored less one.
  EXPECT_EQ(to_hex(second.encode_state_as_update(before)),
            "000002020101040001840503616264030000000101000101010002");
  EXPECT_EQ(second.text("body"), u"abd");
}

TEST(CrdtVectors, ClientZeroThreeTimesIsNegativeZeroRun) {
  UintOptRleEncoder encoder;
  for (int i = 0; i < 3; ++i) encoder.write(0);
  // A set sign bit announces a count, so a run of zeros needs a negative zero, 40. The count is
  // stored less two: 01 means three.
  EXPECT_EQ(to_hex(encoder.finish()), "4001");
  Bytes column = from_hex("4001");
  UintOptRleDecoder decoder(column);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(decoder.read(), 0u);
  EXPECT_TRUE(decoder.finished());
}

TEST(CrdtVectors, StateVectorAfterThreeSaves) {
  // Three entries, highest client first, each a client and its clock.
  EXPECT_EQ(to_hex(encode_state_vector({{1, 3}, {2, 3}, {3, 3}})), "03030302030103");
}

TEST(CrdtColumns, IntDiffRunsCarryAcrossValues) {
  IntDiffOptRleEncoder encoder;
  // The steps between values are 5, then 1 three times, -5, 0, 97 and -100, which covers a run,
  // single steps, a zero and both signs.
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
  // The last run has no count, so 7 can be read more often than it was written. Finished therefore
  // means that no bytes are left.
  for (int v : {4, 4, 1, 1, 1, 7, 7, 7}) EXPECT_EQ(decoder.read(), v);
  EXPECT_TRUE(decoder.finished());
}

TEST(CrdtColumns, StringLengthsCountUtf16Units) {
  StringEncoder encoder;
  // Three units but five bytes of UTF-8, so a length counted in bytes would cut the column in the
  // wrong place.
  encoder.write(u"a\U0001F600");
  encoder.write(u"b");
  Bytes column = encoder.finish();
  StringDecoder decoder(column);
  EXPECT_EQ(decoder.read(), u"a\U0001F600");
  EXPECT_EQ(decoder.read(), u"b");
  EXPECT_TRUE(decoder.finished());
}

}  // namespace
}  // namespace quorvel::crdt
