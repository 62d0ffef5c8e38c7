/*
 * Checks, as a table, what an import does with one file, given the file's text and time, the
 * baseline copy, the manifest's times and the state of the note in the vault. Each row starts from
 * an untouched export and changes only the facts it names, so its outcome shows the effect of
 * those facts. No file or vault is involved: the decision rests on the values passed in.
 */
#include "exchange/import_decision.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace quorvel::exchange {
namespace {

constexpr std::int64_t T = 1'700'000'000'000;
// The same whole text serves every row. A conflict counts as left alone when `conflict_written`
// equals it, and as settled when it differs.
constexpr std::string_view kText = "---\nid: n\n---\n\nbase";

TEST(DecideFile, Cases) {
  // Unless a case says otherwise: exported at V = T with its file at F = T + 10, baseline copy "base",
  // the vault's note last changed at T, the file at the manifest's path.
  struct Case {
    const char* name;
    FileOutcome expected;
    // Equal to the exported file time, so by its time the file is untouched. A row with T + 20 is
    // later than the export.
    std::int64_t mtime = T + 10;
    std::string_view body = "base";
    // Without a baseline an edit cannot be seen in the text, so a differing body at the exported
    // time still gives Unchanged.
    std::optional<std::string_view> baseline = "base";
    std::optional<ExportTimes> exported = ExportTimes{T, T + 10};
    // Compared with the exported vault time T: a file edited at T + 20 is taken while this is T,
    // but merged once it is T + 5, as both sides have then changed. No value means the vault lacks
    // the note.
    std::optional<std::int64_t> vault_updated_at = T;
    bool at_manifest_path = true;
    std::optional<std::string_view> conflict_written = std::nullopt;
    // Alone it turns Unchanged into SecondFile. With an old path and a later file time, the
    // outcome remains MergeWithoutBase.
    bool second_file = false;
  };
  using O = FileOutcome;
  // Designated initializers must follow the order in which the fields are declared, so a new
  // field's place in Case decides where rows may name it.
  const Case cases[] = {
      {.name = "untouched", .expected = O::Unchanged},
      {.name = "older than at the export", .expected = O::Unchanged, .mtime = T - 1},
      {.name = "edited in the export's clock tick", .expected = O::Merge, .body = "edit"},
      {.name = "edited, with an older time", .expected = O::Merge, .mtime = T - 1, .body = "edit"},
      {.name = "no baseline copy: the times alone", .expected = O::Unchanged, .body = "edit", .baseline = std::nullopt},
      {.name = "untouched, the vault lacks the note", .expected = O::TakeFile, .vault_updated_at = std::nullopt},
      {.name = "only the file changed", .expected = O::TakeFile, .mtime = T + 20, .body = "edit"},
      {.name = "both changed", .expected = O::Merge, .mtime = T + 20, .body = "edit", .vault_updated_at = T + 5},
      {.name = "vault at least as new, file as exported",
       .expected = O::VaultNewer,
       .mtime = T + 20,
       .exported = ExportTimes{T + 30, T + 10},
       .vault_updated_at = T + 30},
      {.name = "vault as new by a later manifest, file edited",
       .expected = O::Merge,
       .mtime = T + 20,
       .body = "edit",
       .exported = ExportTimes{T + 99, T + 10},
       .vault_updated_at = T + 30},
      {.name = "no manifest entry", .expected = O::Merge, .exported = std::nullopt},
      {.name = "no manifest entry, unknown note",
       .expected = O::TakeFile,
       .exported = std::nullopt,
       .vault_updated_at = std::nullopt},
      {.name = "V of 0", .expected = O::Merge, .mtime = T + 20, .exported = ExportTimes{0, T + 10}},
      {.name = "old path, untouched, whatever its text",
       .expected = O::Unchanged,
       .body = "edit",
       .at_manifest_path = false},
      {.name = "old path, changed", .expected = O::MergeWithoutBase, .mtime = T + 20, .at_manifest_path = false},
      {.name = "old path, the vault lacks the note",
       .expected = O::TakeFile,
       .vault_updated_at = std::nullopt,
       .at_manifest_path = false},
      {.name = "a conflict left as written, whatever the times",
       .expected = O::StillInConflict,
       .mtime = T + 20,
       .vault_updated_at = T + 30,
       .conflict_written = kText},
      {.name = "a conflict changed by the user", .expected = O::Settle, .conflict_written = "<<<<<<< vault"},
      {.name = "a second file for a note written from another", .expected = O::SecondFile, .second_file = true},
      {.name = "a second file at an old path merges as such",
       .expected = O::MergeWithoutBase,
       .mtime = T + 20,
       .at_manifest_path = false,
       .second_file = true},
  };
  for (const auto& c : cases) {
    const FileFacts facts{
        .text = kText,
        .body = c.body,
        .mtime = c.mtime,
        .baseline = c.baseline,
        .exported = c.exported,
        .at_manifest_path = c.at_manifest_path,
        .vault_updated_at = c.vault_updated_at,
        .conflict_written = c.conflict_written,
        .note_written_by_another_file = c.second_file,
    };
    // A failed row does not stop the loop, and the name tells which one it was.
    EXPECT_EQ(decide_file(facts), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quorvel::exchange
