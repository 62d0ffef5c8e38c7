import { afterEach, describe, expect, it, vi } from "vitest";
import type { GraphData, GraphNode } from "../records";
import { connectGraphLayout, type GraphLayoutClient } from "./graphLayoutClient";
import { serveGraphLayout, type LayoutPort } from "./graphLayoutService";
import { createLayout, firstPlaces, LAYOUT_STEPS } from "./graphLayout";
import { edgeOf, readGraphReply, type GraphModel } from "./graphModel";

// The page and the service at the two ends of a real message channel, as with the worker: every
// message is cloned and every transferred buffer leaves its sender.
const channels: MessageChannel[] = [];
function connect(): GraphLayoutClient {
  const channel = new MessageChannel();
  channels.push(channel);
  serveGraphLayout(channel.port2 as unknown as LayoutPort);
  return connectGraphLayout(channel.port1 as unknown as LayoutPort);
}
afterEach(() => {
  for (const channel of channels.splice(0)) {
    channel.port1.close();
    channel.port2.close();
  }
});

const node = (id: string, tags: string[] = [], folder_id: string | null = null) => ({ id, title: id.toUpperCase(), folder_id, tags, word_count: 3 });
const GRAPH: GraphData = {
  nodes: [node("a", ["x", "y"]), node("b"), node("c", ["z"], "f1"), node("d")],
  edges: [
    { source: "a", target: "c", kind: "related", label: "plan" },
    { source: "b", target: "gone", kind: "duplicate", label: null },
    { source: "c", target: "d", kind: "shared-tag", label: "x" },
    { source: "b", target: "c", kind: "related", label: null },
  ],
};

/** The reply as the transport gives it: JSON text in UTF-8, in pieces of `size` bytes. */
function pieces(text: string, size = 7): ReadableStream<Uint8Array> {
  const all = new TextEncoder().encode(text);
  let at = 0;
  return new ReadableStream({
    pull(controller) {
      if (at >= all.length) return controller.close();
      controller.enqueue(all.slice(at, (at += size)));
    },
  });
}
const bytes = (graph: GraphData) => pieces(JSON.stringify(graph));

/** The reply's text handed over up to byte `at` at once, the rest only once `go` is called. */
function held(text: string, at: number) {
  const all = new TextEncoder().encode(text);
  let go = () => {};
  const gate = new Promise<void>((resolve) => (go = resolve));
  let sent = 0;
  const reply = new ReadableStream<Uint8Array>({
    async pull(controller) {
      if (sent === 0) {
        controller.enqueue(all.slice(0, (sent = at)));
        return;
      }
      await gate;
      if (sent < all.length) controller.enqueue(all.slice(sent, (sent = all.length)));
      else controller.close();
    },
  });
  return { reply, go };
}
// Up to and with the closing bracket of the node list.
const nodesEnd = (text: string) => new TextEncoder().encode(text.slice(0, text.indexOf(',"edges"'))).length;

interface Heard {
  places: Float64Array;
  /** Its length when heard: a buffer handed back since has none. */
  length: number;
  /** Whether every node had a place when heard. */
  placed: boolean;
  done: boolean;
}

/** Lays out the nodes marked in `shown` and collects every set of places heard until the layout stops. */
function layOut(client: GraphLayoutClient, shown: number[]): Promise<Heard[]> {
  return new Promise((resolve) => {
    const heard: Heard[] = [];
    client.lay(Uint8Array.from(shown), (places, done) => {
      heard.push({ places, length: places.length, placed: places.every(Number.isFinite), done });
      if (done) resolve(heard);
    });
  });
}

const place = (places: Float64Array, i: number) => [places[2 * i] ?? NaN, places[2 * i + 1] ?? NaN] as const;
const distance = (places: Float64Array, i: number, j: number) => {
  const [ax, ay] = place(places, i);
  const [bx, by] = place(places, j);
  return Math.hypot(ax - bx, ay - by);
};

