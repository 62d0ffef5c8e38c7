/*
 * Pins down how titles, folder names and ids become names on disk. Sanitising replaces reserved
 * characters and trims the ends; component and note names add a length limit, a ban on leading
 * dots and, for notes, a fallback to the id. Folder paths are built by climbing from a folder
 * through its parents in a table. Two checks, for ids used as file names and for UTF-8, complete
 * the set.
 */
#include "exchange/names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::exchange {
namespace {

using namespace std::string_literals;

TEST(SanitizeFilename, ReplacesReservedCharactersAndTrims) {
  // White space is trimmed at both ends, Unicode spaces included, but dots only at the end, where
  // they may be mixed with spaces. A leading dot stays here and is dealt with by the component
  // names. The s suffix keeps the bytes after the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"Q3: plan / next?", "Q3- plan - next-"},
      {"a\"b*c<d>e|f\\g", "a-b-c-d-e-f-g"},
      {"nul\0byte"s, "nul-byte"},
      {"  \u3000 lead", "lead"},
      {"Notes.", "Notes"},
      {"trail . . \t.. ", "trail"},
      {"...", ""},
      {"..", ""},
      {".hidden", ".hidden"},
      {"in side\nline", "in side\nline"},
      {"line break at end\n", "line break at end"},
      {"Grüße 日本 🙂", "Grüße 日本 🙂"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_filename(in), out) << in;
}

TEST(FolderPath, JoinsSanitisedAncestorsUpToThirteenNames) {
  FolderTable folders;
  // f0 at the top, f1 inside it, … f14 fifteen levels down.
  for (int i = 0; i < 15; ++i) {
    folders["f" + std::to_string(i)] = {"L" + std::to_string(i) + ":",
                                        i == 0 ? std::nullopt : std::optional("f" + std::to_string(i - 1))};
  }
  EXPECT_EQ(folder_path("f0", folders), "L0-");
  EXPECT_EQ(folder_path("f2", folders), "L0-/L1-/L2-");
  std::string lowest13;
  // Of the fifteen names the lowest thirteen remain, from L2- to L14-. The colon in each name has
  // become a dash.
  for (int i = 2; i < 15; ++i) lowest13 += (i == 2 ? "" : "/") + ("L" + std::to_string(i) + "-");
  EXPECT_EQ(folder_path("f14", folders), lowest13);
  // The third argument is the number of levels already used up. Starting at 13 leaves room for no
  // name, so the path is empty.
  EXPECT_EQ(folder_path("f14", folders, 13), "");
  EXPECT_EQ(folder_path("unknown", folders), "");
}

TEST(FolderPath, EmptyNamesLoopsAndMissingParents) {
  FolderTable folders{
      {"top", {"Top", std::nullopt}},
      {"blank", {"...", "top"}},
      {"under-blank", {"Leaf", "blank"}},
      {"blank-top", {"  ", std::nullopt}},
      {"child-of-blank-top", {"Kid", "blank-top"}},
      {"orphan", {"Orphan", "gone"}},
      {"a", {"A", "b"}},
      {"b", {"B", "a"}},
  };
  // A name that sanitises to nothing still takes its place below a parent, which gives "Top/" and
  // then "Top//Leaf". At the top it leaves an empty path, and a child of that gets no leading
  // slash.
  EXPECT_EQ(folder_path("blank", folders), "Top/");
  EXPECT_EQ(folder_path("under-blank", folders), "Top//Leaf");
  EXPECT_EQ(folder_path("blank-top", folders), "");
  EXPECT_EQ(folder_path("child-of-blank-top", folders), "Kid");
  EXPECT_EQ(folder_path("orphan", folders), "Orphan");
  // A loop ends after thirteen names.
  const std::string looped = folder_path("a", folders);
  // Thirteen names have twelve slashes between them. The climb starts at A, so A comes last with
  // its parent B before it.
  EXPECT_EQ(std::count(looped.begin(), looped.end(), '/'), 12) << looped;
  EXPECT_TRUE(looped.ends_with("B/A")) << looped;
}

TEST(ComponentName, LongNamesAreCutAtACharacterBoundary) {
  const std::string long_title = "a" + std::string(300, 'x');
  EXPECT_EQ(component_name(long_title), long_title.substr(0, kMaxComponentBytes));
  std::string umlauts;
  for (int i = 0; i < 150; ++i) umlauts += "ü";  // two bytes each
  const std::string cut = component_name("x" + umlauts);
  // One byte and then pairs of two: a cut exactly at the limit would split a pair, so the name
  // ends one byte earlier.
  EXPECT_EQ(cut.size(), kMaxComponentBytes - 1);
  EXPECT_TRUE(is_valid_utf8(cut));
  // The cut falls within the space and dot after the last y, and the trimming then removes what is
  // left of them. Trimming before the cut alone would leave a name ending in a space or a dot.
  EXPECT_EQ(component_name(std::string(199, 'y') + " . tail"), std::string(199, 'y'));
  EXPECT_EQ(note_name(long_title, "id"), long_title.substr(0, kMaxComponentBytes));
}

TEST(NoteName, TitleOrIdPrefix) {
  EXPECT_EQ(note_name("Plan", "1b4e28ba-2fa1-11d2-883f-0016d3cca427"), "Plan");
  // A title with nothing left after trimming gives way to "note-" and the first eight characters
  // of the id, or the whole id if it is shorter. That prefix is sanitised too, so "../x/y/z"
  // cannot add directories.
  EXPECT_EQ(note_name("   ", "1b4e28ba-2fa1-11d2-883f-0016d3cca427"), "note-1b4e28ba");
  EXPECT_EQ(note_name("", "abc"), "note-abc");
  EXPECT_EQ(note_name("", "../x/y/z"), "note-..-x-y-z");
}

// The import passes over hidden names, so the export never writes one.
TEST(NoteName, NeverHidden) {
  // Trimming comes first, so " .x" is caught and ".." ends up empty and falls back to the id. Then
  // only the first dot is replaced, which turns "...x" into "-..x".
  const std::pair<std::string, std::string> cases[] = {
      {".plan", "-plan"}, {"...x", "-..x"}, {"..", "note-abc"}, {"...", "note-abc"}, {" .x", "-x"},
      {".quorvel-baseline", "-quorvel-baseline"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(note_name(title, "abc"), name) << title;
  EXPECT_EQ(component_name(".config"), "-config");
  // The dash takes the place of the dot, so the length does not change and the cut still ends
  // exactly at the limit.
  EXPECT_EQ(component_name(std::string(".") + std::string(300, 'y')), "-" + std::string(kMaxComponentBytes - 1, 'y'));
}

TEST(IdIsFileNameSafe, RefusesEverythingThatIsNotOnePlainName) {
  // Two dots inside a name are allowed, since they mean the parent directory only when they stand
  // alone between separators.
  for (const std::string id : {"1b4e28ba-2fa1-11d2-883f-0016d3cca427", "plain", "a..b"}) {
    EXPECT_TRUE(id_is_file_name_safe(id)) << id;
  }
  for (const std::string& id : {""s, "../x"s, "a/b"s, "a\\b"s, "nul\0"s, ".."s, ".hidden"s, "."s}) {
    EXPECT_FALSE(id_is_file_name_safe(id)) << id;
  }
}

TEST(IsValidUtf8, AcceptsWellFormedOnly) {
  for (const std::string ok : {"", "ascii", "Grüße", "日本語", "🙂", "\xEF\xBB\xBF"}) EXPECT_TRUE(is_valid_utf8(ok)) << ok;
  // In turn: a byte that never occurs in UTF-8, a slash in two and in three bytes where one would
  // do, a surrogate, a code point above U+10FFFF, a sequence cut short, and a continuation byte
  // with no lead.
  for (const std::string bad : {"\xff", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x97", "a\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad));
  }
}

}  // namespace
}  // namespace quorvel::exchange
