// Dashed lines drawn as plain pieces of one path per look. A canvas asked to dash a path of
// thousands of lines takes seconds per frame in software; pieces cut here, only within sight,
// cost no more than solid lines of the same length.
import type { DrawnLink, LineLook } from "../state/graphView";

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// Pieces a frame may hold; past that the dashed lines are drawn solid for the frame.
const MAX_PIECES = 20_000;

/** The part [t0, t1] of the line from a to b (t from 0 to 1) inside the rectangle, or null. */
export function clipLine(ax: number, ay: number, bx: number, by: number, rect: Rect): [number, number] | null {
  let t0 = 0;
  let t1 = 1;
  const dx = bx - ax;
  const dy = by - ay;
  const edges: [number, number][] = [
    [-dx, ax - rect.left],
    [dx, rect.right - ax],
    [-dy, ay - rect.top],
    [dy, rect.bottom - ay],
  ];
  for (const [p, q] of edges) {
    if (p === 0) {
      if (q < 0) return null;
      continue;
    }
    const t = q / p;
    if (p < 0) t0 = Math.max(t0, t);
    else t1 = Math.min(t1, t);
    if (t0 > t1) return null;
  }
  return [t0, t1];
}

/**
 * Calls `piece` with each drawn piece of the dashed line from a to b that lies in the rectangle,
 * the pattern starting at a. Returns the number of pieces.
 */
export function dashPieces(
  ax: number,
  ay: number,
  bx: number,
  by: number,
  dash: readonly [number, number],
  rect: Rect,
  piece: (x0: number, y0: number, x1: number, y1: number) => void,
): number {
  const length = Math.hypot(bx - ax, by - ay);
  const clipped = clipLine(ax, ay, bx, by, rect);
  if (!clipped || length === 0) return 0;
  const [drawn, gap] = dash;
  const period = drawn + gap;
  const from = clipped[0] * length;
  const to = clipped[1] * length;
  const ux = (bx - ax) / length;
  const uy = (by - ay) / length;
  let count = 0;
  for (let start = Math.floor(from / period) * period; start < to; start += period) {
    const s = Math.max(start, from);
    const e = Math.min(start + drawn, to);
    if (e <= s) continue;
    piece(ax + ux * s, ay + uy * s, ax + ux * e, ay + uy * e);
    count++;
  }
  return count;
}

type Placed = { x: number; y: number };
const placed = (end: DrawnLink["source"]): end is Placed & DrawnLink["source"] =>
  typeof end !== "string" && end.x !== undefined && end.y !== undefined;

type Paths = Map<string, { look: LineLook; path: Path2D }>;

function pathFor(paths: Paths, look: LineLook): Path2D {
  const key = `${look.color} ${look.width}`;
  let entry = paths.get(key);
  if (!entry) paths.set(key, (entry = { look, path: new Path2D() }));
  return entry.path;
}

/** Draws the dashed lines among `links` (dash lengths in screen pixels) at zoom `scale`. */
export function drawDashedLines(
  ctx: CanvasRenderingContext2D,
  links: readonly DrawnLink[],
  sight: Rect,
  scale: number,
  look: (link: DrawnLink) => LineLook,
): void {
  const paths: Paths = new Map();
  let pieces = 0;
  for (const link of links) {
    const { source: a, target: b } = link;
    const dash = link.style.dash;
    if (!dash || !placed(a) || !placed(b)) continue;
    const path = pathFor(paths, look(link));
    pieces += dashPieces(a.x, a.y, b.x, b.y, [dash[0] / scale, dash[1] / scale], sight, (x0, y0, x1, y1) => {
      path.moveTo(x0, y0);
      path.lineTo(x1, y1);
    });
    // Too much to dash in one frame: the frame draws them solid.
    if (pieces > MAX_PIECES) return drawSolid(ctx, links, scale, look);
  }
  stroke(ctx, paths, scale);
}

function drawSolid(ctx: CanvasRenderingContext2D, links: readonly DrawnLink[], scale: number, look: (link: DrawnLink) => LineLook) {
  const paths: Paths = new Map();
  for (const link of links) {
    const { source: a, target: b } = link;
    if (!link.style.dash || !placed(a) || !placed(b)) continue;
    const path = pathFor(paths, look(link));
    path.moveTo(a.x, a.y);
    path.lineTo(b.x, b.y);
  }
  stroke(ctx, paths, scale);
}

function stroke(ctx: CanvasRenderingContext2D, paths: Paths, scale: number) {
  ctx.save();
  ctx.setLineDash([]);
  for (const { look, path } of paths.values()) {
    ctx.strokeStyle = look.color;
    ctx.lineWidth = look.width / scale;
    ctx.stroke(path);
  }
  ctx.restore();
}
