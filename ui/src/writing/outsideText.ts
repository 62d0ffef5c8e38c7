// A text that came from elsewhere (an outside edit merged into the note) taking the place of the
// text being edited: the one range where the two differ, and where a position in the old text
// lands in the new one, so that a caret keeps its place among the characters around it.
import { diffChars } from "diff";

export interface DifferingRange {
  /** The old text from `from` to `to` becomes `insert`; all around it is the same in both. */
  from: number;
  to: number;
  insert: string;
}

export function differingRange(before: string, after: string): DifferingRange {
  const shorter = Math.min(before.length, after.length);
  let head = 0;
  while (head < shorter && before.charCodeAt(head) === after.charCodeAt(head)) head++;
  let tail = 0;
  while (tail < shorter - head && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail++;
  return { from: head, to: before.length - tail, insert: after.slice(head, after.length - tail) };
}

// Characters changed within the differing range up to this many are matched one by one; a
// larger change moves a position inside it to the nearest end of the new text instead.
const EDIT_BUDGET = 20_000;

/**
 * Where positions of `before` land in `after`. A position after text that was inserted moves on
 * with it, so text put in above the caret moves the caret down; a position inside removed text
 * lands where the removal was.
 */
export function positionMapper(before: string, after: string): (position: number) => number {
  const { from, to, insert } = differingRange(before, after);
  const shift = insert.length - (to - from);
  let parts: ReturnType<typeof diffChars> | undefined | null = null;
  return (position) => {
    if (position < from) return position;
    if (position >= to) return position + shift;
    parts ??= diffChars(before.slice(from, to), insert, { maxEditLength: EDIT_BUDGET });
    if (!parts) return Math.min(position, from + insert.length);
    let oldAt = from;
    let newAt = from;
    for (const part of parts) {
      const length = part.value.length;
      if (part.added) {
        newAt += length;
        continue;
      }
      if (position < oldAt + length) return part.removed ? newAt : newAt + (position - oldAt);
      oldAt += length;
      if (!part.removed) newAt += length;
    }
    return newAt;
  };
}
