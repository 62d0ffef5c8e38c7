// The hover card of a wikilink in the preview: what it shows of the linked note,
// and the page's cache of the notes already shown in a card.
import type { NoteFull } from "../records";

export const CARD_EXCERPT_LENGTH = 400;
export const CARD_TAGS = 5;

export interface CardContent {
  title: string;
  tags: string[];
  /** The beginning of the trimmed body; null for a blank body. */
  excerpt: string | null;
}

export function cardContent(note: Pick<NoteFull, "title" | "tags" | "body">): CardContent {
  const body = note.body.trim();
  let excerpt: string | null = null;
  if (body !== "") {
    let end = Math.min(body.length, CARD_EXCERPT_LENGTH);
    // A character outside the basic plane is not cut in half.
    const last = body.charCodeAt(end - 1);
    if (end < body.length && last >= 0xd800 && last <= 0xdbff) end--;
    excerpt = body.slice(0, end) + (body.length > CARD_EXCERPT_LENGTH ? "…" : "");
  }
  return { title: note.title || "(untitled)", tags: note.tags.slice(0, CARD_TAGS), excerpt };
}

/** The tooltip of a wikilink: its title, or why it leads nowhere. */
export const wikilinkTooltip = (title: string, broken: boolean) => (broken ? `No note named "${title}"` : title);

// Filled on first use and kept for the page's lifetime: a card shows the note as
// it was first loaded.
const cache = new Map<string, NoteFull>();

export const cachedNote = (id: string) => cache.get(id);

export async function cardNote(id: string, load: (id: string) => Promise<NoteFull>): Promise<NoteFull> {
  const known = cache.get(id);
  if (known) return known;
  const note = await load(id);
  cache.set(id, note);
  return note;
}
