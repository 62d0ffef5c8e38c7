import { describe, expect, it } from "vitest";
import { lineAt, nodeAt } from "./graphViewHits";
import { lineBetween, placedNode } from "./graphViewTestGraph";

// Radius 4 × √4 = 8 graph units.
const node = (id: string, x?: number, y?: number) => placedNode(id, x, y, 4);
const line = lineBetween;

describe("what lies under the pointer", () => {
  it.each<[string, number, number, number, string | null]>([
    ["inside the upper of two overlapping nodes", 5, 0, 1, "b"],
    ["inside only the lower one", -8.5, 0, 1, "a"],
    ["just beyond the radius, within a pixel at zoom 1", 9.5, 0, 1, "b"],
    ["beyond the radius and the pixel", 10.5, 0, 1, null],
    ["a node not yet placed is never found", 100, 100, 1, null],
  ])("a node: %s", (_, x, y, zoom, id) => {
    const nodes = [node("a", 0, 0), node("b", 1, 0), node("c")];
    expect(nodeAt(nodes, x, y, zoom)?.id ?? null).toBe(id);
  });

  it.each<[string, number, number, number, string | null]>([
    ["on the line", 50, 0, 1, "a-b"],
    // Width 3.2 plus 4 pixels of reach: 3.6 pixels either side, so 3.6 units at zoom 1, 0.9 at zoom 4.
    ["3.5 pixels off at zoom 1", 50, 3.5, 1, "a-b"],
    ["3.5 units off at zoom 4 (14 pixels)", 50, 3.5, 4, null],
    ["0.8 units off at zoom 4", 50, 0.8, 4, "a-b"],
    ["beyond the line's end, in line with it", 110, 0, 1, null],
    ["where two lines cross, the one drawn last", 50, 50, 1, "c-d"],
  ])("a line: %s", (_, x, y, zoom, found) => {
    const a = node("a", 0, 0);
    const b = node("b", 100, 0);
    const c = node("c", 0, 100);
    const d = node("d", 100, 0);
    const e = node("e", 0, 0);
    const f = node("f", 100, 100);
    const lines = [line(a, b), line(e, f, "related"), line(c, d, "references")];
    const hit = lineAt(lines, x, y, zoom);
    expect(hit ? `${hit.edge.source}-${hit.edge.target}` : null).toBe(found);
  });
});
