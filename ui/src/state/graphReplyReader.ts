// Reads a "build_graph" reply as its pieces come in. The core lists the nodes before the edges,
// so the nodes are known, and can be drawn, while the far longer list of edges is still coming;
// the edges are read in runs as they come rather than all at once at the end.
import type { GraphNode } from "../records";
import { readLines, readNodes, type GraphModel, type LineReader } from "./graphModel";
import { scanObject } from "./jsonObjectScanner";

export interface GraphReplyReader {
  /** Takes the reply's next piece of UTF-8. */
  push(bytes: Uint8Array): void;
  /** The graph, once every piece is in; null when the reply is no graph. */
  finish(): GraphModel | null;
}

/** `onNodes` hears the graph's nodes as soon as their list is in, before the graph is whole. */
export function readGraphReplyInPieces(onNodes: (nodes: GraphNode[]) => void): GraphReplyReader {
  let nodes: GraphNode[] | null = null;
  let lines: LineReader | null = null;
  let hasEdges = false;
  // Edges that come before the nodes wait for them.
  const waiting: unknown[][] = [];
  const scanner = scanObject({
    streamed(key) {
      if (key !== "edges") return false;
      hasEdges = true;
      return true;
    },
    value(key, value) {
      // Edges that are no list make no graph; other members are none of the view's concern.
      if (key !== "nodes") return key !== "edges";
      if (!Array.isArray(value)) return false;
      const read = readNodes(value);
      nodes = read.nodes;
      lines = readLines(read.indexOf);
      for (const run of waiting.splice(0)) lines.add(run);
      onNodes(nodes);
      return true;
    },
    elements(_, edges) {
      if (lines) lines.add(edges);
      else waiting.push(edges);
      return true;
    },
  });
  return {
    push(bytes) {
      scanner.push(bytes);
    },
    finish() {
      if (!scanner.end() || !nodes || !lines || !hasEdges) return null;
      return { nodes, ...lines.finish() };
    },
  };
}
