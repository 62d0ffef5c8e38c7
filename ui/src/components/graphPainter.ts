// Drawing the graph on a canvas that has no GPU behind it. Every figure is drawn in device pixels
// under an identity transform, so line widths, dashes and text keep their size on screen at any
// zoom and glyphs are laid out at the size they are shown.
//
// A software canvas spends seconds stroking the 150,000 lines of a 5,000-note vault, so the lines
// go to a cached layer a little larger than the view: while the view moves the layer is only
// shifted and scaled, and it is drawn anew once the view rests or the lines change, a slice of
// lines per frame, each slice rasterised at once so no frame holds it long. The nodes are cached
// the same way, drawn anew when the layout hands over new places. Hovering a node dims the layer as a whole and
// draws that node's own lines over it, so the emphasis follows the pointer without a new layer.
import { nodeRadius, type DrawnGraph, type DrawnNode, type EdgeStyle, type LineLook } from "../state/graphView";
import { dashPieces, type Rect } from "./dashedLines";

/** Graph to device pixels: device = k × graph + (x, y). */
export interface Transform {
  k: number;
  x: number;
  y: number;
}

/** Lines are given by their index among the graph's lines, nodes by theirs among its nodes. */
export interface PaintStyle {
  /** A line's look with no node hovered. */
  look: (line: number) => LineLook;
  /** The hovered node whose lines stand out over the others, dimmed; null for none. */
  hovered: number | null;
  /** A line's look at the hovered node. */
  hoveredLook: (line: number) => LineLook;
  nodeFill: (node: DrawnNode) => string;
  labelColor: (node: DrawnNode) => string;
}

/** A canvas of the given size and its context. */
export type MakeCanvas = (width: number, height: number) => { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D };

const ARROW_LENGTH = 7;
const LABEL_PX = 11;
// A graph of more nodes than this labels its nodes only from this zoom on.
const ALWAYS_LABELLED = 200;
const LABEL_MIN_ZOOM = 1.5;
// The layers reach this share of the view's size beyond each of its edges, so a pan shows lines.
const LAYER_MARGIN = 1 / 3;
const LAYER_MAX_SIDE = 4096;
// How long the view must rest before the layers are drawn anew at its new place and zoom.
const REST_MS = 150;
// Time given to drawing lines in one frame: little while the layout runs or the view moves, more
// while all rests.
const SLICE_MS = 12;
const RESTING_SLICE_MS = 40;
// Time given to a graph's first layer of nodes in one frame: thousands of nodes show in their first frame.
const FIRST_NODES_MS = 100;
// The most lines drawn in one slice: some thousands of lines in sight take a software canvas tens of
// milliseconds.
const MAX_PACE = 4_000;
// A software canvas strokes many short paths far faster than one long one.
const SEGMENTS_PER_STROKE = 24;
// Lines under the normal look are drawn at alpha 0xdd; hovering dims the others to 0x33.
const HOVER_DIM = 0x33 / 0xdd;

interface Layer {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
  at: Transform;
  // The layer's pixel (0, 0) is the view's device pixel (left, top).
  left: number;
  top: number;
  version: number;
}

interface NodeBuild extends Layer {
  next: number;
  /** Nodes drawn, those out of the layer's sight not counted. */
  count: number;
  pace: number;
}

interface Build extends Layer {
  next: number;
  // Lines met whose ends had no place yet: the layer does not show them all.
  unplaced: number;
  // Lines per slice, tuned to what the last slices cost.
  pace: number;
}

export interface GraphPainter {
  /** The nodes and lines to draw; they have no places until the layout gives them. */
  setGraph(graph: DrawnGraph): void;
  setStyle(style: PaintStyle): void;
  /** The layout's places (graph node i at (2i, 2i + 1), NaN for none); `running` while it goes on. */
  setPlaces(places: Float64Array, running: boolean): void;
  /**
   * Draws a frame on the renderer's context (its transform the view's); true while more frames
   * are needed without any other change (a layer being drawn, the view coming to rest).
   */
  frame(ctx: CanvasRenderingContext2D, pixelRatio: number): boolean;
  /** A frame with nodes has been drawn, and one with every line of the current graph. */
  readonly marks: { nodes: boolean; lines: boolean };
}

function pageCanvas(width: number, height: number) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("no 2d canvas");
  return { canvas, ctx };
}

