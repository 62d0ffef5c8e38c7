// The graph as the view keeps it: the notes as records, and the lines, of which a large vault has
// hundreds of thousands, as columns of node indices that pass between threads without a copy.
import type { GraphEdge, GraphNode } from "../records";

export interface GraphLines {
  /** Indices into the graph's nodes. */
  source: Uint32Array;
  target: Uint32Array;
  /** Index into the graph's `kinds`. */
  kind: Uint16Array;
}

export interface GraphModel {
  nodes: GraphNode[];
  /** Every line of the reply, those whose ends are not among the nodes included. */
  edgeCount: number;
  /** The kinds of every line of the reply, in the order they first occur. */
  kinds: string[];
  /**
   * The lines' labels, one after the other in the lines' order (nearly every line of a large vault
   * has its own); an empty one for a line without.
   */
  labels: Labels;
  /** The lines whose two ends are among the nodes. */
  lines: GraphLines;
}

/** Line i's label is text[start[i]] up to text[start[i + 1]]. */
export interface Labels {
  text: string;
  start: Uint32Array;
}

export const emptyGraph = (): GraphModel => ({
  nodes: [],
  edgeCount: 0,
  kinds: [],
  labels: { text: "", start: new Uint32Array(1) },
  lines: { source: new Uint32Array(0), target: new Uint32Array(0), kind: new Uint16Array(0) },
});

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

/** A node as the page reads it: fields of another type take their empty value. */
function readNode(value: unknown): GraphNode | null {
  if (!isRecord(value) || typeof value.id !== "string") return null;
  return {
    id: value.id,
    title: typeof value.title === "string" ? value.title : "",
    folder_id: typeof value.folder_id === "string" ? value.folder_id : null,
    tags: Array.isArray(value.tags) ? value.tags.filter((tag): tag is string => typeof tag === "string") : [],
    word_count: typeof value.word_count === "number" ? value.word_count : 0,
  };
}

/** The nodes of a reply's node list, and each id's node: a repeated id names the node first given it. */
export function readNodes(values: readonly unknown[]): { nodes: GraphNode[]; indexOf: Map<string, number> } {
  const nodes: GraphNode[] = [];
  const indexOf = new Map<string, number>();
  for (const value of values) {
    const node = readNode(value);
    if (!node) continue;
    // Lines find their ends by id.
    if (!indexOf.has(node.id)) indexOf.set(node.id, nodes.length);
    nodes.push(node);
  }
  return { nodes, indexOf };
}

export type GraphLinesRead = Omit<GraphModel, "nodes">;

export interface LineReader {
  /** Takes the reply's next edges. */
  add(edges: readonly unknown[]): void;
  finish(): GraphLinesRead;
}

/** Reads a reply's edges, in runs as they come, into columns of lines between the nodes of `indexOf`. */
export function readLines(indexOf: ReadonlyMap<string, number>): LineReader {
  const kinds: string[] = [];
  const kindIndex = new Map<string, number>();
  const labels: string[] = [];
  let labelLength = 0;
  let edgeCount = 0;
  let count = 0;
  let labelStart = new Uint32Array(1024);
  let source = new Uint32Array(1024);
  let target = new Uint32Array(1024);
  let kind = new Uint16Array(1024);
  const grown = <T extends Uint32Array | Uint16Array>(column: T, make: (size: number) => T): T => {
    const bigger = make(2 * column.length);
    bigger.set(column);
    return bigger;
  };
  return {
    add(edges) {
      edgeCount += edges.length;
      for (const edge of edges) {
        if (!isRecord(edge)) continue;
        const kindText = typeof edge.kind === "string" ? edge.kind : "";
        let k = kindIndex.get(kindText);
        if (k === undefined) {
          k = kinds.length;
          kinds.push(kindText);
          kindIndex.set(kindText, k);
        }
        const a = typeof edge.source === "string" ? indexOf.get(edge.source) : undefined;
        const b = typeof edge.target === "string" ? indexOf.get(edge.target) : undefined;
        if (a === undefined || b === undefined) continue;
        if (count + 1 >= source.length) {
          labelStart = grown(labelStart, (size) => new Uint32Array(size));
          source = grown(source, (size) => new Uint32Array(size));
          target = grown(target, (size) => new Uint32Array(size));
          kind = grown(kind, (size) => new Uint16Array(size));
        }
        labelStart[count] = labelLength;
        if (typeof edge.label === "string") {
          labels.push(edge.label);
          labelLength += edge.label.length;
        }
        source[count] = a;
        target[count] = b;
        kind[count] = k;
        count++;
      }
    },
    finish() {
      labelStart[count] = labelLength;
      return {
        edgeCount,
        kinds,
        labels: { text: labels.join(""), start: labelStart.slice(0, count + 1) },
        lines: { source: source.slice(0, count), target: target.slice(0, count), kind: kind.slice(0, count) },
      };
    },
  };
}

/** The model of a "build_graph" reply's text; null when it is no graph. */
export function readGraphReply(text: string): GraphModel | null {
  let reply: unknown;
  try {
    reply = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(reply) || !Array.isArray(reply.nodes) || !Array.isArray(reply.edges)) return null;
  const { nodes, indexOf } = readNodes(reply.nodes);
  const lines = readLines(indexOf);
  lines.add(reply.edges);
  return { nodes, ...lines.finish() };
}

/**
 * The nodes as columns: a message of 10,000 records takes the receiving thread a good deal longer
 * to take in than a few lists of strings and numbers.
 */
export interface NodeColumns {
  id: string[];
  title: string[];
  folder: (string | null)[];
  /** Node i's tags are tags[tagStart[i]] up to tags[tagStart[i + 1]]. */
  tags: string[];
  tagStart: Uint32Array;
  words: Float64Array;
}

export function nodeColumns(nodes: readonly GraphNode[]): NodeColumns {
  const tagStart = new Uint32Array(nodes.length + 1);
  const tags: string[] = [];
  nodes.forEach((node, i) => {
    tagStart[i] = tags.length;
    tags.push(...node.tags);
  });
  tagStart[nodes.length] = tags.length;
  return {
    id: nodes.map((node) => node.id),
    title: nodes.map((node) => node.title),
    folder: nodes.map((node) => node.folder_id),
    tags,
    tagStart,
    words: Float64Array.from(nodes, (node) => node.word_count),
  };
}

export function nodesOf(columns: NodeColumns): GraphNode[] {
  return columns.id.map((id, i) => ({
    id,
    title: columns.title[i] ?? "",
    folder_id: columns.folder[i] ?? null,
    tags: columns.tags.slice(columns.tagStart[i] ?? 0, columns.tagStart[i + 1] ?? 0),
    word_count: columns.words[i] ?? 0,
  }));
}

/** Line `line` of the graph as a record of the reply. */
export function edgeOf(graph: GraphModel, line: number): GraphEdge {
  const { source, target, kind } = graph.lines;
  const label = graph.labels.text.slice(graph.labels.start[line] ?? 0, graph.labels.start[line + 1] ?? 0);
  return {
    source: graph.nodes[source[line] ?? 0]?.id ?? "",
    target: graph.nodes[target[line] ?? 0]?.id ?? "",
    kind: graph.kinds[kind[line] ?? 0] ?? "",
    label: label === "" ? null : label,
  };
}
