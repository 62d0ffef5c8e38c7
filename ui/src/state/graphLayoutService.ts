// The graph view's heavy work, off the page's thread: reading the core's reply (tens of megabytes
// in a large vault) as it comes in, and running the layout. The page only draws: it receives the
// nodes as soon as the reply has listed them, the lines once the reply is in, then the nodes'
// places after each stretch of layout steps, in buffers it hands back once it holds a newer one,
// so no more than one set of places is ever on its way and none is copied.
import type { GraphNode } from "../records";
import { nodeColumns, type GraphLinesRead, type GraphModel, type NodeColumns } from "./graphModel";
import { readGraphReplyInPieces, type GraphReplyReader } from "./graphReplyReader";
import { createLayout, firstPlaces, LAYOUT_STEPS, LAYOUT_TIME_MS, type Layout } from "./graphLayout";

/** What the page asks. */
export type LayoutRequest =
  /** The next piece of a reply's JSON text in UTF-8. */
  | { type: "piece"; bytes: ArrayBuffer }
  /** The reply whose pieces came since the last read is whole; answered by a `graph` message. */
  | { type: "read" }
  /**
   * Lay out the graph's nodes marked in `shown` (one byte per node), in place of any layout before;
   * asked once the nodes are known, it starts once the lines are too.
   */
  | { type: "lay"; layout: number; shown: Uint8Array }
  /** A buffer of places the page no longer needs. */
  | { type: "back"; places: Float64Array };

/** What the service tells. */
export type LayoutReport =
  /** The nodes of the reply being read, as soon as it has listed them: always before its `graph`. */
  | { type: "nodes"; nodes: NodeColumns }
  /** The rest of the graph of the last reply read; null when it was no graph. */
  | { type: "graph"; graph: GraphLinesRead | null }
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

// What the page is sent of a whole graph: the worker keeps its own lines for the layout.
const forPage = ({ nodes: _, ...graph }: GraphModel): GraphLinesRead => ({
  ...graph,
  labels: { ...graph.labels, start: graph.labels.start.slice() },
  lines: {
    source: graph.lines.source.slice(),
    target: graph.lines.target.slice(),
    kind: graph.lines.kind.slice(),
  },
});

export function serveGraphLayout(port: LayoutPort): void {
  // The reply being read, its nodes once known, and the whole graph once it is in.
  let reader: GraphReplyReader | null = null;
  let nodes: GraphNode[] | null = null;
  let graph: GraphModel | null = null;
  let job: Job | null = null;
  let free: Float64Array[] = [];
  let made = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const tell = (report: LayoutReport, transfer: Transferable[] = []) => port.postMessage(report, transfer);

  function buffer(): Float64Array | null {
    const size = 2 * (nodes?.length ?? 0);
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

  // A new reply takes the place of the graph before it and of its layout.
  function startReply(): GraphReplyReader {
    clearTimeout(timer);
    job = null;
    made = 0;
    free = [];
    graph = null;
    nodes = null;
    return readGraphReplyInPieces((read) => {
      nodes = read;
      const columns = nodeColumns(read);
      tell({ type: "nodes", nodes: columns }, [columns.tagStart.buffer, columns.words.buffer]);
    });
  }

  function finishReply() {
    let read: GraphModel | null = null;
    try {
      read = (reader ?? startReply()).finish();
    } catch (error) {
      // Whatever went wrong, the page hears of no graph rather than waiting for one.
      console.error("the graph's reply could not be read", error);
    }
    reader = null;
    graph = read;
    if (!graph) {
      clearTimeout(timer);
      job = null;
      nodes = null;
    }
    const sent = graph && forPage(graph);
    tell({ type: "graph", graph: sent }, sent ? [...Object.values(sent.lines), sent.labels.start].map((column) => column.buffer) : []);
    // A layout asked for while the lines were still coming starts now, and its time from now.
    if (job && !job.finished) {
      job.started = performance.now();
      timer = setTimeout(run, 0);
    }
  }

  port.onmessage = (event: MessageEvent) => {
    const request = event.data as LayoutRequest;
    if (request.type === "piece") {
      reader ??= startReply();
      try {
        reader.push(new Uint8Array(request.bytes));
      } catch (error) {
        console.error("the graph's reply could not be read", error);
        reader = { push() {}, finish: () => null };
      }
    } else if (request.type === "read") {
      finishReply();
    } else if (request.type === "lay") {
      clearTimeout(timer);
      if (!nodes) return;
      job = { id: request.layout, shown: request.shown, layout: null, started: performance.now(), sent: -1, finished: false, told: false };
      // The nodes' first places go out at once, so the page draws them while the layout is set up.
      send();
      if (graph) timer = setTimeout(run, 0);
    } else if (request.type === "back") {
      free.push(request.places);
      send();
    }
  };
}