describe("the graph's worker", () => {
  it("reads the reply into node records and columns of lines by node index", async () => {
    const graph = await connect().read(bytes(GRAPH));
    expect(graph?.nodes).toEqual(GRAPH.nodes);
    // The status counts every line; the legend every kind, in the order first met.
    expect(graph?.edgeCount).toBe(4);
    expect(graph?.kinds).toEqual(["related", "duplicate", "shared-tag"]);
    // A line to a note not in the graph is not drawn.
    expect([...(graph?.lines.source ?? [])]).toEqual([0, 2, 1]);
    expect([...(graph?.lines.target ?? [])]).toEqual([2, 3, 2]);
    expect(graph && edgeOf(graph, 0)).toEqual({ source: "a", target: "c", kind: "related", label: "plan" });
    expect(graph && edgeOf(graph, 1)).toEqual({ source: "c", target: "d", kind: "shared-tag", label: "x" });
    expect(graph && edgeOf(graph, 2)).toEqual({ source: "b", target: "c", kind: "related", label: null });
  });

  it("reads the reply's UTF-8 whatever the script, characters cut between pieces included", async () => {
    const title = "Notizen über 東京 😀";
    const graph = await connect().read(bytes({ nodes: [{ ...node("a"), title }], edges: [] }));
    expect(graph?.nodes[0]?.title).toBe(title);
  });

  it.each([
    ["text that is no JSON", "{\"nodes\": ["],
    ["a reply without lines", JSON.stringify({ nodes: [] })],
    ["an error text", JSON.stringify("vault locked")],
  ])("takes %s for no graph", async (_, text) => {
    expect(await connect().read(pieces(text))).toBeNull();
  });

  it("hands the nodes over before the edges are in, and the whole graph once they are", async () => {
    const client = connect();
    const text = JSON.stringify(GRAPH);
    const { reply, go } = held(text, nodesEnd(text));
    const early = new Promise<GraphNode[]>((resolve) => {
      void client.read(reply, resolve).then((graph) => whole.push(graph));
    });
    const whole: unknown[] = [];
    expect(await early).toEqual(GRAPH.nodes);
    expect(whole).toEqual([]);
    go();
    await vi.waitFor(() => expect(whole).toHaveLength(1), { timeout: 10_000 });
    const graph = whole[0] as GraphModel;
    expect(graph).toEqual(readGraphReply(text));
  });

  it("lays out nodes asked for before the edges are in, with the edges once they come", async () => {
    const client = connect();
    const text = JSON.stringify(GRAPH);
    const { reply, go } = held(text, nodesEnd(text));
    const read = new Promise<void>((heard) => void client.read(reply, () => heard()));
    await read;
    const heard: Heard[] = [];
    const settled = new Promise<void>((resolve) =>
      client.lay(Uint8Array.from([1, 1, 1, 1]), (places, done) => {
        heard.push({ places, length: places.length, placed: places.every(Number.isFinite), done });
        if (done) resolve();
      }),
    );
    // The first places come while the edges are still held back; the layout waits for them.
    await vi.waitFor(() => expect(heard).toHaveLength(1), { timeout: 10_000 });
    expect(heard[0]?.placed).toBe(true);
    expect(heard[0]?.done).toBe(false);
    go();
    await settled;
    const last = heard.at(-1)!.places;
    expect(distance(last, 0, 2)).toBeLessThan(distance(last, 0, 1));
    expect(distance(last, 0, 2)).toBeLessThan(distance(last, 0, 3));
  });

  it("answers a reply that breaks off after its nodes with no graph, and reads the next one", async () => {
    const client = connect();
    const text = JSON.stringify(GRAPH);
    const broken = text.slice(0, nodesEnd(text)) + ',"edges":[{"source":"a",';
    const { reply, go } = held(broken, nodesEnd(text));
    const nodes = new Promise<void>((heard) => void client.read(reply, () => heard()).then((graph) => outcome.push(graph)));
    const outcome: unknown[] = [];
    await nodes;
    client.lay(Uint8Array.from([1, 1, 1, 1]), () => {});
    go();
    await vi.waitFor(() => expect(outcome).toEqual([null]), { timeout: 10_000 });
    // The layout asked for meanwhile is dropped; the next reply is read and laid out as ever.
    expect((await client.read(bytes(GRAPH)))?.nodes).toEqual(GRAPH.nodes);
    expect((await layOut(client, [1, 1, 1, 1])).at(-1)?.placed).toBe(true);
  });

  it("sends places as the layout runs, hands each buffer back once a newer one is in, and stops", async () => {
    const client = connect();
    await client.read(bytes(GRAPH));
    const heard = await layOut(client, [1, 1, 1, 1]);
    // The nodes' first places come before any step, so they are drawn at once.
    const first = heard[0]!;
    expect(first.done).toBe(false);
    expect(first.placed).toBe(true);
    expect(heard.filter((h) => h.done)).toHaveLength(1);
    expect(heard.at(-1)?.done).toBe(true);
    // Every set but the one held now went back to the worker: nothing is copied.
    expect(heard.slice(0, -1).every((h) => h.length === 8 && h.places.length === 0)).toBe(true);
    expect(heard.at(-1)?.places.length).toBe(8);
    // The lines pull their ends together; the other nodes push each other apart.
    const last = heard.at(-1)!.places;
    expect(distance(last, 0, 2)).toBeLessThan(distance(last, 0, 1));
    expect(distance(last, 0, 2)).toBeLessThan(distance(last, 0, 3));
  });

  it("lays out only the nodes shown, and a new layout takes the place of the running one", async () => {
    const client = connect();
    await client.read(bytes(GRAPH));
    const abandoned: boolean[] = [];
    client.lay(Uint8Array.from([1, 1, 1, 1]), (_, done) => abandoned.push(done));
    // b hidden: the line from b to c pulls nothing; a and c, d and c still pull together.
    const heard = await layOut(client, [1, 0, 1, 1]);
    expect(abandoned.includes(true)).toBe(false);
    const last = heard.at(-1)!.places;
    expect(place(last, 1)).toEqual([NaN, NaN]);
    expect([0, 2, 3].every((i) => place(last, i).every(Number.isFinite))).toBe(true);
    expect(distance(last, 0, 2)).toBeLessThan(distance(last, 0, 3));
  });

  it("runs the layout's steps and no more", async () => {
    // The service says how many steps lie behind each set of places.
    const channel = new MessageChannel();
    channels.push(channel);
    serveGraphLayout(channel.port2 as unknown as LayoutPort);
    const steps = await new Promise<number>((resolve) => {
      channel.port1.onmessage = (event: MessageEvent) => {
        const report = event.data as { type: string; steps: number; done: boolean; places: Float64Array };
        if (report.type === "nodes") return;
        if (report.type === "graph") channel.port1.postMessage({ type: "lay", layout: 1, shown: Uint8Array.from([1, 1, 1, 1]) });
        else if (report.done) resolve(report.steps);
        else channel.port1.postMessage({ type: "back", places: report.places }, [report.places.buffer]);
      };
      const reply = new TextEncoder().encode(JSON.stringify(GRAPH)).buffer;
      channel.port1.postMessage({ type: "piece", bytes: reply }, [reply]);
      channel.port1.postMessage({ type: "read" });
    });
    expect(steps).toBe(LAYOUT_STEPS);
  });

  it("sends first the places the layout itself starts from, before its forces are set up", () => {
    const graph = readGraphReply(JSON.stringify(GRAPH))!;
    const shown = Uint8Array.from([1, 0, 1, 1]);
    const early = new Float64Array(8);
    const started = new Float64Array(8);
    firstPlaces(shown, early);
    createLayout(graph.lines, shown).write(started);
    expect([...early]).toEqual([...started]);
  });
});
