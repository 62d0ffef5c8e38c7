import { describe, expect, it } from "vitest";
import type { GraphData, GraphEdge, GraphNode } from "../records";
import { edgeOf, readGraphReply, type GraphModel } from "./graphModel";
import {
  ACCENT,
  drawnGraph,
  edgeStyle,
  groupColor,
  legendGroups,
  legendKinds,
  lineLook,
  lookOfLines,
  matchCountText,
  nodeColor,
  nodeValue,
  searchMatches,
} from "./graphView";

const node = (id: string, extra: Partial<GraphNode> = {}): GraphNode => ({
  id,
  title: id.toUpperCase(),
  folder_id: null,
  tags: [],
  word_count: 10,
  ...extra,
});
const edge = (source: string, target: string, kind = "wikilink"): GraphEdge => ({ source, target, kind, label: null });
/** The graph as the view reads it from the core's reply. */
const model = (graph: GraphData): GraphModel => readGraphReply(JSON.stringify(graph))!;

describe("colours and sizes", () => {
  it.each([
    ["", "hsl(0, 70%, 62%)"],
    ["a", "hsl(97, 70%, 62%)"],
    ["ab", `hsl(${(97 * 31 + 98) % 360}, 70%, 62%)`],
    // Code units, not code points: an astral character counts twice.
    ["😀", `hsl(${((0xd83d % 360) * 31 + 0xde00) % 360}, 70%, 62%)`],
  ])("group colour of %j", (text, colour) => {
    expect(groupColor(text)).toBe(colour);
  });

  it("colours a node by its first tag or folder, else the accent", () => {
    const tagged = node("a", { tags: ["work", "x"], folder_id: "f1" });
    expect(nodeColor(tagged, "tags")).toBe(groupColor("work"));
    expect(nodeColor(tagged, "folders")).toBe(groupColor("f1"));
    expect(nodeColor(node("b"), "tags")).toBe(ACCENT);
    expect(nodeColor(node("b"), "folders")).toBe(ACCENT);
  });

  it.each([
    [0, 1.25],
    [1, 1.25],
    [400, 6],
  ])("a note of %i words has the value %f", (words, value) => {
    expect(nodeValue(words)).toBe(value);
  });

  it("draws an unknown kind like a wikilink", () => {
    expect(edgeStyle("mystery")).toBe(edgeStyle("wikilink"));
    expect(edgeStyle("constructor")).toBe(edgeStyle("wikilink"));
  });
});

describe("groups and the legend", () => {
  it("counts untagged notes and names groups per mode", () => {
    const nodes = [node("a", { tags: ["t"] }), node("b"), node("c"), node("d", { folder_id: "f" })];
    expect(legendGroups(nodes, "tags").map((g) => [g.name, g.count, g.color])).toEqual([
      ["untagged", 3, ACCENT],
      ["#t", 1, groupColor("t")],
    ]);
    expect(legendGroups(nodes, "folders").map((g) => [g.name, g.count])).toEqual([
      ["(root)", 3],
      ["f", 1],
    ]);
  });

  it("lists the twelve largest groups, equal sizes in order of first occurrence", () => {
    const nodes: GraphNode[] = [];
    // 13 groups of distinct sizes: g1 has 1 note, g13 has 13; g0a and g0b tie.
    for (let size = 1; size <= 13; size++) {
      for (let i = 0; i < size; i++) nodes.push(node(`n${size}-${i}`, { tags: [`g${size}`] }));
    }
    nodes.push(node("tie-b", { tags: ["tb"] }), node("tie-a", { tags: ["ta"] }));
    for (let i = 0; i < 12; i++) nodes.push(node(`tb${i}`, { tags: ["tb"] }), node(`ta${i}`, { tags: ["ta"] }));
    const names = legendGroups(nodes, "tags").map((g) => g.name);
    expect(names).toHaveLength(12);
    expect(names.slice(0, 3)).toEqual(["#g13", "#tb", "#ta"]);
    expect(names).not.toContain("#g1");
    expect(names).not.toContain("#g2");
  });

  it("lists styled kinds in order of first occurrence", () => {
    // Lines whose ends are not among the nodes count too.
    const edges = [edge("a", "b", "related"), edge("a", "c"), edge("b", "c", "odd"), edge("c", "d", "related")];
    expect(legendKinds(model({ nodes: [], edges }).kinds)).toEqual(["related", "wikilink"]);
    expect(legendKinds(model({ nodes: [], edges: [edge("a", "b"), edge("b", "c")] }).kinds)).toEqual(["wikilink"]);
  });

  it("hiding a group drops its notes and every line to them", () => {
    const graph: GraphData = {
      nodes: [node("a", { tags: ["x"] }), node("b", { tags: ["y"] }), node("c", { tags: ["x"] })],
      edges: [edge("a", "b"), edge("b", "c", "related"), edge("a", "c", "duplicate")],
    };
    const hidden = drawnGraph(model(graph), "tags", new Set(["y"]));
    expect(hidden.nodes.map((n) => n.id)).toEqual(["a", "c"]);
    expect([...hidden.links].map((line) => edgeOf(model(graph), line).kind)).toEqual(["duplicate"]);
    const all = drawnGraph(model(graph), "tags", new Set());
    expect(all.links).toHaveLength(3);
  });
});

describe("search and line emphasis", () => {
  const nodes = [node("a", { title: "Alpha Plan" }), node("b", { title: "", tags: ["Planning"] }), node("c", { title: "Gamma" })];

  it("matches titles and tags, case-insensitively, after trimming", () => {
    expect(searchMatches(nodes, "   ")).toBeNull();
    expect([...(searchMatches(nodes, " PLAN ") ?? [])]).toEqual(["a", "b"]);
    expect(searchMatches(nodes, "zzz")?.size).toBe(0);
  });

  it.each([
    [0, "0 matches"],
    [1, "1 match"],
    [2, "2 matches"],
  ])("%i found reads %j", (count, text) => {
    expect(matchCountText(count)).toBe(text);
  });

  it.each([
    ["search finds an end", true, null, { color: "#5EB386", width: 2.2 }],
    ["search finds neither end, a node hovered", false, true, { color: "#5EB38618", width: 2.2 * 0.6 }],
    ["hover on an end", null, true, { color: "#5EB386", width: 2.2 * 1.8 }],
    ["hover elsewhere", null, false, { color: "#5EB38633", width: 2.2 }],
    ["nothing", null, null, { color: "#5EB386dd", width: 2.2 }],
  ])("%s", (_, found, touched, look) => {
    expect(lineLook(edgeStyle("related"), found, touched)).toEqual(look);
  });

  it.each<[string, boolean[] | null, number | null, string[]]>([
    ["nothing searched or hovered", null, null, ["#5EB386dd", "#e8e8eadd"]],
    ["the search finds a", [true, false, false], null, ["#5EB386", "#e8e8ea18"]],
    ["c hovered", null, 2, ["#5EB38633", "#e8e8ea"]],
  ])("each drawn line's look: %s", (_, found, hoveredAt, colours) => {
    const graph = drawnGraph(
      model({ nodes: [node("a"), node("b"), node("c")], edges: [edge("a", "b", "related"), edge("b", "c")] }),
      "tags",
      new Set(),
    );
    const look = lookOfLines(graph, found, hoveredAt);
    expect([...graph.links].map((line) => look(line).color)).toEqual(colours);
  });
});
