// Laid-out nodes and lines for the graph view's tests.
import { readGraphReply, type GraphModel } from "./graphModel";
import { drawnGraph, type DrawnGraph } from "./graphView";

/** A node id with its place, or no place when the layout has not reached it. */
export type TestNode = [id: string, x?: number, y?: number];
/** A line from one node id to another, of a kind ("wikilink" unless given). */
export type TestLine = [source: string, target: string, kind?: string];

export interface LaidOutGraph {
  model: GraphModel;
  graph: DrawnGraph;
  /** Graph node i at (2i, 2i + 1), as the layout hands them over. */
  places: Float64Array;
}

/**
 * The graph of these nodes (each titled "Note <id>", with `words` words) and lines, read as the
 * core's reply is, every node drawn, placed where given.
 */
export function laidOutGraph(nodes: TestNode[], lines: TestLine[], words = 0): LaidOutGraph {
  const reply = {
    nodes: nodes.map(([id]) => ({ id, title: `Note ${id}`, folder_id: null, tags: [], word_count: words })),
    edges: lines.map(([source, target, kind]) => ({ source, target, kind: kind ?? "wikilink", label: null })),
  };
  const model = readGraphReply(JSON.stringify(reply));
  if (!model) throw new Error("not a graph");
  const graph = drawnGraph(model, "tags", new Set());
  const places = new Float64Array(2 * nodes.length).fill(NaN);
  nodes.forEach(([, x, y], i) => {
    const node = graph.nodes[i];
    if (x === undefined || y === undefined || !node) return;
    places[2 * i] = node.x = x;
    places[2 * i + 1] = node.y = y;
  });
  return { model, graph, places };
}
