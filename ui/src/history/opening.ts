// Which two revisions the history dialog compares when it opens: the newest
// against the most recent one whose text differs from it.
import type { HistoryEntry } from "../records";

export interface HistorySource {
  listNoteHistory(noteId: string): Promise<HistoryEntry[]>;
  loadNoteAtRev(noteId: string, rev: number): Promise<string>;
}

export interface Opening {
  entries: HistoryEntry[];
  left: number | null;
  right: number | null;
  /** Texts already read while choosing, by revision. */
  texts: Map<number, string>;
  error: string | null;
}

// The newest revision is compared with at most this many older ones.
export const OLDER_REVISIONS_TRIED = 19;

export async function chooseOpening(source: HistorySource, noteId: string): Promise<Opening> {
  const texts = new Map<number, string>();
  let entries: HistoryEntry[];
  let newestText: string;
  try {
    entries = await source.listNoteHistory(noteId);
    if (entries.length === 0) return { entries, left: null, right: null, texts, error: null };
    if (entries.length === 1) return { entries, left: null, right: entries[0]!.rev, texts, error: null };
    newestText = await source.loadNoteAtRev(noteId, entries[0]!.rev);
  } catch (error) {
    return { entries: [], left: null, right: null, texts, error: `Load history: ${String(error)}` };
  }
  const newest = entries[0]!.rev;
  texts.set(newest, newestText);
  for (const entry of entries.slice(1, 1 + OLDER_REVISIONS_TRIED)) {
    let text: string;
    try {
      text = await source.loadNoteAtRev(noteId, entry.rev);
    } catch {
      continue;
    }
    texts.set(entry.rev, text);
    if (text !== newestText) return { entries, left: entry.rev, right: newest, texts, error: null };
  }
  return { entries, left: entries[entries.length - 1]!.rev, right: newest, texts, error: null };
}

/** The header's count of revisions: "1 rev", "3 revs". */
export const revisionCount = (count: number) => `${count} rev${count === 1 ? "" : "s"}`;

/** One option of a side's picker. */
export function entryLabel(entry: HistoryEntry): string {
  return `rev ${entry.rev} · ${new Date(entry.created_at).toLocaleString()} · ${entry.device_id.slice(0, 6)}…`;
}

/** What the diff area says when the two sides hold no difference. */
export function sameContentText(left: number | null, right: number | null): string {
  if (left === right) return "Same revision selected on both sides.";
  if (left === null) return "Select a left revision to compare.";
  return "These revisions have identical content. Pick different ones above.";
}
