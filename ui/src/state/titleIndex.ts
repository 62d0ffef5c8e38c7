import type { NoteSummary } from "../records";

/**
 * Note ids by title, for wikilinks. A list refreshed after a save mostly names
 * the same titles; the previous index is then kept, so that what renders links
 * from it (a preview of a long note) is not redone for nothing.
 */
export function titleIndex(notes: readonly NoteSummary[], previous?: ReadonlyMap<string, string>): ReadonlyMap<string, string> {
  const index = new Map<string, string>();
  for (const note of notes) index.set(note.title, note.id);
  if (previous && previous.size === index.size && [...index].every(([title, id]) => previous.get(title) === id)) return previous;
  return index;
}
