// Laid-out nodes and lines for the graph view's tests.
import { edgeStyle, type DrawnLink, type DrawnNode } from "./graphView";

/** A node titled "Note <id>" at (x, y), or not yet placed, of the given value. */
export const placedNode = (id: string, x: number | undefined, y: number | undefined, value = 1.25): DrawnNode => ({
  id,
  node: { id, title: `Note ${id}`, folder_id: null, tags: [], word_count: 0 },
  color: "#123456",
  value,
  x,
  y,
});

/** A line of the given kind from a to b, its ends already placed as the layout places them. */
export const lineBetween = (a: DrawnNode, b: DrawnNode, kind = "wikilink"): DrawnLink => ({
  source: a,
  target: b,
  edge: { source: a.id, target: b.id, kind, label: null },
  style: edgeStyle(kind),
});
