// What lies under the pointer in the graph view, found from the layout's positions: the view draws
// on a canvas, so it looks nodes and lines up itself.
import { nodeRadius, type DrawnGraph, type DrawnNode } from "./graphView";

// Lines are easier to hit than they are wide, by this many screen pixels.
const LINE_REACH = 4;

type Placed = DrawnNode & { x: number; y: number };
const placed = (node: DrawnNode): node is Placed => node.x !== undefined && node.y !== undefined;

/** The node at graph point (x, y) at zoom `zoom`: of overlapping nodes the one drawn last. */
export function nodeAt(nodes: readonly DrawnNode[], x: number, y: number, zoom: number): DrawnNode | null {
  const pad = 1 / zoom;
  for (let i = nodes.length - 1; i >= 0; i--) {
    const node = nodes[i];
    if (!node || !placed(node)) continue;
    const reach = nodeRadius(node.value) + pad;
    const dx = node.x - x;
    const dy = node.y - y;
    if (dx * dx + dy * dy <= reach * reach) return node;
  }
  return null;
}

/** Distance from (x, y) to the segment from a to b. */
export function segmentDistance(x: number, y: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const span = dx * dx + dy * dy;
  const t = span === 0 ? 0 : Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / span));
  return Math.hypot(x - (ax + t * dx), y - (ay + t * dy));
}

/**
 * The line at graph point (x, y) at zoom `zoom` (widths in screen pixels): the one drawn last, as
 * its index among the graph's lines, or -1. Node i's place is at (2i, 2i + 1) of `places`.
 */
export function lineAt(graph: DrawnGraph, places: Float64Array, x: number, y: number, zoom: number): number {
  const { links, lines, styles } = graph;
  for (let i = links.length - 1; i >= 0; i--) {
    const line = links[i] ?? 0;
    const a = 2 * (lines.source[line] ?? 0);
    const b = 2 * (lines.target[line] ?? 0);
    const ax = places[a] ?? NaN;
    const ay = places[a + 1] ?? NaN;
    const bx = places[b] ?? NaN;
    const by = places[b + 1] ?? NaN;
    const style = styles[lines.kind[line] ?? 0];
    // An end not laid out yet has NaN for its place.
    if (!style || Number.isNaN(ax + ay + bx + by)) continue;
    const reach = (style.width / 2 + LINE_REACH / 2) / zoom;
    if (Math.min(ax, bx) - reach > x || Math.max(ax, bx) + reach < x) continue;
    if (Math.min(ay, by) - reach > y || Math.max(ay, by) + reach < y) continue;
    if (segmentDistance(x, y, ax, ay, bx, by) <= reach) return line;
  }
  return -1;
}
