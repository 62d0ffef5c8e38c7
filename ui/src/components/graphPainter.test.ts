import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nodeRadius, type DrawnGraph, type DrawnNode } from "../state/graphView";
import { laidOutGraph, type TestLine, type TestNode } from "../state/graphViewTestGraph";
import { createGraphPainter, type MakeCanvas, type PaintStyle } from "./graphPainter";

// Just enough of a 2D canvas to see what is drawn, where and under which transform.
type Call = { op: string; args: unknown[]; transform: number[]; font: string; fill: unknown; stroke: unknown; alpha: number };

class RecordedPath {
  ops: unknown[][] = [];
  moveTo(...args: number[]) {
    this.ops.push(["moveTo", ...args]);
  }
  lineTo(...args: number[]) {
    this.ops.push(["lineTo", ...args]);
  }
  arc(...args: number[]) {
    this.ops.push(["arc", ...args]);
  }
  closePath() {}
}

function recordingContext(width: number, height: number) {
  const calls: Call[] = [];
  let transform = [1, 0, 0, 1, 0, 0];
  const saved: number[][] = [];
  const ctx = {
    canvas: { width, height },
    font: "10px sans-serif",
    fillStyle: "#000" as unknown,
    strokeStyle: "#000" as unknown,
    lineWidth: 1,
    textAlign: "start",
    textBaseline: "alphabetic",
    calls,
    getTransform: () => ({ a: transform[0], d: transform[3], e: transform[4], f: transform[5] }),
    setTransform: (...m: number[]) => void (transform = m),
    save: () => void saved.push(transform),
    restore: () => void (transform = saved.pop() ?? transform),
    clearRect: () => {},
    beginPath: () => {},
    arc: () => {},
    setLineDash: () => {},
    // Reading a pixel has the canvas draw what it put off: that takes `rasterMs`.
    getImageData: () => ((now += rasterMs), { data: [0, 0, 0, 0] }),
    globalAlpha: 1,
  } as Record<string, unknown>;
  for (const op of ["fillText", "fill", "stroke", "drawImage"]) {
    ctx[op] = (...args: unknown[]) => calls.push({
        op,
        args,
        transform: [...transform],
        font: ctx.font as string,
        fill: ctx.fillStyle,
        stroke: ctx.strokeStyle,
        alpha: ctx.globalAlpha as number,
      });
  }
  return ctx as unknown as CanvasRenderingContext2D & { calls: Call[] };
}

const layers: (CanvasRenderingContext2D & { calls: Call[] })[] = [];
const makeCanvas: MakeCanvas = (width, height) => {
  const ctx = recordingContext(width, height);
  layers.push(ctx);
  return { canvas: ctx.canvas as HTMLCanvasElement, ctx };
};

/** The looks of the lines of `graph` as the view gives them. */
function styleOf(graph: DrawnGraph): PaintStyle {
  const styleAt = (line: number) => graph.styles[graph.lines.kind[line] ?? 0]!;
  return {
    look: (line) => ({ color: `${styleAt(line).color}dd`, width: styleAt(line).width }),
    hovered: null,
    hoveredLook: (line) => ({ color: styleAt(line).color, width: styleAt(line).width * 1.8 }),
    nodeFill: (n: DrawnNode) => n.color,
    labelColor: () => "#e8e8ea",
  };
}

/** Hands the painter a graph of these nodes and lines, laid out where the nodes say; its style. */
function paint(painter: ReturnType<typeof createGraphPainter>, nodes: TestNode[], lines: TestLine[] = []): PaintStyle {
  const { graph, places } = laidOutGraph(nodes, lines);
  painter.setGraph(graph);
  painter.setPlaces(places, false);
  const style = styleOf(graph);
  painter.setStyle(style);
  return style;
}

/** A frame of an 800 × 600 canvas whose view is zoom k shifted by (x, y), at a pixel ratio. */
function frame(painter: ReturnType<typeof createGraphPainter>, k: number, x = 0, y = 0, ratio = 1) {
  const ctx = recordingContext(800 * ratio, 600 * ratio);
  ctx.setTransform(k * ratio, 0, 0, k * ratio, x * ratio, y * ratio);
  const more = painter.frame(ctx, ratio);
  return { calls: ctx.calls, more };
}

