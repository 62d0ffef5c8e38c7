// Replies written by the streaming writer must be the bytes the general encoder gives.
#include "ipc/json_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ipc/reply.hpp"
#include "notes/records.hpp"

namespace quorvel::ipc {
namespace {

using namespace std::string_literals;

std::string written(const std::string& text) {
  std::string out;
  JsonWriter writer(out);
  writer.string(text);
  return out;
}

// No expected bytes are spelled out: both encoders get the same text, and ill-formed UTF-8 must
// come out of them alike, whatever stands in for it.
TEST(JsonWriter, StringsAreEncodedAsTheGeneralEncoderDoes) {
  // The literal "a\xc0\xaf" "b" is split because a hex escape would otherwise take the b as one
  // more digit.
  std::vector<std::string> texts = {
      "",
      "plain words",
      "quote \" backslash \\ slash / delete \x7f",
      "\b\f\n\r\t",
      "ü 中 😀 \xef\xbf\xbd",
      "\xff",                      // never a UTF-8 byte
      "a\xc0\xaf" "b",             // overlong
      "\xed\xa0\x80 surrogate",    // a surrogate code point
      "\xf4\x90\x80\x80 too high",  // above U+10FFFF
      "\xf5\x80\x80\x80",
      "cut \xe4\xb8",              // truncated at the end
      "\xe4\xb8 cut in the middle",
      "\x80 lone continuation",
      "\xe0\x9f\xbf overlong three",
      "\xf0\x8f\xbf\xbf overlong four",
      "\xf4\x8f\xbf\xbf highest",
  };
  std::string controls;
  // JSON requires an escape for each byte from 0x00 to 0x1f. They are pushed one by one because a
  // literal would end at the NUL.
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  texts.push_back(controls);
  // The fixed seed gives the same 2000 texts on each run, so a failure can be repeated.
  std::mt19937 random(9);
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) {
      // Mostly bytes around the edges of the UTF-8 ranges.
      static const unsigned char kBytes[] = {0x00, 0x1f, 0x20, 0x22, 0x41, 0x5c, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0,
                                             0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
      // Drawing from the edges makes nearly valid sequences common: 0xe0 then 0x9f is overlong,
      // while 0xe0 then 0xa0 can begin a valid three-byte character.
      text.push_back(static_cast<char>(kBytes[random() % std::size(kBytes)]));
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) EXPECT_EQ(written(text), json_text(text)) << testing::PrintToString(text);
}

// Each record is encoded by reply_from and, separately, by way of an ordered_json tree. Equal text
// means the same field names, order and nulls, so a field added on one side only fails here.
TEST(JsonWriter, ListsOfRecordsMatchTheirTreeEncoding) {
  // The two records differ on purpose: no folder and a folder, no tags and several with an empty
  // one among them, a negative and a large number, true and false.
  const std::vector<notes::NoteSummary> summaries = {
      {"a", "Title \"one\"", std::nullopt, {}, -5, true},
      {"b\n", "ü", "folder", {"x", "y\t", ""}, 1700000000000, false},
  };
  // The last number is the largest signed 64-bit value; passing it through a double would change
  // its digits.
  std::vector<notes::TrashedNote> trashed = {{"t", "", "f", {"a"}, 1, false, 9223372036854775807}};
  std::vector<notes::TagOut> tags = {{"a,b", 3}, {"", 0}};
  std::vector<notes::SearchHit> hits = {{"n", "t", "<mark>x</mark>…"}};
  // 0xff is not UTF-8, so ill-formed text is also tried inside a record.
  std::vector<notes::BacklinkHit> links = {{"n", "\xff"}};
  const notes::NoteFull note{"id", "title", "body\r\n", std::nullopt, {"t"}, 3};
  const auto tree = [](const auto& value) { return json_text(nlohmann::ordered_json(value)); };
  using Result = std::expected<std::vector<notes::NoteSummary>, std::string>;
  EXPECT_EQ(reply_from(Result(summaries)).json, tree(summaries));
  EXPECT_EQ(reply_from(Result(std::vector<notes::NoteSummary>{})).json, "[]");
  EXPECT_EQ(reply_from(std::expected<decltype(trashed), std::string>(trashed)).json, tree(trashed));
  EXPECT_EQ(reply_from(std::expected<decltype(tags), std::string>(tags)).json, tree(tags));
  EXPECT_EQ(reply_from(std::expected<decltype(hits), std::string>(hits)).json, tree(hits));
  EXPECT_EQ(reply_from(std::expected<decltype(links), std::string>(links)).json, tree(links));
  EXPECT_EQ(reply_from(std::expected<notes::NoteFull, std::string>(note)).json, tree(note));
}

// A text handed over part way carries on with the right separators, wherever it was cut.
TEST(JsonWriter, TextHandedOverAnywhereJoinsIntoTheSameText) {
  // Each step is a single writer call, so a cut can fall between a key and its value or right
  // after an opening bracket, where the next separator depends on what was written before the cut.
  const std::vector<std::function<void(JsonWriter&)>> steps = {
      [](JsonWriter& w) { w.begin_array(); },   [](JsonWriter& w) { w.begin_object(); },
      [](JsonWriter& w) { w.key("a"); },        [](JsonWriter& w) { w.integer(1); },
      [](JsonWriter& w) { w.key("b"); },        [](JsonWriter& w) { w.begin_array(); },
      [](JsonWriter& w) { w.string("x,y"); },   [](JsonWriter& w) { w.null(); },
      [](JsonWriter& w) { w.end_array(); },     [](JsonWriter& w) { w.end_object(); },
      [](JsonWriter& w) { w.boolean(false); },  [](JsonWriter& w) { w.begin_object(); },
      [](JsonWriter& w) { w.end_object(); },    [](JsonWriter& w) { w.end_array(); },
  };
  std::string whole;
  JsonWriter plain(whole);
  for (const auto& step : steps) step(plain);
  // The uncut text is the measure for every mask below, so the test stops here if it is wrong.
  ASSERT_EQ(whole, R"([{"a":1,"b":["x,y",null]},false,{}])");
  // Bit i of mask means a hand-over after step i; mask 7 cuts after each of the first three steps.
  // Fourteen steps give 16,384 masks, and going up by 7 tries 2,341 of them, beginning with 0,
  // which has no cut before the end.
  for (std::size_t mask = 0; mask < (std::size_t{1} << steps.size()); mask += 7) {
    std::string text;
    std::string joined;
    JsonWriter writer(text);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i](writer);
      // The writer gives away its text so far but must remember which levels are open and whether
      // a comma is due.
      if (mask & (std::size_t{1} << i)) joined += writer.hand_over();
    }
    // Fetches what was written after the last cut, which is nothing if the final step was itself
    // cut.
    joined += writer.hand_over();
    EXPECT_EQ(joined, whole) << "handed over at mask " << mask;
  }
}

}  // namespace
}  // namespace quorvel::ipc
