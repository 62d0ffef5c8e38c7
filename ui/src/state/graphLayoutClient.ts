// The page's side of the graph layout service (see graphLayoutService.ts).
import type { GraphNode } from "../records";
import { nodesOf, type GraphModel } from "./graphModel";
import type { LayoutPort, LayoutReport, LayoutRequest } from "./graphLayoutService";

/** The places of graph node i at (2i, 2i + 1), NaN where a node is not laid out. */
export type OnPlaces = (places: Float64Array, done: boolean) => void;

export interface GraphLayoutClient {
  /**
   * The graph of a "build_graph" reply (its JSON text in UTF-8 pieces, each handed over as it
   * comes); null when it is no graph. Rejects when the reply cannot be read. `onNodes` hears the
   * graph's nodes as soon as the reply has listed them, before the lines are in; a reply that
   * turns out to be no graph may still have given nodes.
   */
  read(reply: ReadableStream<Uint8Array>, onNodes?: (nodes: GraphNode[]) => void): Promise<GraphModel | null>;
  /**
   * Lays out the nodes marked in `shown` (one byte per graph node), in place of any layout before;
   * `onPlaces` hears each newer set of places, which stays the page's until the next one arrives.
   */
  lay(shown: Uint8Array, onPlaces: OnPlaces): void;
}

export function connectGraphLayout(port: LayoutPort): GraphLayoutClient {
  let reading: ((graph: GraphModel | null) => void) | null = null;
  let hearNodes: ((nodes: GraphNode[]) => void) | null = null;
  let nodes: GraphNode[] = [];
  let layout = 0;
  let listener: OnPlaces | null = null;
  let held: Float64Array | null = null;

  const ask = (request: LayoutRequest, transfer: Transferable[] = []) => port.postMessage(request, transfer);
  const giveBack = (places: Float64Array) => ask({ type: "back", places }, [places.buffer]);

  port.onmessage = (event: MessageEvent) => {
    const report = event.data as LayoutReport;
    if (report.type === "nodes") {
      nodes = nodesOf(report.nodes);
      hearNodes?.(nodes);
    } else if (report.type === "graph") {
      const done = reading;
      reading = null;
      hearNodes = null;
      done?.(report.graph && { ...report.graph, nodes });
    } else if (report.type === "places") {
      // Places of a layout that has since been replaced go straight back.
      if (report.layout !== layout || !listener) {
        giveBack(report.places);
        return;
      }
      const before = held;
      held = report.places;
      listener(report.places, report.done);
      if (before) giveBack(before);
    }
  };

  return {
    async read(reply, onNodes) {
      reading?.(null);
      hearNodes = onNodes ?? null;
      nodes = [];
      const pieces = reply.getReader();
      for (;;) {
        const { done, value } = await pieces.read();
        if (done) break;
        // A piece that is part of a larger buffer is copied: handing over the buffer would take the rest.
        const own = value.byteOffset === 0 && value.byteLength === value.buffer.byteLength ? value : value.slice();
        ask({ type: "piece", bytes: own.buffer as ArrayBuffer }, [own.buffer as ArrayBuffer]);
      }
      return new Promise((resolve) => {
        reading = resolve;
        ask({ type: "read" });
      });
    },
    lay(shown, onPlaces) {
      layout++;
      listener = onPlaces;
      if (held) giveBack(held);
      held = null;
      ask({ type: "lay", layout, shown });
    },
  };
}
