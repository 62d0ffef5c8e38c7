// What lies under the pointer in the graph view, found from the layout's positions: the view draws
// on a canvas, so it looks nodes and lines up itself.
import { nodeRadius, type DrawnLink, type DrawnNode } from "./graphView";

// Lines are easier to hit than they are wide, by this many screen pixels.
const LINE_REACH = 4;

type Placed = DrawnNode & { x: number; y: number };
const placed = (end: DrawnLink["source"] | DrawnNode): end is Placed =>
  typeof end !== "string" && end.x !== undefined && end.y !== undefined;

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

/** The line at graph point (x, y) at zoom `zoom` (widths in screen pixels): the one drawn last. */
export function lineAt(links: readonly DrawnLink[], x: number, y: number, zoom: number): DrawnLink | null {
  for (let i = links.length - 1; i >= 0; i--) {
    const link = links[i];
    if (!link) continue;
    const { source: a, target: b, style } = link;
    if (!placed(a) || !placed(b)) continue;
    const reach = (style.width / 2 + LINE_REACH / 2) / zoom;
    if (Math.min(a.x, b.x) - reach > x || Math.max(a.x, b.x) + reach < x) continue;
    if (Math.min(a.y, b.y) - reach > y || Math.max(a.y, b.y) + reach < y) continue;
    if (segmentDistance(x, y, a.x, a.y, b.x, b.y) <= reach) return link;
  }
  return null;
}
