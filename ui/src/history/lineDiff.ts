// Two revisions of a note compared line by line. jsdiff's Myers search does the
// work over lines interned as numbers; a search that would exceed its budget of
// edits (two large, wholly different texts) falls back to the common head and
// tail with everything between them removed and added, so the dialog never
// hangs on a big note.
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
export const EDIT_BUDGET = 3000;

function intern(left: readonly string[], right: readonly string[]): [number[], number[]] {
  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) {
      id = ids.size;
      ids.set(line, id);
    }
    return id;
  };
  return [left.map(idOf), right.map(idOf)];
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
  const [leftIds, rightIds] = intern(left, right);
  const changes = diffArrays(leftIds, rightIds, { maxEditLength: budget });
  if (!changes) return counted(headAndTail(left, right));
  const rows: DiffRow[] = [];
  let i = 0;
  let j = 0;
  for (const change of changes) {
    const count = change.value.length;
    if (change.removed) {
      for (let k = 0; k < count; k++) rows.push({ kind: "del", left: left[i++]! });
    } else if (change.added) {
      for (let k = 0; k < count; k++) rows.push({ kind: "add", right: right[j++]! });
    } else {
      for (let k = 0; k < count; k++) rows.push({ kind: "same", left: left[i++]!, right: right[j++]! });
    }
  }
  return counted(rows);
}
