// The graph view's heavy work, off the page's thread: reading the core's reply (tens of megabytes
// in a large vault) and running the layout. The page only draws: it receives the graph once, then
// the nodes' places after each stretch of layout steps, in buffers it hands back once it holds a
// newer one, so no more than one set of places is ever on its way and none is copied.
import { nodeColumns, readGraphReply, type GraphModel, type NodeColumns } from "./graphModel";
import { createLayout, firstPlaces, LAYOUT_STEPS, LAYOUT_TIME_MS, type Layout } from "./graphLayout";

/** What the page asks. */
export type LayoutRequest =
  /** The next piece of a reply's JSON text in UTF-8. */
  | { type: "piece"; bytes: ArrayBuffer }
  /** Read the reply whose pieces came since the last read; answered by a `graph` message. */
  | { type: "read" }
  /** Lay out the graph's nodes marked in `shown` (one byte per node), in place of any layout before. */
  | { type: "lay"; layout: number; shown: Uint8Array }
  /** A buffer of places the page no longer needs. */
  | { type: "back"; places: Float64Array };

/** What the service tells. */
export type LayoutReport =
  /** The graph of the last reply read, its nodes as columns; null when it was no graph. */
  | { type: "graph"; graph: (Omit<GraphModel, "nodes"> & { nodes: NodeColumns }) | null }
  /** Graph node i's place at (2i, 2i + 1), NaN for a node not laid out; `done` once the layout has stopped. */
  | { type: "places"; layout: number; places: Float64Array; steps: number; done: boolean };

/** Either end of a message channel: the worker's scope, the worker itself, or a port. */
export interface LayoutPort {
  postMessage(message: unknown, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

// Steps are run in stretches of about this long, between which requests are taken.
const STRETCH_MS = 20;
// Buffers of places in use at once: the one the page holds and the one on its way.
const BUFFERS = 2;

interface Job {
  id: number;
  shown: Uint8Array;
  /** None until the first places have gone out. */
  layout: Layout | null;
  started: number;
  sent: number;
  finished: boolean;
  told: boolean;
}

// What the page is sent: the worker keeps its own lines for the layout.
const forPage = (graph: GraphModel) => ({
  ...graph,
  labels: { ...graph.labels, start: graph.labels.start.slice() },
  nodes: nodeColumns(graph.nodes),
  lines: {
    source: graph.lines.source.slice(),
    target: graph.lines.target.slice(),
    kind: graph.lines.kind.slice(),
  },
});

export function serveGraphLayout(port: LayoutPort): void {
  let graph: GraphModel | null = null;
  // The reply read so far: pieces of text, and the decoder that holds a character cut in two.
  let pieces: string[] = [];
  const decoder = new TextDecoder();
  let job: Job | null = null;
  let free: Float64Array[] = [];
  let made = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const tell = (report: LayoutReport, transfer: Transferable[] = []) => port.postMessage(report, transfer);

  function buffer(): Float64Array | null {
    const size = 2 * (graph?.nodes.length ?? 0);
    free = free.filter((places) => places.length === size);
    const found = free.pop();
    if (found) return found;
    if (made >= BUFFERS) return null;
    made++;
    return new Float64Array(size);
  }

  // The newest places, when they are news and a buffer is free.
  function send() {
    const steps = job?.layout?.steps ?? 0;
    if (!job || (job.sent === steps && (!job.finished || job.told))) return;
    const places = buffer();
    if (!places) return;
    if (job.layout) job.layout.write(places);
    else firstPlaces(job.shown, places);
    job.sent = steps;
    job.told = job.finished;
    tell({ type: "places", layout: job.id, places, steps, done: job.finished }, [places.buffer]);
  }

  function run() {
    timer = undefined;
    const current = job;
    if (!current || current.finished || !graph) return;
    current.layout ??= createLayout(graph.lines, current.shown);
    const layout = current.layout;
    const until = performance.now() + STRETCH_MS;
    do {
      layout.step();
      if (layout.steps >= LAYOUT_STEPS || performance.now() - current.started >= LAYOUT_TIME_MS) current.finished = true;
    } while (!current.finished && performance.now() < until);
    send();
    if (!current.finished) timer = setTimeout(run, 0);
  }

  port.onmessage = (event: MessageEvent) => {
    const request = event.data as LayoutRequest;
    if (request.type === "piece") {
      pieces.push(decoder.decode(request.bytes, { stream: true }));
    } else if (request.type === "read") {
      clearTimeout(timer);
      job = null;
      made = 0;
      free = [];
      const text = [...pieces, decoder.decode()].join("");
      pieces = [];
      graph = readGraphReply(text);
      const sent = graph && forPage(graph);
      tell({ type: "graph", graph: sent }, sent ? [...Object.values(sent.lines), sent.nodes.tagStart, sent.nodes.words, sent.labels.start].map((column) => column.buffer) : []);
    } else if (request.type === "lay") {
      clearTimeout(timer);
      if (!graph) return;
      job = { id: request.layout, shown: request.shown, layout: null, started: performance.now(), sent: -1, finished: false, told: false };
      // The nodes' first places go out at once, so the page draws them while the layout is set up.
      send();
      timer = setTimeout(run, 0);
    } else if (request.type === "back") {
      free.push(request.places);
      send();
    }
  };
}
