// The texts the sync dialog and the inspector show for a web pull or push.
import type { WebPullSummary, WebPushSummary } from "../records";

export interface Report {
  text: string;
  error: boolean;
}

const MAX_TITLES = 10;

function titleLines(titles: string[]): string {
  return titles
    .slice(0, MAX_TITLES)
    .map((title) => `\n  • ${title}`)
    .join("");
}

export function pullReport(s: WebPullSummary): Report {
  let text =
    `Pulled ${s.imported_notes} new/changed · ${s.skipped_unchanged} unchanged · ${s.imported_folders} folders · ` +
    `auto-merged ${s.auto_merged} (skipped ${s.skipped} deleted, ${s.decrypt_errors} decrypt errors)`;
  if (s.conflicts > 0) {
    text +=
      `\n\n⚠ ${s.conflicts} conflict(s) — local edits and web edits collided. Conflict markers written into note body; ` +
      `resolve in editor and Pull/Push again.` +
      titleLines(s.conflict_titles);
  }
  return { text, error: s.conflicts > 0 };
}

export function pullToast(s: WebPullSummary): Report {
  if (s.conflicts > 0) return { text: `Pull: ${s.conflicts} conflict(s) — see panel`, error: true };
  return { text: `Pulled ${s.imported_notes} notes · ${s.auto_merged} auto-merged`, error: false };
}

// Rows the push could not read stay on this device only: every report says so, as an error.
function unreadablePart(s: WebPushSummary): string {
  return s.unreadable_rows > 0 ? ` · ${s.unreadable_rows} unreadable, not sent` : "";
}

export function pushReport(s: WebPushSummary): Report {
  let text =
    `Pushed ${s.pushed_notes} · auto-merged ${s.auto_merged} · ${s.skipped_unchanged} unchanged skipped.` +
    unreadablePart(s);
  if (s.conflicts > 0) {
    text +=
      `\n\n⚠ ${s.conflicts} conflict(s) — web and desktop both edited the same line(s). Conflict markers written ` +
      `into the local note; resolve in the editor and Push again.` +
      titleLines(s.conflict_titles);
  }
  return { text, error: s.conflicts > 0 || s.unreadable_rows > 0 };
}

export function pushToast(s: WebPushSummary): Report {
  if (s.conflicts > 0) return { text: `Push: ${s.conflicts} conflict(s) — see panel`, error: true };
  return {
    text: `Pushed ${s.pushed_notes} · ${s.skipped_unchanged} unchanged${unreadablePart(s)}`,
    error: s.unreadable_rows > 0,
  };
}

function counted(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? "" : "s"}`;
}

function conflictsPart(conflicts: number): string {
  return conflicts > 0 ? ` · ${conflicts} conflict(s)` : "";
}

// The inspector's one-line messages.
export function pullMessage(s: WebPullSummary): Report {
  return {
    text: `Pulled ${counted(s.imported_notes, "note")}, ${counted(s.imported_folders, "folder")}${conflictsPart(s.conflicts)}`,
    error: s.conflicts > 0,
  };
}

export function pushMessage(s: WebPushSummary): Report {
  return {
    text:
      `Pushed ${counted(s.pushed_notes, "note")}, ${counted(s.pushed_folders, "folder")}${conflictsPart(s.conflicts)}` +
      unreadablePart(s),
    error: s.conflicts > 0 || s.unreadable_rows > 0,
  };
}

/** One half of a background run as the timer's event reports it: its counts, or its failure. */
interface BackgroundHalf {
  error?: unknown;
  unreadable_rows?: unknown;
}

function halfOf(payload: unknown, key: "pull" | "push"): BackgroundHalf | null {
  if (typeof payload !== "object" || payload === null) return null;
  const half = (payload as Record<string, unknown>)[key];
  return typeof half === "object" && half !== null ? (half as BackgroundHalf) : null;
}

/**
 * What a background run ("auto-sync:cloud") has to tell as errors, the way a manual run tells
 * them: each failed half, and rows the push could not read. Nothing for a run that went through
 * or that found the vault locked.
 */
export function backgroundRunFailures(payload: unknown): string[] {
  const failures: string[] = [];
  const pulled = halfOf(payload, "pull");
  const pushed = halfOf(payload, "push");
  if (pulled?.error !== undefined) failures.push(`Auto sync: pull failed: ${String(pulled.error)}`);
  if (pushed?.error !== undefined) failures.push(`Auto sync: push failed: ${String(pushed.error)}`);
  const unreadable = pushed?.unreadable_rows;
  if (typeof unreadable === "number" && unreadable > 0) failures.push(`Auto sync: ${unreadable} unreadable, not sent`);
  return failures;
}
