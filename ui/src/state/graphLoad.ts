// Loading the graph view's graph: its nodes first, then the whole graph, or the reason there is
// none. A failed load is told as such, never drawn as a vault without notes.
import { errorText } from "../host/request";
import type { GraphNode } from "../records";
import { emptyGraph, type GraphModel } from "./graphModel";

export interface GraphLoad {
  /** None until the nodes arrive; the nodes alone until `loaded`. */
  graph: GraphModel | null;
  loaded: boolean;
  error: string | null;
}

export const GRAPH_LOADING: GraphLoad = { graph: null, loaded: false, error: null };

export interface GraphSource {
  /** The "build_graph" reply as it comes. */
  build(): Promise<ReadableStream<Uint8Array>>;
  /** The graph of a reply (null when the reply is no graph), its nodes told as soon as they are read. */
  read(reply: ReadableStream<Uint8Array>, onNodes: (nodes: GraphNode[]) => void): Promise<GraphModel | null>;
  /** Settles with the reason when the reader itself fails. */
  broken: Promise<string>;
}

export const graphFailureText = (error: string) => `The graph could not be loaded: ${error}`;

/** Loads the graph once, showing each step; the returned function stops showing them. */
export function loadGraph(source: GraphSource, show: (load: GraphLoad) => void): () => void {
  let live = true;
  const showLive = (load: GraphLoad) => live && show(load);
  const broken = source.broken.then((reason) => Promise.reject(reason));
  // Heard by the race below once the reply is in; a failure before then waits for it.
  broken.catch(() => undefined);
  source
    .build()
    .then((reply) => Promise.race([source.read(reply, (nodes) => showLive({ graph: { ...emptyGraph(), nodes }, loaded: false, error: null })), broken]))
    .then(
      (graph) => showLive(graph ? { graph, loaded: true, error: null } : { graph: null, loaded: true, error: "malformed reply" }),
      (error: unknown) => showLive({ graph: null, loaded: true, error: errorText(error) }),
    );
  return () => {
    live = false;
  };
}
