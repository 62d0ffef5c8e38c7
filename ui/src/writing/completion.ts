// Wikilink completion: "[[" and the beginning of a title offer the notes whose
// titles hold what was typed.
import type { NoteSummary } from "../records";
import { lineStartBefore } from "./edit";

export const COMPLETION_ROWS = 8;
const collator = new Intl.Collator();

/** The unclosed "[[" before the caret on its line, and the text typed after it. */
export function wikilinkQuery(text: string, caret: number): { start: number; query: string } | null {
  if (caret < 2) return null;
  const start = text.lastIndexOf("[[", caret - 2);
  if (start === -1 || start < lineStartBefore(text, caret)) return null;
  const query = text.slice(start + 2, caret);
  return query.includes("]]") ? null : { start, query };
}

export function completionRows(notes: readonly NoteSummary[], query: string): NoteSummary[] {
  const wanted = query.toLowerCase();
  const found = notes
    .map((note) => ({ note, title: (note.title ?? "").toLowerCase() }))
    .filter((row) => row.title.includes(wanted));
  found.sort((a, b) => {
    const aFirst = a.title.startsWith(wanted);
    if (aFirst !== b.title.startsWith(wanted)) return aFirst ? -1 : 1;
    return collator.compare(a.title, b.title);
  });
  return found.slice(0, COMPLETION_ROWS).map((row) => row.note);
}

/** A completion row's hint: the note's first two tags. */
export const tagsHint = (note: NoteSummary) =>
  note.tags
    .slice(0, 2)
    .map((tag) => `#${tag}`)
    .join(" ");
