// A Markdown file without an id that becomes a note is given the note's id, so that importing
// the folder again finds the note instead of making another.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "exchange/front_matter.hpp"
#include "import_fixture.hpp"
#include "support/files.hpp"

namespace quorvel::exchange {
namespace {

// A suite of its own, with a vault of its own.
class ImportNewIdsTest : public ImportTest {};

std::string with_id_placed(std::string text, const std::string& id) {
  const std::size_t at = text.find("{id}");
  if (at != std::string::npos) text.replace(at, 4, id);
  return text;
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

TEST_F(ImportNewIdsTest, AFileWithoutIdTakesTheNewNotesIdAndIsImportedOnce) {
  struct Case {
    const char* name;
    std::string text;
    std::string after;  // "{id}" stands for the new note's id
  };
  const Case cases[] = {
      {"no front matter", "plain body\n", "---\nid: {id}\n---\n\nplain body\n"},
      {"front matter without an id", "---\ntitle: T\ntags: [a]\n---\n\nbody",
       "---\ntitle: T\ntags: [a]\nid: {id}\n---\n\nbody"},
      {"an empty id", "---\nid:\ntitle: E\n---\n\nbody", "---\nid:\ntitle: E\nid: {id}\n---\n\nbody"},
      {"CRLF front matter", "---\r\ntitle: W\r\n---\r\n\r\nbody\r\n", "---\r\ntitle: W\r\nid: {id}\r\n---\r\n\r\nbody\r\n"},
      {"CRLF, no front matter", "line\r\nline 2\r\n", "---\r\nid: {id}\r\n---\r\n\r\nline\r\nline 2\r\n"},
      {"blank lines first and a rule further down", "\n\nstart\n---\nend\n", "---\nid: {id}\n---\n\n\n\nstart\n---\nend\n"},
      {"a rule that would close a block", "intro\n---\nid: forged\n---\n", "---\nid: {id}\n---\n\nintro\n---\nid: forged\n---\n"},
      {"empty file", "", "---\nid: {id}\n---\n\n"},
      {"byte-order mark before the front matter", "\xEF\xBB\xBF---\ntitle: B\n---\n\nbody",
       "\xEF\xBB\xBF---\ntitle: B\nid: {id}\n---\n\nbody"},
      // The mark stays the file's first bytes and never becomes part of the body.
      {"byte-order mark, no front matter", "\xEF\xBB\xBFtext", "\xEF\xBB\xBF---\nid: {id}\n---\n\ntext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path file = dir / "Sub" / "f.md";
    test::write_text(file, c.text);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    const std::string body = parse_note_file(c.text).body;
    EXPECT_FALSE(body.starts_with("\xEF\xBB\xBF"));

    const auto first = import(dir.path());
    EXPECT_EQ(counts(first), (Counts{0, 1, 0, 0, 0}));
    EXPECT_EQ(first.files_without_id, std::vector<std::string>{});
    const std::string written = test::read_file(file);
    const auto id = parse_note_file(written).id;
    ASSERT_TRUE(id) << written;
    EXPECT_EQ(written, with_id_placed(c.after, *id));
    EXPECT_EQ(mode_of(file), 0640u);
    EXPECT_EQ(load(*id).body, body);

    // Untouched since it took the id, the file is unchanged to the next import, which writes
    // nothing: not the file, whose line endings stay its own, and not the note.
    const std::int64_t mtime = test::mtime_of(file);
    const std::int64_t rev = load(*id).rev;
    const auto second = import(dir.path());
    EXPECT_EQ(counts(second), (Counts{0, 0, 1, 0, 0}));
    EXPECT_EQ(test::read_file(file), written);
    EXPECT_EQ(test::mtime_of(file), mtime);
    EXPECT_EQ(load(*id).body, body);
    EXPECT_EQ(load(*id).rev, rev);
  }
}

// A file that took its id and was then edited beside the vault merges, and its rewrite keeps the
// file's own line endings, front matter included.
TEST_F(ImportNewIdsTest, AMergedCrlfFileKeepsItsLineEndings) {
  test::TempDir dir;
  const fs::path file = dir / "w.md";
  test::write_text(file, "---\r\ntitle: W\r\n---\r\n\r\none\r\ntwo\r\nthree\r\n");
  ASSERT_EQ(import(dir.path()).created_notes, 1u);
  const std::string id = parse_note_file(test::read_file(file)).id.value_or("");
  ASSERT_FALSE(id.empty());

  test::ok(notes::save_note(*state_, {id, "W", "ONE\r\ntwo\r\nthree\r\n", std::nullopt, {}}));
  std::string text = test::read_file(file);
  text.replace(text.find("three"), 5, "THREE");
  test::write_text(file, text);
  test::set_mtime_ms(file, test::mtime_of(file) + 60'000);

  EXPECT_EQ(counts(import(dir.path())), (Counts{1, 0, 0, 0, 0}));
  EXPECT_EQ(load(id).body, "ONE\r\ntwo\r\nTHREE\r\n");
  EXPECT_EQ(test::read_file(file), "---\r\ntitle: W\r\nid: " + id + "\r\n---\r\n\r\nONE\r\ntwo\r\nTHREE\r\n");
}

TEST_F(ImportNewIdsTest, AFileThatCannotTakeTheIdIsNamedAndLeftAsItWas) {
  struct Case {
    const char* name;
    std::string text;
    fs::perms mode;
  };
  std::string full_block = "---\n";
  for (int i = 0; i < 30; ++i) full_block += "key" + std::to_string(i) + ": v\n";
  const std::string too_long_block = full_block + "key30: v\n---\n\nbody";  // closed beyond the lines read
  full_block += "---\n\nbody";  // the closing marker is the last line that can hold it
  const Case cases[] = {
      {"read-only file", "plain\n", fs::perms::owner_read | fs::perms::group_read},
      {"no room in the front matter", full_block, fs::perms::owner_read | fs::perms::owner_write},
      {"front matter longer than the lines read", too_long_block, fs::perms::owner_read | fs::perms::owner_write},
      {"front matter never closed", "---\ntitle: T\nbody\n", fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path file = dir / "f.md";
    test::write_text(file, c.text);
    fs::permissions(file, c.mode, fs::perm_options::replace);

    const auto first = import(dir.path());
    EXPECT_EQ(counts(first), (Counts{0, 1, 0, 0, 0}));
    EXPECT_EQ(first.files_without_id, std::vector<std::string>{file.string()});
    EXPECT_EQ(test::read_file(file), c.text);
    // As before: each import makes the note anew.
    EXPECT_EQ(import(dir.path()).created_notes, 1u);
  }
}

}  // namespace
}  // namespace quorvel::exchange
