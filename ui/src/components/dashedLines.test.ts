import { describe, expect, it } from "vitest";
import { clipLine, dashPieces } from "./dashedLines";

const box = { left: 0, top: 0, right: 100, bottom: 100 };

describe("dashed lines", () => {
  it.each<[string, [number, number, number, number], [number, number] | null]>([
    ["inside", [10, 10, 90, 90], [0, 1]],
    ["crossing", [-100, 50, 200, 50], [1 / 3, 2 / 3]],
    ["outside", [-10, -10, -5, 200], null],
    ["vertical along the edge", [0, -50, 0, 50], [0.5, 1]],
  ])("clips a line %s", (_, [ax, ay, bx, by], part) => {
    expect(clipLine(ax, ay, bx, by, box)).toEqual(part);
  });

  it("cuts pieces from the line's start, only within the rectangle", () => {
    const pieces: number[][] = [];
    dashPieces(0, 50, 30, 50, [4, 5], box, (x0, _, x1) => pieces.push([x0, x1]));
    expect(pieces).toEqual([
      [0, 4],
      [9, 13],
      [18, 22],
      [27, 30],
    ]);
    // Started far to the left, the pattern keeps its phase where the line enters: 1,000 units in,
    // a period (9) began one unit before the edge.
    const entered: number[][] = [];
    dashPieces(-1000, 50, 20, 50, [4, 5], box, (x0, _, x1) => entered.push([x0, x1]));
    expect(entered).toEqual([
      [0, 3],
      [8, 12],
      [17, 20],
    ]);
  });
});
