import { describe, expect, it } from "vitest";
import type { GraphNode } from "../records";
import { readGraphReply } from "./graphModel";
import { readGraphReplyInPieces } from "./graphReplyReader";

const node = (id: string, title: string, tags: string[] = []) => ({ id, title, folder_id: null, tags, word_count: 2 });
// As the core writes it: the nodes first, then the edges; titles and labels in several scripts
// and with characters the reader must step over.
const REPLY = JSON.stringify({
  nodes: [node("a", 'Quote " and \\ back', ["x"]), node("b", "Notizen über 東京 😀"), node("c", "[c], {c}")],
  edges: [
    { source: "a", target: "b", kind: "related", label: "plan, \"draft\"" },
    { source: "b", target: "gone", kind: "duplicate", label: null },
    { source: "c", target: "a", kind: "shared-tag", label: "ü😀" },
    { source: "b", target: "c", kind: "wikilink", label: null },
  ],
});
const encode = (text: string) => new TextEncoder().encode(text);

/** Reads `text` cut at the given byte offsets; the nodes heard and how many bytes had been given then. */
function read(text: string | Uint8Array, cuts: number[]) {
  const bytes = typeof text === "string" ? encode(text) : text;
  let heard: { nodes: GraphNode[]; after: number } | null = null;
  let given = 0;
  const reader = readGraphReplyInPieces((nodes) => (heard = { nodes, after: given }));
  let from = 0;
  for (const cut of [...cuts, bytes.length]) {
    given = cut;
    reader.push(bytes.slice(from, cut));
    from = cut;
  }
  return { graph: reader.finish(), heard: heard as { nodes: GraphNode[]; after: number } | null };
}

describe("reading the graph reply as it comes", () => {
  const nodesEnd = encode(REPLY.slice(0, REPLY.indexOf(',"edges"'))).length;

  it("gives the graph the whole text gives, whatever the split", () => {
    const whole = readGraphReply(REPLY);
    for (let cut = 0; cut <= encode(REPLY).length; cut++) {
      const { graph, heard } = read(REPLY, [cut]);
      expect(graph, `cut at byte ${cut}`).toEqual(whole);
      expect(heard?.nodes, `cut at byte ${cut}`).toEqual(whole?.nodes);
    }
  });

  it("hands the nodes over once their list is in, before any edge", () => {
    const { heard } = read(REPLY, [nodesEnd - 1, nodesEnd, nodesEnd + 1]);
    // Heard with the piece that ends with the nodes' closing bracket, not one later.
    expect(heard?.after).toBe(nodesEnd);
    expect(heard?.nodes.map((n) => n.id)).toEqual(["a", "b", "c"]);
  });

  it.each([
    ["edges before nodes", '{"edges":[{"source":"a","target":"b","kind":"related","label":null}],"nodes":[{"id":"a"},{"id":"b"}]}'],
    ["other members beside them", '{"version":2,"nodes":[{"id":"a"}],"meta":{"x":[1]},"edges":[]}'],
    ["nodes and edges of other shapes", '{"nodes":[1,{"id":7},{"id":"a","tags":"x"},{"id":"a"}],"edges":[2,{"source":"a","target":"a"}]}'],
  ])("reads %s as the whole text reads them", (_, text) => {
    for (let cut = 0; cut <= encode(text).length; cut++) expect(read(text, [cut]).graph).toEqual(readGraphReply(text));
  });

  it.each([
    ["an error text", JSON.stringify("vault locked")],
    ["null", "null"],
    ["a reply without edges", '{"nodes":[]}'],
    ["a reply without nodes", '{"edges":[]}'],
    ["nodes that are no list", '{"nodes":{},"edges":[]}'],
    ["edges that are no list", '{"nodes":[],"edges":{}}'],
    ["nodes given twice", '{"nodes":[],"nodes":[],"edges":[]}'],
    ["edges broken after the nodes", REPLY.replace('"kind":"duplicate"', '"kind":duplicate')],
    ["a reply cut short after the nodes", REPLY.slice(0, REPLY.length - 30)],
    ["a reply cut short inside a character", encode(REPLY).slice(0, encode(REPLY).indexOf(0xf0) + 2)],
  ])("takes %s for no graph", (_, text) => {
    const length = typeof text === "string" ? encode(text).length : text.length;
    for (let cut = 0; cut <= length; cut++) expect(read(text, [cut]).graph).toBeNull();
  });
});
