// The force-directed layout of the graph view: the renderer's own forces (springs along the lines,
// repulsion between nodes, a pull to the centre) with the view's settings, run over the drawn nodes.
import { forceCenter, forceLink, forceManyBody, forceSimulation } from "d3-force-3d";
import type { GraphLines } from "./graphModel";

/** The layout stops after this many steps, or once it has run this long, as the renderer does. */
export const LAYOUT_STEPS = 300;
export const LAYOUT_TIME_MS = 15_000;
const ALPHA_DECAY = 0.02;
const VELOCITY_DECAY = 0.28;

interface Body {
  x?: number;
  y?: number;
  index?: number;
}

export interface Layout {
  /** One step of the layout. */
  step(): void;
  readonly steps: number;
  /** Writes each drawn node's place at (2i, 2i + 1) for graph node i; other nodes get NaN. */
  write(into: Float64Array): void;
}

// Where the layout puts new nodes: on a spiral at the golden angle, as the renderer's does.
const FIRST_RADIUS = 10;
const GOLDEN_ANGLE = Math.PI * (3 - Math.sqrt(5));

/**
 * The places the layout starts from, the n-th shown node at the spiral's n-th point, written as
 * `write` writes them: known before the layout's forces are set up, which takes a while.
 */
export function firstPlaces(shown: Uint8Array, into: Float64Array): void {
  into.fill(NaN);
  let n = 0;
  for (let i = 0; i < shown.length; i++) {
    if (!shown[i]) continue;
    const radius = FIRST_RADIUS * Math.sqrt(0.5 + n);
    into[2 * i] = radius * Math.cos(n * GOLDEN_ANGLE);
    into[2 * i + 1] = radius * Math.sin(n * GOLDEN_ANGLE);
    n++;
  }
}

/**
 * A layout of the nodes marked in `shown` (one byte per graph node) and of the lines whose two
 * ends are both shown. The nodes start where the renderer puts new nodes, in graph order.
 */
export function createLayout(lines: GraphLines, shown: Uint8Array): Layout {
  const bodies: Body[] = [];
  const graphIndex: number[] = [];
  const bodyOf = new Int32Array(shown.length).fill(-1);
  for (let i = 0; i < shown.length; i++) {
    if (!shown[i]) continue;
    bodyOf[i] = bodies.length;
    bodies.push({});
    graphIndex.push(i);
  }
  const springs: { source: number; target: number }[] = [];
  for (let e = 0; e < lines.source.length; e++) {
    const a = bodyOf[lines.source[e] ?? 0] ?? -1;
    const b = bodyOf[lines.target[e] ?? 0] ?? -1;
    if (a >= 0 && b >= 0) springs.push({ source: a, target: b });
  }
  const simulation = forceSimulation(bodies, 2)
    .alphaDecay(ALPHA_DECAY)
    .velocityDecay(VELOCITY_DECAY)
    .force("link", forceLink(springs))
    .force("charge", forceManyBody())
    .force("center", forceCenter())
    .stop();
  let steps = 0;
  return {
    step() {
      simulation.tick();
      steps++;
    },
    get steps() {
      return steps;
    },
    write(into) {
      into.fill(NaN);
      for (let b = 0; b < bodies.length; b++) {
        const body = bodies[b];
        const i = graphIndex[b] ?? 0;
        into[2 * i] = body?.x ?? NaN;
        into[2 * i + 1] = body?.y ?? NaN;
      }
    },
  };
}
