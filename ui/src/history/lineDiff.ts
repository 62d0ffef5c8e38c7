// Two revisions of a note compared line by line. Lines that occur on one side
// only can never be common, so they are set aside before jsdiff's Myers search
// runs over the remaining lines (interned as numbers); each then goes back as a
// deletion or an addition between the common lines around it. A search that
// would still exceed its budget of edits (large, reordered texts) falls back to
// the common head and tail with everything between them removed and added, so
// the dialog never hangs on a big note.
import { diffArrays } from "diff";

export type DiffRow =
  | { kind: "same"; left: string; right: string }
  | { kind: "del"; left: string }
  | { kind: "add"; right: string };

export interface LineDiff {
  rows: DiffRow[];
  added: number;
  removed: number;
  same: number;
}

/** An empty text is one empty line; a carriage return stays part of its line. */
export function splitLines(text: string): string[] {
  return text.split("\n");
}

// Edit lengths up to this many lines are searched for a shortest script; the
// search's cost grows with the square of it.
export const EDIT_BUDGET = 1000;

interface Interned {
  leftIds: number[];
  rightIds: number[];
  /** Per id: seen on the left (1), on the right (2) or both (3). */
  sides: Uint8Array;
}

function intern(left: readonly string[], right: readonly string[]): Interned {
  const ids = new Map<string, number>();
  const seen: number[] = [];
  const idOf = (side: number) => (line: string) => {
    let id = ids.get(line);
    if (id === undefined) {
      id = ids.size;
      ids.set(line, id);
      seen.push(0);
    }
    seen[id]! |= side;
    return id;
  };
  const leftIds = left.map(idOf(1));
  const rightIds = right.map(idOf(2));
  return { leftIds, rightIds, sides: Uint8Array.from(seen) };
}

function counted(rows: DiffRow[]): LineDiff {
  let added = 0;
  let removed = 0;
  for (const row of rows) {
    if (row.kind === "add") added++;
    else if (row.kind === "del") removed++;
  }
  return { rows, added, removed, same: rows.length - added - removed };
}

function headAndTail(left: readonly string[], right: readonly string[]): DiffRow[] {
  let head = 0;
  while (head < left.length && head < right.length && left[head] === right[head]) head++;
  let tail = 0;
  while (tail < left.length - head && tail < right.length - head && left[left.length - 1 - tail] === right[right.length - 1 - tail]) tail++;
  const rows: DiffRow[] = [];
  for (let i = 0; i < head; i++) rows.push({ kind: "same", left: left[i]!, right: right[i]! });
  for (let i = head; i < left.length - tail; i++) rows.push({ kind: "del", left: left[i]! });
  for (let j = head; j < right.length - tail; j++) rows.push({ kind: "add", right: right[j]! });
  for (let i = left.length - tail; i < left.length; i++) rows.push({ kind: "same", left: left[i]!, right: right[i - left.length + right.length]! });
  return rows;
}

export function lineDiff(leftText: string, rightText: string, budget: number = EDIT_BUDGET): LineDiff {
  const left = splitLines(leftText);
  const right = splitLines(rightText);
  if (leftText === rightText) return counted(left.map((line) => ({ kind: "same", left: line, right: line })));
  const { leftIds, rightIds, sides } = intern(left, right);
  // Positions of the lines found on both sides.
  const leftShared: number[] = [];
  const rightShared: number[] = [];
  leftIds.forEach((id, i) => sides[id] === 3 && leftShared.push(i));
  rightIds.forEach((id, j) => sides[id] === 3 && rightShared.push(j));
  const changes = diffArrays(
    leftShared.map((i) => leftIds[i]!),
    rightShared.map((j) => rightIds[j]!),
    { maxEditLength: budget },
  );
  if (!changes) return counted(headAndTail(left, right));

  const rows: DiffRow[] = [];
  let i = 0;
  let j = 0;
  let sharedLeft = 0;
  let sharedRight = 0;
  // Every line up to (not including) these positions goes out: the left ones first.
  const flushTo = (leftEnd: number, rightEnd: number) => {
    while (i < leftEnd) rows.push({ kind: "del", left: left[i++]! });
    while (j < rightEnd) rows.push({ kind: "add", right: right[j++]! });
  };
  for (const change of changes) {
    const count = change.value.length;
    if (change.removed) sharedLeft += count;
    else if (change.added) sharedRight += count;
    else {
      for (let k = 0; k < count; k++) {
        flushTo(leftShared[sharedLeft]!, rightShared[sharedRight]!);
        rows.push({ kind: "same", left: left[i++]!, right: right[j++]! });
        sharedLeft++;
        sharedRight++;
      }
    }
  }
  flushTo(left.length, right.length);
  return counted(rows);
}
