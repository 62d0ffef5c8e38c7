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

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const GAP = 6;
const MARGIN = 12;

/**
 * Where the card of a link goes: below the link from its left edge; flipped to end
 * at the link's right edge, or to stand above it, where the window has no room;
 * never outside the window while it fits.
 */
export function placeCard(link: Box, card: { width: number; height: number }, view: { width: number; height: number }) {
  let left = link.left;
  if (left + card.width > view.width - MARGIN) left = link.right - card.width;
  left = Math.max(MARGIN, Math.min(left, view.width - MARGIN - card.width));
  let top = link.bottom + GAP;
  if (top + card.height > view.height - MARGIN) {
    const above = link.top - GAP - card.height;
    top = above >= MARGIN ? above : Math.max(MARGIN, view.height - MARGIN - card.height);
  }
  return { left, top };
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