const sameTransform = (a: Transform, b: Transform) => a.k === b.k && a.x === b.x && a.y === b.y;

/** Whether a graph of `count` nodes shows its labels at zoom `zoom`. */
export function showsLabels(count: number, zoom: number): boolean {
  return count <= ALWAYS_LABELLED || zoom >= LABEL_MIN_ZOOM;
}

/** The arrow head at b's edge of the line from a to b, all in device pixels, into `path`. */
export function arrowHead(path: Path2D, ax: number, ay: number, bx: number, by: number, endRadius: number, length: number): void {
  const dx = bx - ax;
  const dy = by - ay;
  const span = Math.hypot(dx, dy);
  if (span === 0) return;
  const ux = dx / span;
  const uy = dy / span;
  const tip = span - endRadius;
  const half = length / 1.6 / 2;
  const tailX = ax + ux * (tip - length);
  const tailY = ay + uy * (tip - length);
  path.moveTo(ax + ux * tip, ay + uy * tip);
  path.lineTo(tailX + half * uy, tailY - half * ux);
  path.lineTo(ax + ux * (tip - length * 0.8), ay + uy * (tip - length * 0.8));
  path.lineTo(tailX - half * uy, tailY + half * ux);
  path.closePath();
}

/** Strokes lines in short paths, one open path per look, and fills their arrow heads. */
function lineStrokes(ctx: CanvasRenderingContext2D, pixelRatio: number) {
  const open = new Map<string, { look: LineLook; path: Path2D; segments: number }>();
  const heads = new Map<string, Path2D>();
  const stroke = (entry: { look: LineLook; path: Path2D }) => {
    ctx.strokeStyle = entry.look.color;
    ctx.lineWidth = entry.look.width * pixelRatio;
    ctx.stroke(entry.path);
  };
  return {
    segment(look: LineLook, x0: number, y0: number, x1: number, y1: number) {
      const key = `${look.color} ${look.width}`;
      let entry = open.get(key);
      if (!entry) open.set(key, (entry = { look, path: new Path2D(), segments: 0 }));
      entry.path.moveTo(x0, y0);
      entry.path.lineTo(x1, y1);
      if (++entry.segments >= SEGMENTS_PER_STROKE) {
        stroke(entry);
        open.delete(key);
      }
    },
    head(color: string): Path2D {
      let head = heads.get(color);
      if (!head) heads.set(color, (head = new Path2D()));
      return head;
    },
    finish() {
      for (const entry of open.values()) stroke(entry);
      open.clear();
      for (const [color, path] of heads) {
        ctx.fillStyle = color;
        ctx.fill(path);
      }
      heads.clear();
    },
  };
}

/** What a line is drawn from: the graph's lines, their ends' places and radii. */
interface LineSource {
  graph: DrawnGraph;
  places: Float64Array;
  radius: Float64Array;
}

/**
 * Draws line `line` in device pixels under `at` shifted by (offsetX, offsetY), within `rect`.
 * Returns false when its ends have no place yet.
 */
function drawLine(
  strokes: ReturnType<typeof lineStrokes>,
  from: LineSource,
  line: number,
  look: LineLook,
  at: Transform,
  offsetX: number,
  offsetY: number,
  rect: Rect,
  pixelRatio: number,
): boolean {
  const { lines, styles } = from.graph;
  const a = lines.source[line] ?? 0;
  const b = lines.target[line] ?? 0;
  const ax = at.k * (from.places[2 * a] ?? NaN) + offsetX;
  const ay = at.k * (from.places[2 * a + 1] ?? NaN) + offsetY;
  const bx = at.k * (from.places[2 * b] ?? NaN) + offsetX;
  const by = at.k * (from.places[2 * b + 1] ?? NaN) + offsetY;
  const style: EdgeStyle | undefined = styles[lines.kind[line] ?? 0];
  if (!style || Number.isNaN(ax + ay + bx + by)) return false;
  const reach = 8 * pixelRatio;
  if (Math.max(ax, bx) < rect.left - reach || Math.min(ax, bx) > rect.right + reach) return true;
  if (Math.max(ay, by) < rect.top - reach || Math.min(ay, by) > rect.bottom + reach) return true;
  const dash = style.dash;
  if (dash) {
    dashPieces(ax, ay, bx, by, [dash[0] * pixelRatio, dash[1] * pixelRatio], rect, (x0, y0, x1, y1) =>
      strokes.segment(look, x0, y0, x1, y1),
    );
  } else {
    strokes.segment(look, ax, ay, bx, by);
  }
  // A head under a pixel long cannot be seen.
  const arrow = ARROW_LENGTH * at.k;
  if (style.directional && arrow >= 1) arrowHead(strokes.head(look.color), ax, ay, bx, by, (from.radius[b] ?? 0) * at.k, arrow);
  return true;
}

