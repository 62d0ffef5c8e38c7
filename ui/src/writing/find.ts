// The find bar's search: case-blind, wrapping at both ends of the text.

/**
 * Lower case that keeps every character's position, so that a match found in
 * the folded text selects the same characters in the original ("İ" lower-cases
 * to two code units).
 */
export function foldCase(text: string): string {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return lower;
  let folded = "";
  for (const character of text) {
    const small = character.toLowerCase();
    folded += small.length === character.length ? small : character;
  }
  return folded;
}

/** Non-overlapping occurrences. */
export function countMatches(text: string, needle: string): number {
  if (needle === "") return 0;
  const haystack = foldCase(text);
  const wanted = foldCase(needle);
  let count = 0;
  for (let at = haystack.indexOf(wanted); at !== -1; at = haystack.indexOf(wanted, at + wanted.length)) count++;
  return count;
}

export function matchCountText(text: string, needle: string): string {
  if (needle === "") return "";
  const count = countMatches(text, needle);
  if (count === 0) return "no matches";
  return `${count} match${count === 1 ? "" : "es"}`;
}

export interface Match {
  start: number;
  end: number;
}

/** The next match from `position`, else the first one; the find position becomes its end. */
export function findNext(text: string, needle: string, position: number): Match | null {
  if (needle === "") return null;
  const haystack = foldCase(text);
  const wanted = foldCase(needle);
  let at = haystack.indexOf(wanted, position);
  if (at === -1) at = haystack.indexOf(wanted);
  return at === -1 ? null : { start: at, end: at + wanted.length };
}

/**
 * The last match that begins before the one ending at `position`, else the last
 * one. The find position then moves to the match's end as after Next, so that
 * repeated Previous finds walk back through every match and wrap; a search
 * start before the text's beginning wraps at once rather than finding the first
 * match again.
 */
export function findPrevious(text: string, needle: string, position: number): Match | null {
  if (needle === "") return null;
  const haystack = foldCase(text);
  const wanted = foldCase(needle);
  const from = position - wanted.length - 1;
  let at = from < 0 ? -1 : haystack.lastIndexOf(wanted, from);
  if (at === -1) at = haystack.lastIndexOf(wanted);
  return at === -1 ? null : { start: at, end: at + wanted.length };
}

/** The part of the text area's scrollable text that shows, and how tall one line is. */
export interface MatchView {
  /** The match's top and bottom, measured from the top of the scrollable text. */
  top: number;
  bottom: number;
  scrollTop: number;
  visibleHeight: number;
  lineHeight: number;
}

/**
 * Where the text area scrolls to bring a match into view: nowhere while the whole match shows,
 * else the match's line at the middle (a match taller than the view shows from its top).
 */
export function scrollToShowMatch({ top, bottom, scrollTop, visibleHeight, lineHeight }: MatchView): number | null {
  if (top >= scrollTop && bottom <= scrollTop + visibleHeight) return null;
  const middle = top - visibleHeight / 2 + lineHeight / 2;
  return Math.max(0, bottom - top > visibleHeight ? top : middle);
}
