/*
 * Pins down the text format of an exchanged note file in both directions: writing front matter and
 * body, reading them back, and swapping the body under an existing block. The reader and the
 * replacer must agree on where a block ends, since an import reads the body that a replacement
 * left. Tags leave the reader as raw text and are split in a separate step, tested last.
 */
#include "exchange/front_matter.hpp"

#include <gtest/gtest.h>

#include <string>

#include "store/tags_text.hpp"

namespace quorvel::exchange {
namespace {

using namespace std::string_literals;

TEST(NoteFileText, ByteForByte) {
  EXPECT_EQ(note_file_text({"n1", "Plan", "", "", 1}, "body"), "---\nid: n1\ntitle: Plan\nrev: 1\n---\n\nbody");
  // A line feed in the title would start a new front matter line, so it becomes a blank; the
  // carriage return stays. The body is not touched.
  EXPECT_EQ(note_file_text({"n2", "two\nlines\r", "work,q3", "A/B", 12}, "a\r\nb\n"),
            "---\nid: n2\ntitle: two lines\r\ntags: [work,q3]\nfolder: A/B\nrev: 12\n---\n\na\r\nb\n");
  EXPECT_EQ(note_file_text({"n3", "", "", "", 3}, ""), "---\nid: n3\ntitle: \nrev: 3\n---\n\n");
}

TEST(ParseNoteFile, Cases) {
  struct Case {
    const char* name;
    std::string text;
    // No value means the line is missing or, for an id, blank. An empty title is a value of its
    // own.
    std::optional<std::string> id, title, tags;
    std::string body;
  };
  const std::string long_block = [] {
    std::string t = "---\nid: far\n";
    for (int i = 0; i < 31; ++i) t += "x: y\n";
    return t + "---\n\nbody";
  }();
  const Case cases[] = {
      {"exported", "---\nid: n1\ntitle: Plan\ntags: [a,b]\nfolder: X\nrev: 4\n---\n\nbody\n", "n1", "Plan", "[a,b]",
       "body\n"},
      {"no front matter", "just text\n", {}, {}, {}, "just text\n"},
      {"a rule further down stays body", "intro\n---\nid: forged\n---\nrest", {}, {}, {},
       "intro\n---\nid: forged\n---\nrest"},
      {"byte-order mark", "\xEF\xBB\xBF---\nid: bom\n---\n\nx", "bom", {}, {}, "x"},
      {"byte-order mark, no front matter", "\xEF\xBB\xBFplain", {}, {}, {}, "plain"},
      {"CRLF lines", "---\r\nid: crlf\r\ntitle: T\r\n---\r\n\r\nline\r\n", "crlf", "T", {}, "line\r\n"},
      {"empty id is no id", "---\nid:   \ntitle: t\n---\n\nb", {}, "t", {}, "b"},
      {"empty title stays empty", "---\nid: e\ntitle:\n---\n\nb", "e", "", {}, "b"},
      {"control characters in the title", "---\ntitle: a\x01" "b\x7f" "c\tx\xC2\x85y\n---\n\nb", {}, "a b c\tx y",
       {}, "b"},
      {"later duplicate wins, first colon splits", "---\nid: one\nid: two: three\n---\nb", "two: three", {}, {}, "b"},
      {"body keeps extra blank lines", "---\nid: k\n---\n\n\n\nbody", "k", {}, {}, "\n\nbody"},
      {"body without separating line", "---\nid: k\n---\nbody", "k", {}, {}, "body"},
      {"closing line without line feed", "---\nid: k\n---", "k", {}, {}, ""},
      {"unclosed block", "---\nid: k\nbody", {}, {}, {}, "---\nid: k\nbody"},
      {"closing marker beyond line 32", long_block, {}, {}, {}, long_block},
      {"markers with blanks around", "  ---  \nid: s\n --- \n\nb", "s", {}, {}, "b"},
      {"empty text", "", {}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_note_file(c.text);
    EXPECT_EQ(parsed.id, c.id) << c.name;
    EXPECT_EQ(parsed.title, c.title) << c.name;
    EXPECT_EQ(parsed.tags, c.tags) << c.name;
    EXPECT_EQ(parsed.body, c.body) << c.name;
  }
}

TEST(ParseNoteFile, RoundTripsWhatTheExportWrites) {
  // These bodies could be mistaken for part of the format. Exactly one blank line after the block
  // is the separator, so "\n\nleading" keeps both its line feeds, and a body with its own markers
  // is not read as a second block.
  for (const std::string& body : {""s, "x"s, "\n\nleading"s, "\r\ncrlf first\r\n"s, "---\nrule\n---\n"s, "no end"s}) {
    const auto parsed = parse_note_file(note_file_text({"id", "T", "a,b", "F", 2}, body));
    EXPECT_EQ(parsed.body, body);
    EXPECT_EQ(parsed.id, "id");
  }
}

TEST(ReplaceNoteBody, KeepsTheFrontMatterAsItIs) {
  EXPECT_EQ(replace_note_body("---\r\nid: x\r\ntitle: T\r\n---\r\n\r\nold", "new"),
            "---\r\nid: x\r\ntitle: T\r\n---\r\n\r\nnew");
  // A missing separating line is added, and the byte-order mark stays in front.
  EXPECT_EQ(replace_note_body("\xEF\xBB\xBF---\nid: x\n---\nold", "new"), "\xEF\xBB\xBF---\nid: x\n---\n\nnew");
  // Text before the first marker means there is no block, so everything is replaced, the marker
  // lines included.
  EXPECT_EQ(replace_note_body("no block\n---\nid: x\n---\n", "new"), "new");
  EXPECT_EQ(replace_note_body("\xEF\xBB\xBFno block", "new"), "\xEF\xBB\xBFnew");
  EXPECT_EQ(replace_note_body("---\n---\nold", "new"), "---\n---\n\nnew");
  // The closing line has no line end to copy, so the added ones follow the CRLF of the block.
  EXPECT_EQ(replace_note_body("---\r\nid: x\r\n---", "new"), "---\r\nid: x\r\n---\r\n\r\nnew");
  EXPECT_EQ(replace_note_body(" --- \nid: x\n ---\t\n\n\nold", "new"), " --- \nid: x\n ---\t\n\nnew");
}

// Brackets are stripped even when doubled and empty pieces are dropped, but a repeated tag stays:
// "x, x" gives "x,x".
TEST(TagsFromValue, SplitsAtBlanksAndCommas) {
  const std::pair<std::string, std::string> cases[] = {
      {"[a, b c,,d]", "a,b,c,d"}, {"[]", ""}, {"", ""}, {"[[x]]", "x"}, {"x, x", "x,x"}, {"  [ü, 日本 ]", "ü,日本"},
  };
  for (const auto& [value, stored] : cases) EXPECT_EQ(store::tags_from_front_matter(value), stored) << value;
}

}  // namespace
}  // namespace quorvel::exchange
