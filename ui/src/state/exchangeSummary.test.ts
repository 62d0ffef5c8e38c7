import { describe, expect, it } from "vitest";
import { exportSummaryText, importSummaryText } from "./exchangeSummary";

describe("exchange summaries", () => {
  it("reports an export", () => {
    expect(exportSummaryText({ written_notes: 12, written_folders: 3, target_dir: "/home/a/out" })).toBe(
      "Exported 12 notes + 3 folders to:\n/home/a/out",
    );
  });

  it("reports an import without conflicts in four lines", () => {
    const summary = { imported_notes: 2, created_notes: 1, unchanged_skipped: 7, vault_newer_skipped: 0, conflicts: 0, conflict_files: [], files_without_id: [], unreadable_files: [], target_dir: "/x" };
    expect(importSummaryText(summary)).toBe("Updated: 2\nNew: 1\nUnchanged: 7\nVault newer: 0");
  });

  it("lists the first ten of twelve conflict files", () => {
    const files = Array.from({ length: 12 }, (_, i) => `/x/f${i}.md`);
    const summary = { imported_notes: 0, created_notes: 0, unchanged_skipped: 0, vault_newer_skipped: 1, conflicts: 12, conflict_files: files, files_without_id: [], unreadable_files: [], target_dir: "/x" };
    const lines = importSummaryText(summary).split("\n");
    expect(lines.slice(0, 6)).toEqual(["Updated: 0", "New: 0", "Unchanged: 0", "Vault newer: 1", "", "⚠ 12 conflict(s)."]);
    expect(lines.slice(6)).toEqual(files.slice(0, 10).map((f) => `  ${f}`));
  });

  it("names the files that could not take their note's id after the conflicts", () => {
    const summary = { imported_notes: 0, created_notes: 2, unchanged_skipped: 0, vault_newer_skipped: 0, conflicts: 1, conflict_files: ["/x/c.md"], files_without_id: ["/x/ro.md"], unreadable_files: [], target_dir: "/x" };
    expect(importSummaryText(summary).split("\n").slice(4)).toEqual([
      "",
      "⚠ 1 conflict(s).",
      "  /x/c.md",
      "",
      "⚠ 1 file(s) could not take their note's id; importing them again makes new notes.",
      "  /x/ro.md",
    ]);
  });

  it("names the files that could not be read, last", () => {
    const summary = { imported_notes: 1, created_notes: 0, unchanged_skipped: 0, vault_newer_skipped: 0, conflicts: 0, conflict_files: [], files_without_id: ["/x/ro.md"], unreadable_files: ["/x/latin1.md", "/x/sub/bad.md"], target_dir: "/x" };
    expect(importSummaryText(summary).split("\n").slice(4)).toEqual([
      "",
      "⚠ 1 file(s) could not take their note's id; importing them again makes new notes.",
      "  /x/ro.md",
      "",
      "⚠ 2 file(s) could not be read (unreadable or not UTF-8) and were skipped.",
      "  /x/latin1.md",
      "  /x/sub/bad.md",
    ]);
  });
});
