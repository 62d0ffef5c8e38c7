import type { ExportSummary, ImportSummary } from "../records";

/** The alert after a folder export. */
export function exportSummaryText(summary: ExportSummary): string {
  return `Exported ${summary.written_notes} notes + ${summary.written_folders} folders to:\n${summary.target_dir}`;
}

/** The alert after a folder import: the four counts, then the conflicts and their first ten files, then the
 * first ten files that could not be given their new note's id, then the first ten files that could not be read. */
export function importSummaryText(summary: ImportSummary): string {
  const lines = [
    `Updated: ${summary.imported_notes}`,
    `New: ${summary.created_notes}`,
    `Unchanged: ${summary.unchanged_skipped}`,
    `Vault newer: ${summary.vault_newer_skipped}`,
  ];
  if (summary.conflicts > 0) {
    lines.push("", `⚠ ${summary.conflicts} conflict(s).`);
    for (const file of summary.conflict_files.slice(0, 10)) lines.push(`  ${file}`);
  }
  const without = summary.files_without_id;
  if (without.length > 0) {
    lines.push("", `⚠ ${without.length} file(s) could not take their note's id; importing them again makes new notes.`);
    for (const file of without.slice(0, 10)) lines.push(`  ${file}`);
  }
  const unreadable = summary.unreadable_files;
  if (unreadable.length > 0) {
    lines.push("", `⚠ ${unreadable.length} file(s) could not be read (unreadable or not UTF-8) and were skipped.`);
    for (const file of unreadable.slice(0, 10)) lines.push(`  ${file}`);
  }
  return lines.join("\n");
}
