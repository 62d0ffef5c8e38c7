import { describe, expect, it } from "vitest";
import { lineDiff, type DiffRow } from "./lineDiff";

/** Rows written compactly: "=a", "-b", "+c". */
const shorthand = (rows: DiffRow[]) =>
  rows.map((row) => (row.kind === "same" ? `=${row.left}` : row.kind === "del" ? `-${row.left}` : `+${row.right}`));

describe("line diff", () => {
  it.each([
    ["a line removed and one added", "a\nb\nc", "a\nc\nd", ["=a", "-b", "=c", "+d"]],
    ["swapped lines: the deletion comes first", "x\ny", "y\nx", ["-x", "=y", "+x"]],
    ["identical texts", "a\nb", "a\nb", ["=a", "=b"]],
    ["both sides empty: one empty line each", "", "", ["="]],
    ["empty left side", "", "a\nb", ["-", "+a", "+b"]],
    ["empty right side", "a\nb", "", ["-a", "-b", "+"]],
    ["a trailing line feed added is one empty line more", "a\nb", "a\nb\n", ["=a", "=b", "+"]],
    ["a trailing line feed removed", "a\n", "a", ["=a", "-"]],
    ["CRLF on both sides compares equal", "a\r\nb\r\n", "a\r\nb\r\n", ["=a\r", "=b\r", "="]],
    ["CRLF against LF: the carriage return is part of the line", "a\r\nb", "a\nb", ["-a\r", "+a", "=b"]],
    ["a changed middle line", "a\nx\nb", "a\ny\nb", ["=a", "-x", "+y", "=b"]],
    ["repeated lines", "a\na\nb", "a\nb\nb", ["=a", "-a", "=b", "+b"]],
    ["lines of one side only around reordered ones", "x\ny\nu", "y\nv\nx", ["-x", "=y", "-u", "+v", "+x"]],
    ["a line of one side only between common ones", "a\nold\nb", "a\nb\nnew", ["=a", "-old", "=b", "+new"]],
  ])("%s", (_, left, right, rows) => {
    expect(shorthand(lineDiff(left, right).rows)).toEqual(rows);
  });

  it("counts added, removed and same rows", () => {
    const diff = lineDiff("a\nb\nc", "a\nc\nd\ne");
    expect([diff.added, diff.removed, diff.same]).toEqual([2, 1, 2]);
  });

  it("keeps common head and tail when the edit budget runs out", () => {
    const middle = Array.from({ length: 50 }, (_, i) => `l${i}`);
    const left = ["head", ...middle, "tail"].join("\n");
    const right = ["head", ...[...middle].reverse(), "tail"].join("\n");
    const rows = lineDiff(left, right, 10).rows;
    expect(shorthand(rows.slice(0, 2))).toEqual(["=head", "-l0"]);
    expect(shorthand(rows.slice(-2))).toEqual(["+l0", "=tail"]);
    expect(rows.filter((row) => row.kind === "del")).toHaveLength(50);
    expect(rows.filter((row) => row.kind === "add")).toHaveLength(50);
  });

  it("every line of both sides appears once, in order, whatever the path", () => {
    const left = "p\nq\nr\ns\nt\nq\nr";
    const right = "q\nr\nx\nt\np\nq";
    for (const budget of [1, 100]) {
      const rows = lineDiff(left, right, budget).rows;
      expect(rows.flatMap((row) => (row.kind === "add" ? [] : [row.left])).join("\n")).toBe(left);
      expect(rows.flatMap((row) => (row.kind === "del" ? [] : [row.right])).join("\n")).toBe(right);
    }
  });
});