export function createGraphPainter(makeCanvas: MakeCanvas = pageCanvas): GraphPainter {
  let nodes: readonly DrawnNode[] = [];
  let links: Uint32Array = new Uint32Array(0);
  let from: LineSource | null = null;
  let style: PaintStyle | null = null;
  let hoveredLines: number[] = [];
  // Raised whenever what the lines look like or where they run changes.
  let version = 0;
  let graphVersion = 0;
  // Raised whenever the nodes move or change colour.
  let nodesVersion = 0;
  let running = false;
  let shown: Layer | null = null;
  let build: Build | null = null;
  let spare: Layer | null = null;
  let nodeLayer: NodeBuild | null = null;
  let nodeBuild: NodeBuild | null = null;
  let spareNodes: NodeBuild | null = null;
  // The nodes' version when the graph last changed: layers before it show other nodes.
  let nodesGraphVersion = 0;
  let last: Transform | null = null;
  let movedAt = -Infinity;
  const marks = { nodes: false, lines: false };

  function placeLayer(reuse: Layer | null, view: Transform, width: number, height: number, at: number): Layer {
    // While the layout runs a layer soon goes stale anyway: one the size of the view costs a third
    // as much to fill, copy and show.
    const share = running ? 0 : LAYER_MARGIN;
    const marginX = Math.max(0, Math.min(Math.round(width * share), Math.floor((LAYER_MAX_SIDE - width) / 2)));
    const marginY = Math.max(0, Math.min(Math.round(height * share), Math.floor((LAYER_MAX_SIDE - height) / 2)));
    const w = width + 2 * marginX;
    const h = height + 2 * marginY;
    let layer = reuse;
    if (!layer || layer.canvas.width !== w || layer.canvas.height !== h) {
      layer = { ...makeCanvas(w, h), at: { ...view }, left: 0, top: 0, version: -1 };
    }
    layer.ctx.setTransform(1, 0, 0, 1, 0, 0);
    layer.ctx.clearRect(0, 0, w, h);
    return Object.assign(layer, { at: { ...view }, left: -marginX, top: -marginY, version: at });
  }

  // Draws lines of the build until its time is up; true once every line is drawn.
  function continueBuild(target: Build, pixelRatio: number, budget: number): boolean {
    if (!style || !from) return true;
    const { ctx, at } = target;
    const rect: Rect = { left: 0, top: 0, right: target.canvas.width, bottom: target.canvas.height };
    const offsetX = at.x - target.left;
    const offsetY = at.y - target.top;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.setLineDash([]);
    const started = performance.now();
    while (target.next < links.length) {
      const sliceStart = performance.now();
      const end = Math.min(links.length, target.next + target.pace);
      const strokes = lineStrokes(ctx, pixelRatio);
      for (let i = target.next; i < end; i++) {
        const line = links[i] ?? 0;
        if (!drawLine(strokes, from, line, style.look(line), at, offsetX, offsetY, rect, pixelRatio)) target.unplaced++;
      }
      strokes.finish();
      // A canvas puts its drawing off until it is shown; reading a pixel has it done now, so this
      // slice's cost is known and paid in this frame.
      ctx.getImageData(0, 0, 1, 1);
      const spent = performance.now() - sliceStart;
      const done = end - target.next;
      target.next = end;
      // Lines out of sight cost next to nothing, so a slice of them says little about the next one:
      // the pace at most doubles from one slice to the next.
      const fits = Math.round((done * (budget / 2)) / Math.max(spent, 0.1));
      target.pace = Math.max(10, Math.min(MAX_PACE, 2 * done, fits));
      if (performance.now() - started >= budget) break;
    }
    return target.next >= links.length;
  }

  function drawLayer(ctx: CanvasRenderingContext2D, layer: Layer, view: Transform, alpha = 1) {
    const s = view.k / layer.at.k;
    ctx.setTransform(s, 0, 0, s, view.x + s * (layer.left - layer.at.x), view.y + s * (layer.top - layer.at.y));
    ctx.globalAlpha = alpha;
    ctx.drawImage(layer.canvas, 0, 0);
    ctx.globalAlpha = 1;
  }

  // Draws nodes [start, end) into the layer; returns how many were in its sight.
  function drawNodes(target: Layer, start: number, end: number): number {
    if (!style || !from) return 0;
    const { ctx, at: view, left, top } = target;
    const { width, height } = target.canvas;
    const { places } = from;
    const fills = new Map<string, Path2D>();
    let count = 0;
    for (let i = start; i < end; i++) {
      const node = nodes[i];
      if (!node) continue;
      const x = view.k * (places[2 * node.graphIndex] ?? NaN) + view.x - left;
      const y = view.k * (places[2 * node.graphIndex + 1] ?? NaN) + view.y - top;
      if (Number.isNaN(x + y)) continue;
      const r = nodeRadius(node.value) * view.k;
      if (x + r < 0 || x - r > width || y + r < 0 || y - r > height) continue;
      const color = style.nodeFill(node);
      count++;
      let path = fills.get(color);
      if (!path) fills.set(color, (path = new Path2D()));
      path.moveTo(x + r, y);
      path.arc(x, y, r, 0, 2 * Math.PI);
    }
    for (const [color, path] of fills) {
      ctx.fillStyle = color;
      ctx.fill(path);
    }
    return count;
  }

  // Draws nodes of the build until its time is up; true once every node is drawn.
  function continueNodes(target: NodeBuild, budget: number): boolean {
    const started = performance.now();
    while (target.next < nodes.length) {
      const sliceStart = performance.now();
      const end = Math.min(nodes.length, target.next + target.pace);
      target.count += drawNodes(target, target.next, end);
      // As for lines: the slice is paid for in this frame.
      target.ctx.getImageData(0, 0, 1, 1);
      const spent = performance.now() - sliceStart;
      const done = end - target.next;
      target.next = end;
      target.pace = Math.max(50, Math.min(2 * done, Math.round((done * (budget / 2)) / Math.max(spent, 0.1))));
      if (performance.now() - started >= budget) break;
    }
    return target.next >= nodes.length;
  }

  function drawLabels(ctx: CanvasRenderingContext2D, view: Transform, pixelRatio: number, width: number, height: number) {
    if (!style || !from) return;
    const { places } = from;
    const size = LABEL_PX * pixelRatio;
    // A label may reach well beyond its node; those of nodes a little out of sight still show.
    const reachX = 200 * pixelRatio;
    const reachY = 40 * pixelRatio;
    ctx.font = `${size}px system-ui`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    let fill = "";
    for (const node of nodes) {
      const x = view.k * (places[2 * node.graphIndex] ?? NaN) + view.x;
      const y = view.k * (places[2 * node.graphIndex + 1] ?? NaN) + view.y + nodeRadius(Math.max(1, node.value)) * view.k + 0.9 * size;
      if (Number.isNaN(x + y) || x < -reachX || x > width + reachX || y < -reachY || y > height + reachY) continue;
      const color = style.labelColor(node);
      if (color !== fill) ctx.fillStyle = fill = color;
      ctx.fillText(node.node.title || "(untitled)", x, y);
    }
  }

  function drawHoveredLines(ctx: CanvasRenderingContext2D, view: Transform, pixelRatio: number, width: number, height: number) {
    if (!style || !from || hoveredLines.length === 0) return;
    const strokes = lineStrokes(ctx, pixelRatio);
    const rect: Rect = { left: 0, top: 0, right: width, bottom: height };
    for (const line of hoveredLines) drawLine(strokes, from, line, style.hoveredLook(line), view, view.x, view.y, rect, pixelRatio);
    strokes.finish();
  }

  return {
    marks,
    setGraph(graph) {
      nodes = graph.nodes;
      links = graph.links;
      const radius = new Float64Array(graph.shown.length);
      for (const node of nodes) radius[node.graphIndex] = nodeRadius(node.value);
      from = { graph, places: new Float64Array(2 * graph.shown.length).fill(NaN), radius };
      version++;
      nodesVersion++;
      nodesGraphVersion = nodesVersion;
      graphVersion = version;
      hoveredLines = [];
      marks.lines = false;
    },
    setStyle(next) {
      const looksChanged = !style || style.look !== next.look;
      if (looksChanged) version++;
      nodesVersion++;
      style = next;
      hoveredLines = [];
      const at = next.hovered;
      if (at === null || !from) return;
      const { source, target } = from.graph.lines;
      for (const line of links) if (source[line] === at || target[line] === at) hoveredLines.push(line);
    },
    setPlaces(places, isRunning) {
      if (from) from.places = places;
      running = isRunning;
      version++;
      nodesVersion++;
    },
    frame(ctx, pixelRatio) {
      const m = ctx.getTransform();
      const view: Transform = { k: m.a, x: m.e, y: m.f };
      const width = ctx.canvas.width;
      const height = ctx.canvas.height;
      const now = performance.now();
      if (last && !sameTransform(last, view)) movedAt = now;
      last = view;
      const resting = now - movedAt >= REST_MS;

      const atView = (layer: Layer | null) => layer !== null && sameTransform(layer.at, view);
      // A layer begun for another graph, or for a place the view has left for good, is of no use.
      if (build && (build.version < graphVersion || (resting && !atView(build)))) {
        spare = build;
        build = null;
      }
      const current = shown !== null && shown.version === version;
      if (!build && (!shown || (!current && (resting || shown.version < graphVersion)) || (!atView(shown) && resting))) {
        build = Object.assign(placeLayer(spare, view, width, height, version), { next: 0, unplaced: 0, pace: 50 });
        spare = null;
      }
      // The first frame shows the nodes at once; lines follow from the next.
      if (build && marks.nodes && continueBuild(build, pixelRatio, running || !resting ? SLICE_MS : RESTING_SLICE_MS)) {
        if (shown) spare = shown;
        shown = build;
        if (shown.version >= graphVersion && build.unplaced === 0) marks.lines = true;
        build = null;
      }

      ctx.save();
      // The whole layer of this graph at the view's place; else the lines drawn so far there (the
      // graph's first layer, or a new place after a zoom); else the whole layer moved with the view.
      const ofGraph = shown !== null && shown.version >= graphVersion;
      const layer = ofGraph && (atView(shown) || !atView(build)) ? shown : (build ?? (ofGraph ? shown : null));
      if (layer) drawLayer(ctx, layer, view, hoveredLines.length > 0 ? HOVER_DIM : 1);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      drawHoveredLines(ctx, view, pixelRatio, width, height);
      // The nodes are cached with the view as the lines are, and drawn anew, a slice per frame, when
      // the layout moves them or the view comes to rest elsewhere; the layer shown meanwhile is the
      // last whole one of this graph, else the one being drawn.
      if (nodeBuild && (nodeBuild.version < nodesGraphVersion || (resting && !atView(nodeBuild)))) {
        spareNodes = nodeBuild;
        nodeBuild = null;
      }
      if (!nodeBuild && (!nodeLayer || nodeLayer.version !== nodesVersion || (!atView(nodeLayer) && resting))) {
        nodeBuild = Object.assign(placeLayer(spareNodes, view, width, height, nodesVersion), { next: 0, count: 0, pace: 500 });
        spareNodes = null;
      }
      const nodesOfGraph = nodeLayer !== null && nodeLayer.version >= nodesGraphVersion;
      // Until a graph has its first whole layer of nodes, they take the time they need within reason.
      const nodeBudget = !nodesOfGraph ? FIRST_NODES_MS : running ? SLICE_MS : RESTING_SLICE_MS;
      if (nodeBuild && continueNodes(nodeBuild, nodeBudget)) {
        if (nodeLayer) spareNodes = nodeLayer;
        nodeLayer = nodeBuild;
        nodeBuild = null;
      }
      const nodesShown = nodeLayer !== null && nodeLayer.version >= nodesGraphVersion ? nodeLayer : nodeBuild;
      if (nodesShown) drawLayer(ctx, nodesShown, view);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      if (showsLabels(nodes.length, view.k / pixelRatio)) drawLabels(ctx, view, pixelRatio, width, height);
      ctx.restore();
      if (nodesShown === nodeLayer && (nodeLayer?.count ?? 0) > 0) marks.nodes = true;

      const stale =
        shown === null ||
        shown.version !== version ||
        !sameTransform(shown.at, view) ||
        (nodeLayer !== null && !sameTransform(nodeLayer.at, view));
      return build !== null || nodeBuild !== null || !resting || stale;
    },
  };
}
