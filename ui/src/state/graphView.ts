// What the graph view draws, apart from the drawing itself: the line styles,
// the colour groups, the legend, the search and the emphasis of lines.
import type { GraphEdge, GraphNode } from "../records";
import { edgeOf, type GraphLines, type GraphModel } from "./graphModel";

export interface EdgeStyle {
  color: string;
  width: number;
  /** Drawn and gap lengths; null for a solid line. */
  dash: [number, number] | null;
  directional: boolean;
  description: string;
}

export const ACCENT = "#5EB386";

const WIKILINK: EdgeStyle = { color: "#e8e8ea", width: 3.2, dash: null, directional: true, description: "Direct [[link]]" };

export const EDGE_STYLES: Readonly<Record<string, EdgeStyle>> = {
  wikilink: WIKILINK,
  references: { color: "#10b981", width: 3, dash: null, directional: true, description: "Body mentions title" },
  continuation: { color: "#f59e0b", width: 2.6, dash: [10, 4], directional: true, description: "Follow-up note (same folder)" },
  related: { color: "#5EB386", width: 2.2, dash: [4, 5], directional: false, description: "Keyword similarity" },
  duplicate: { color: "#ef4444", width: 2.8, dash: [2, 3], directional: false, description: "Near-identical content" },
  "shared-tag": { color: "#60a5fa", width: 2.2, dash: [7, 4], directional: false, description: "Shared tag" },
};

export function edgeStyle(kind: string): EdgeStyle {
  return (Object.hasOwn(EDGE_STYLES, kind) && EDGE_STYLES[kind]) || WIKILINK;
}

export function groupHue(text: string): number {
  let hue = 0;
  for (let i = 0; i < text.length; i++) hue = (hue * 31 + text.charCodeAt(i)) % 360;
  return hue;
}

export function groupColor(text: string): string {
  return `hsl(${groupHue(text)}, 70%, 62%)`;
}

export type ColorMode = "tags" | "folders";

export function groupKey(node: GraphNode, mode: ColorMode): string {
  if (mode === "tags") return node.tags[0] ?? "untagged";
  return node.folder_id ?? "(root)";
}

export function nodeColor(node: GraphNode, mode: ColorMode): string {
  const text = mode === "tags" ? node.tags[0] : node.folder_id;
  return text === undefined || text === null ? ACCENT : groupColor(text);
}

export function nodeValue(wordCount: number): number {
  return 1 + Math.sqrt(Math.max(1, wordCount)) / 4;
}

/** Node radius per unit of value squared, in graph units. */
export const NODE_SIZE = 4;

/** A node's radius in graph units: its area grows with its value. */
export function nodeRadius(value: number): number {
  return Math.sqrt(Math.max(0, value || 1)) * NODE_SIZE;
}

export const NO_TITLE = "(untitled)";
export const titleOf = (node: { title: string | null | undefined }) => node.title || NO_TITLE;

/** A node as the renderer keeps it; the layout's places are written into it. */
export interface DrawnNode {
  id: string;
  node: GraphNode;
  color: string;
  value: number;
  /** Its index among the graph's nodes. */
  graphIndex: number;
  x?: number;
  y?: number;
}

/** A line as its card shows it. */
export interface DrawnLink {
  /** Its index among the graph's lines. */
  line: number;
  edge: GraphEdge;
  style: EdgeStyle;
}

export interface DrawnGraph {
  nodes: DrawnNode[];
  /** The indices of the lines drawn, among the graph's lines. */
  links: Uint32Array;
  /** One byte per graph node: 1 when it is drawn. */
  shown: Uint8Array;
  lines: GraphLines;
  /** Each kind's style, by its index among the graph's kinds. */
  styles: EdgeStyle[];
}

/** The nodes of shown groups and the lines whose two ends are both shown. */
export function drawnGraph(graph: GraphModel, mode: ColorMode, hidden: ReadonlySet<string>): DrawnGraph {
  const nodes: DrawnNode[] = [];
  const shown = new Uint8Array(graph.nodes.length);
  graph.nodes.forEach((node, graphIndex) => {
    if (hidden.has(groupKey(node, mode))) return;
    shown[graphIndex] = 1;
    nodes.push({ id: node.id, node, color: nodeColor(node, mode), value: nodeValue(node.word_count), graphIndex });
  });
  const { source, target } = graph.lines;
  let links = new Uint32Array(source.length);
  let count = 0;
  for (let e = 0; e < source.length; e++) {
    if (shown[source[e] ?? 0] && shown[target[e] ?? 0]) links[count++] = e;
  }
  if (count < links.length) links = links.slice(0, count);
  return { nodes, links, shown, lines: graph.lines, styles: graph.kinds.map(edgeStyle) };
}

