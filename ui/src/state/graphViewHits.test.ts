import { describe, expect, it } from "vitest";
import { edgeOf } from "./graphModel";
import { lineAt, nodeAt } from "./graphViewHits";
import { laidOutGraph } from "./graphViewTestGraph";

// 144 words: value 4, radius 4 × √4 = 8 graph units.
const WORDS = 144;

describe("what lies under the pointer", () => {
  it.each<[string, number, number, number, string | null]>([
    ["inside the upper of two overlapping nodes", 5, 0, 1, "b"],
    ["inside only the lower one", -8.5, 0, 1, "a"],
    ["just beyond the radius, within a pixel at zoom 1", 9.5, 0, 1, "b"],
    ["beyond the radius and the pixel", 10.5, 0, 1, null],
    ["a node not yet placed is never found", 100, 100, 1, null],
  ])("a node: %s", (_, x, y, zoom, id) => {
    const { graph } = laidOutGraph([["a", 0, 0], ["b", 1, 0], ["c"]], [], WORDS);
    expect(nodeAt(graph.nodes, x, y, zoom)?.id ?? null).toBe(id);
  });

  it.each<[string, number, number, number, string | null]>([
    ["on the line", 50, 0, 1, "a-b"],
    // Width 3.2 plus 4 pixels of reach: 3.6 pixels either side, so 3.6 units at zoom 1, 0.9 at zoom 4.
    ["3.5 pixels off at zoom 1", 50, 3.5, 1, "a-b"],
    ["3.5 units off at zoom 4 (14 pixels)", 50, 3.5, 4, null],
    ["0.8 units off at zoom 4", 50, 0.8, 4, "a-b"],
    ["beyond the line's end, in line with it", 110, 0, 1, null],
    ["where two lines cross, the one drawn last", 50, 50, 1, "c-d"],
    ["a line to a node not yet placed is never found", 50, 150, 1, null],
  ])("a line: %s", (_, x, y, zoom, found) => {
    const { model, graph, places } = laidOutGraph(
      [["a", 0, 0], ["b", 100, 0], ["c", 0, 100], ["d", 100, 0], ["e", 0, 0], ["f", 100, 100], ["g"]],
      [["a", "b"], ["e", "f", "related"], ["c", "d", "references"], ["c", "g"]],
      WORDS,
    );
    const hit = lineAt(graph, places, x, y, zoom);
    const edge = hit < 0 ? null : edgeOf(model, hit);
    expect(edge ? `${edge.source}-${edge.target}` : null).toBe(found);
  });
});