let now = 0;
let rasterMs = 0;
beforeEach(() => {
  rasterMs = 0;
  layers.length = 0;
  now = 1000;
  vi.stubGlobal("Path2D", RecordedPath);
  vi.spyOn(performance, "now").mockImplementation(() => now);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("graph painter", () => {
  it.each([
    [1, 1],
    [4, 1],
    [4, 2],
    [0.5, 2],
  ])("draws labels at screen size, unscaled, at zoom %f and pixel ratio %f", (zoom, ratio) => {
    const painter = createGraphPainter(makeCanvas);
    paint(painter, [["a", 10, 20]]);
    const { calls } = frame(painter, zoom, 100, 50, ratio);
    const label = calls.find((c) => c.op === "fillText");
    expect(label?.transform).toEqual([1, 0, 0, 1, 0, 0]);
    expect(label?.font).toBe(`${11 * ratio}px system-ui`);
    const [text, x, y] = label?.args ?? [];
    expect(text).toBe("Note a");
    expect(x).toBeCloseTo((zoom * 10 + 100) * ratio);
    expect(y).toBeCloseTo((zoom * 20 + 50) * ratio + nodeRadius(1.25) * zoom * ratio + 0.9 * 11 * ratio);
  });

  it("labels a large graph only once zoomed in, and only the nodes in sight", () => {
    const painter = createGraphPainter(makeCanvas);
    // 300 nodes in a row 10 units apart: at zoom 2 the first 40 or so are in sight.
    paint(painter, Array.from({ length: 300 }, (_, i): TestNode => [String(i), i * 10, 10]));
    expect(frame(painter, 1).calls.filter((c) => c.op === "fillText")).toEqual([]);
    const labelled = frame(painter, 2).calls.filter((c) => c.op === "fillText");
    expect(labelled.length).toBeGreaterThan(30);
    expect(labelled.length).toBeLessThan(60);
  });

  it("moves the lines' layer with the view and draws it anew once the view rests", () => {
    const painter = createGraphPainter(makeCanvas);
    paint(painter, [["a", 0, 0], ["b", 100, 0]], [["a", "b"]]);
    // The first frame shows the nodes alone; the lines come with the next.
    expect(frame(painter, 1).calls.find((c) => c.op === "drawImage")).toBeDefined();
    expect(layers.flatMap((l) => l.calls).filter((c) => c.op === "stroke")).toEqual([]);
    now += 16;
    const first = frame(painter, 1);
    const strokes = () => layers.flatMap((l) => l.calls).filter((c) => c.op === "stroke").length;
    expect(strokes()).toBe(1);
    expect(first.calls.find((c) => c.op === "drawImage")).toBeDefined();

    // Panned and zoomed: the same layer, shifted and scaled, nothing stroked anew.
    now += 16;
    const moving = frame(painter, 2, 30, 0);
    expect(moving.more).toBe(true);
    expect(strokes()).toBe(1);
    const shown = moving.calls.find((c) => c.op === "drawImage");
    expect(shown?.transform[0]).toBe(2);

    // At rest the layer is drawn at the view's place and zoom, and then no more frames are asked for.
    now += 200;
    const rested = frame(painter, 2, 30, 0);
    expect(strokes()).toBe(2);
    expect(rested.calls.find((c) => c.op === "drawImage")?.transform[0]).toBe(1);
    now += 16;
    expect(frame(painter, 2, 30, 0).more).toBe(false);
  });

  it("never shows the lines of a graph it no longer draws", () => {
    const painter = createGraphPainter(makeCanvas);
    paint(painter, [["a", 0, 0], ["b", 100, 0]], [["a", "b"]]);
    frame(painter, 1);
    // A group hidden: the next frame, mid-way through the view's movement, holds no old line.
    paint(painter, [["a", 0, 0]]);
    now += 16;
    const after = frame(painter, 1.5);
    const layerShown = after.calls.find((c) => c.op === "drawImage");
    const strokedNow = layers.at(-1)?.calls.filter((c) => c.op === "stroke") ?? [];
    expect(layerShown === undefined || strokedNow.length === 0).toBe(true);
  });

  it("on hover dims the layer as a whole and draws the node's own lines over it, with no new layer", () => {
    const painter = createGraphPainter(makeCanvas);
    const style = paint(painter, [["a", 0, 0], ["b", 100, 0], ["c", 0, 100]], [["a", "b"], ["b", "c", "related"]]);
    frame(painter, 1);
    now += 16;
    frame(painter, 1);
    const strokes = () => layers.flatMap((l) => l.calls).filter((c) => c.op === "stroke").length;
    const before = strokes();

    painter.setStyle({ ...style, hovered: 0 });
    now += 16;
    const hovered = frame(painter, 1);
    expect(strokes()).toBe(before);
    expect(hovered.calls.find((c) => c.op === "drawImage")?.alpha).toBeCloseTo(0x33 / 0xdd);
    // Only the line at a, in full colour, straight on the view.
    const over = hovered.calls.filter((c) => c.op === "stroke");
    expect(over.map((c) => c.stroke)).toEqual(["#e8e8ea"]);

    painter.setStyle(style);
    now += 16;
    const left = frame(painter, 1);
    expect(left.calls.find((c) => c.op === "drawImage")?.alpha).toBe(1);
    expect(left.calls.filter((c) => c.op === "stroke")).toEqual([]);
  });

  it("draws many nodes a slice per frame, showing the last whole layer of them meanwhile", () => {
    const painter = createGraphPainter(makeCanvas);
    const nodes = Array.from({ length: 3000 }, (_, i): TestNode => [String(i), (i % 60) * 10, Math.floor(i / 60) * 10]);
    const { graph, places } = laidOutGraph(nodes, []);
    painter.setGraph(graph);
    painter.setPlaces(places, true);
    painter.setStyle(styleOf(graph));
    rasterMs = 60;
    const arcsIn = (layer: (typeof layers)[number]) =>
      layer.calls.filter((c) => c.op === "fill").reduce((sum, c) => sum + (c.args[0] as RecordedPath).ops.filter((op) => op[0] === "arc").length, 0);
    const nodeLayer = () => layers.find((l) => arcsIn(l) > 0)!;

    frame(painter, 1);
    expect(painter.marks.nodes).toBe(false);
    expect(arcsIn(nodeLayer())).toBeLessThan(3000);
    for (let i = 0; i < 20 && !painter.marks.nodes; i++) {
      now += 16;
      frame(painter, 1);
    }
    expect(painter.marks.nodes).toBe(true);
    const whole = nodeLayer();
    expect(arcsIn(whole)).toBe(3000);

    // The layout moves the nodes: while they are drawn anew, the whole layer before is shown.
    painter.setPlaces(places.map((v) => v + 1), true);
    now += 16;
    const next = frame(painter, 1);
    expect(next.calls.filter((c) => c.op === "drawImage").map((c) => c.args[0])).toContain(whole.canvas);
    expect(layers.filter((l) => l !== whole && arcsIn(l) > 0).map(arcsIn)[0]).toBeLessThan(3000);
  });
});
