// Dashed lines cut into plain pieces. A canvas asked to dash a path of thousands of lines takes
// seconds per frame in software; pieces cut here, only within sight, cost no more than solid
// lines of the same length.

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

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