/** Line `line` of the graph as its card shows it. */
export function drawnLink(graph: GraphModel, line: number): DrawnLink {
  const edge = edgeOf(graph, line);
  return { line, edge, style: edgeStyle(edge.kind) };
}

export interface LegendGroup {
  key: string;
  name: string;
  color: string;
  count: number;
}

export const LEGEND_GROUPS = 12;

/** The largest groups, largest first; equal sizes in the order the groups first occur. */
export function legendGroups(nodes: readonly GraphNode[], mode: ColorMode): LegendGroup[] {
  const groups = new Map<string, LegendGroup>();
  for (const node of nodes) {
    const key = groupKey(node, mode);
    const group = groups.get(key);
    if (group) {
      group.count++;
      continue;
    }
    const name = mode === "tags" ? (node.tags.length > 0 ? `#${key}` : key) : key;
    groups.set(key, { key, name, color: nodeColor(node, mode), count: 1 });
  }
  // Array sort is stable, so equal counts keep the order of first occurrence.
  return [...groups.values()].sort((a, b) => b.count - a.count).slice(0, LEGEND_GROUPS);
}

/** The styled kinds among the lines' kinds, given in the order they first occur. */
export function legendKinds(kinds: readonly string[]): string[] {
  return kinds.filter((kind) => Object.hasOwn(EDGE_STYLES, kind));
}

/** The ids of the notes the search text finds; null while the text is blank. */
export function searchMatches(nodes: readonly GraphNode[], text: string): Set<string> | null {
  const needle = text.trim().toLowerCase();
  if (needle === "") return null;
  const found = new Set<string>();
  for (const node of nodes) {
    if ((node.title ?? "").toLowerCase().includes(needle) || node.tags.some((tag) => tag.toLowerCase().includes(needle))) {
      found.add(node.id);
    }
  }
  return found;
}

export function matchCountText(count: number): string {
  return `${count} match${count === 1 ? "" : "es"}`;
}

export interface LineLook {
  color: string;
  width: number;
}

/**
 * A line's colour and width: `found` while searching (whether the search finds either end, else
 * null), `touched` while a node is hovered (whether the line is at it, else null).
 */
export function lineLook(style: EdgeStyle, found: boolean | null, touched: boolean | null): LineLook {
  const { color, width } = style;
  if (found !== null) return found ? { color, width } : { color: `${color}18`, width: width * 0.6 };
  if (touched !== null) return touched ? { color, width: width * 1.8 } : { color: `${color}33`, width };
  return { color: `${color}dd`, width };
}

/**
 * The look of each drawn line by its index: under the search when `found` says which nodes it
 * finds (by graph index), else at the node `hoveredAt` when one is hovered. Looks are made once
 * per kind, not once per line.
 */
export function lookOfLines(graph: DrawnGraph, found: readonly boolean[] | null, hoveredAt: number | null): (line: number) => LineLook {
  const { source, target, kind } = graph.lines;
  const table = (touched: boolean | null, hit: boolean | null) => graph.styles.map((style) => lineLook(style, hit, touched));
  const plain = found === null && hoveredAt === null ? table(null, null) : null;
  const yes = found !== null ? table(null, true) : table(true, null);
  const no = found !== null ? table(null, false) : table(false, null);
  const fallback = lineLook(WIKILINK, null, null);
  return (line) => {
    const k = kind[line] ?? 0;
    if (plain) return plain[k] ?? fallback;
    const a = source[line] ?? 0;
    const b = target[line] ?? 0;
    const at = found !== null ? found[a] === true || found[b] === true : a === hoveredAt || b === hoveredAt;
    return (at ? yes : no)[k] ?? fallback;
  };
}

export const DIMMED_NODE = "rgba(120,120,130,0.18)";
export const DIMMED_LABEL = "rgba(232,232,234,0.28)";
export const LABEL_COLOR = "#e8e8ea";
