import ForceGraph from "force-graph";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { api } from "../api";
import { createGraphPainter, type GraphPainter } from "./graphPainter";
import { firstPlaces } from "../state/graphLayout";
import { connectGraphLayout, type GraphLayoutClient } from "../state/graphLayoutClient";
import { GRAPH_LOADING, graphFailureText, loadGraph, type GraphLoad } from "../state/graphLoad";
import type { GraphModel } from "../state/graphModel";
import {
  ACCENT,
  DIMMED_LABEL,
  DIMMED_NODE,
  drawnGraph,
  drawnLink,
  edgeStyle,
  groupColor,
  LABEL_COLOR,
  legendGroups,
  legendKinds,
  lookOfLines,
  matchCountText,
  NODE_SIZE,
  searchMatches,
  titleOf,
  type ColorMode,
  type DrawnGraph,
  type DrawnLink,
  type DrawnNode,
  type EdgeStyle,
} from "../state/graphView";
import { lineAt, nodeAt } from "../state/graphViewHits";

type Renderer = ForceGraph<DrawnNode>;

const MIN_SIZE = 200;
// The worker that reads the reply and lays the graph out; the page's build writes it.
const LAYOUT_WORKER = "/graph-layout.js";
// A press that moves less than this many pixels before it is let go is a click, not a pan.
const CLICK_TOLERANCE = 5;

/** The element that holds the canvas carries its renderer and what it draws, for tests and measurements. */
export type GraphHost = HTMLDivElement & { forceGraph?: Renderer; drawnGraph?: DrawnGraph };

function LineSample({ style }: { style: EdgeStyle }) {
  return (
    <svg width="22" height="6" viewBox="0 0 22 6" aria-hidden="true" className="gv-line-sample">
      <line
        x1="0"
        y1="3"
        x2={style.directional ? 17 : 22}
        y2="3"
        stroke={style.color}
        strokeWidth={style.width}
        strokeDasharray={style.dash ? style.dash.join(" ") : undefined}
      />
      {style.directional && <polygon points="17,0 22,3 17,6" fill={style.color} />}
    </svg>
  );
}

const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((value, i) => value === b[i]);

export function GraphView({ onClose, onOpenNote }: { onClose: () => void; onOpenNote: (id: string) => void }) {
  // The nodes come first, and are drawn while the lines still come.
  const [{ graph, loaded, error }, setLoad] = useState<GraphLoad>(GRAPH_LOADING);
  const [mode, setMode] = useState<ColorMode>("tags");
  const [hoveredNode, setHoveredNode] = useState<DrawnNode | null>(null);
  const [hoveredLink, setHoveredLink] = useState<DrawnLink | null>(null);
  const [search, setSearch] = useState("");
  const [hidden, setHidden] = useState<ReadonlySet<string>>(() => new Set());
  const [size, setSize] = useState({ width: 800, height: 600 });
  const hostRef = useRef<GraphHost | null>(null);
  const rendererRef = useRef<Renderer | null>(null);
  const searchRef = useRef<HTMLInputElement | null>(null);
  const openRef = useRef(onOpenNote);
  openRef.current = onOpenNote;

  // The reply is read and the graph laid out in a worker: the page's thread only draws.
  const layoutRef = useRef<GraphLayoutClient | null>(null);
  useEffect(() => {
    const worker = new Worker(LAYOUT_WORKER);
    const layout = connectGraphLayout(worker);
    layoutRef.current = layout;
    const broken = new Promise<string>((resolve) =>
      worker.addEventListener("error", (event) => resolve(`the graph's reader failed: ${event.message}`)),
    );
    const stop = loadGraph({ build: api.buildGraphStream, read: layout.read, broken }, setLoad);
    searchRef.current?.focus();
    return () => {
      stop();
      layoutRef.current = null;
      worker.terminate();
    };
  }, []);

  const drawn = useMemo(() => (graph ? drawnGraph(graph, mode, hidden) : null), [graph, mode, hidden]);
  const groups = useMemo(() => (graph ? legendGroups(graph.nodes, mode) : []), [graph, mode]);
  const kinds = useMemo(() => (graph ? legendKinds(graph.kinds) : []), [graph]);
  const matches = useMemo(() => (graph ? searchMatches(graph.nodes, search) : null), [graph, search]);
  const hasNodes = graph !== null && graph.nodes.length > 0;

  const hoveredAt = hoveredNode?.graphIndex ?? null;
  const painterRef = useRef<GraphPainter | null>(null);
  const graphRef = useRef<GraphModel | null>(null);
  graphRef.current = graph;
  const drawnRef = useRef<DrawnGraph | null>(null);
  drawnRef.current = drawn;
  // The nodes last laid out, their latest places and whether the layout has stopped.
  const laid = useRef<{ shown: Uint8Array; places: Float64Array; done: boolean } | null>(null);
  // Whether the graph being drawn has its lines: until then no frame shows "every line".
  const withLines = useRef(false);

  // The renderer moves the view; the painter draws the graph where the worker's layout puts it,
  // and the pointer is looked up here (the renderer's own lookup draws every line a second time).
  useEffect(() => {
    const found = hostRef.current;
    if (!found || !hasNodes) return;
    const host: GraphHost = found;
    const painter = createGraphPainter();
    let pointer: { x: number; y: number; moved: boolean } | null = null;
    let pressed: { x: number; y: number } | null = null;
    // A press on the canvas whose mouse-up has not come yet.
    let held = false;
    let shownNode: DrawnNode | null = null;
    let shownLine = -1;
    const renderer = new ForceGraph<DrawnNode>(host)
      .backgroundColor("#0f0f10")
      .nodeRelSize(NODE_SIZE)
      .nodeVal((node) => node.value)
      .nodeVisibility(() => false)
      .linkVisibility(() => false)
      .enablePointerInteraction(false)
      .enableNodeDrag(false)
      .cooldownTicks(0);
    // The renderer only shows the view: the layout runs in the worker.
    for (const force of ["link", "charge", "center"]) renderer.d3Force(force, null);
    // Setting a drawing property unchanged is the renderer's way to have the next frame drawn.
    const askFrame = () => renderer.nodeRelSize(NODE_SIZE);

    function findHover() {
      const graph = drawnRef.current;
      const model = graphRef.current;
      const places = laid.current?.places;
      if (!pointer || !graph || !model) return;
      const at = renderer.screen2GraphCoords(pointer.x, pointer.y);
      const zoom = renderer.zoom();
      const node = nodeAt(graph.nodes, at.x, at.y, zoom);
      const line = node || !places ? -1 : lineAt(graph, places, at.x, at.y, zoom);
      if (node !== shownNode) {
        shownNode = node;
        setHoveredNode(node);
        if (node) host.title = titleOf(node.node);
        else host.removeAttribute("title");
        host.style.cursor = node ? "pointer" : "";
      }
      if (line !== shownLine) {
        shownLine = line;
        setHoveredLink(line < 0 ? null : drawnLink(model, line));
      }
    }
    function forget() {
      pointer = null;
      shownNode = null;
      shownLine = -1;
      setHoveredNode(null);
      setHoveredLink(null);
      host.removeAttribute("title");
      host.style.cursor = "";
    }

    renderer.onRenderFramePost((ctx) => {
      const more = painter.frame(ctx, window.devicePixelRatio || 1);
      if (painter.marks.nodes && host.dataset.drawn !== "true") host.dataset.drawn = "true";
      if (painter.marks.lines && withLines.current && host.dataset.lines !== "true") host.dataset.lines = "true";
      if (pointer && !pressed && (pointer.moved || !laid.current?.done)) findHover();
      if (pointer) pointer.moved = false;
      if (more) askFrame();
    });

    const local = (event: PointerEvent) => {
      const box = host.getBoundingClientRect();
      return { x: event.clientX - box.left, y: event.clientY - box.top };
    };
    const onMove = (event: PointerEvent) => {
      pointer = { ...local(event), moved: true };
      askFrame();
    };
    const onDown = (event: PointerEvent) => {
      if (event.button === 0) pressed = local(event);
      held = true;
    };
    const onUp = (event: PointerEvent) => {
      const from = pressed;
      pressed = null;
      if (!from || event.button !== 0) return;
      const at = local(event);
      if (Math.hypot(at.x - from.x, at.y - from.y) > CLICK_TOLERANCE) return;
      pointer = { ...at, moved: true };
      findHover();
      if (shownNode) openRef.current(shownNode.id);
    };
    // The renderer's pan follows a press on the canvas through the window's mouse events until
    // the mouse-up. When the view goes away within a press (a click that opens a note takes it
    // away between the pointer-up and the mouse-up, which WebKit then never sends), that pan
    // would stay open: it would swallow the page's next click. Its end is sent on the way out.
    const letGo = () => {
      held = false;
    };
    window.addEventListener("mouseup", letGo, true);
    host.addEventListener("pointermove", onMove);
    host.addEventListener("pointerdown", onDown);
    host.addEventListener("pointerup", onUp);
    host.addEventListener("pointerleave", forget);

    host.forceGraph = renderer;
    rendererRef.current = renderer;
    painterRef.current = painter;
    return () => {
      window.removeEventListener("mouseup", letGo, true);
      if (held) window.dispatchEvent(new MouseEvent("mouseup", { view: window }));
      host.removeEventListener("pointermove", onMove);
      host.removeEventListener("pointerdown", onDown);
      host.removeEventListener("pointerup", onUp);
      host.removeEventListener("pointerleave", forget);
      renderer._destructor();
      delete host.forceGraph;
      delete host.drawnGraph;
      delete host.dataset.drawn;
      delete host.dataset.lines;
      delete host.dataset.settled;
      rendererRef.current = null;
      painterRef.current = null;
    };
  }, [hasNodes]);

  useEffect(() => {
    const renderer = rendererRef.current;
    const host = hostRef.current;
    const painter = painterRef.current;
    const layout = layoutRef.current;
    if (!renderer || !drawn || !host || !painter || !layout) return;
    host.drawnGraph = drawn;
    painter.setGraph(drawn);
    withLines.current = loaded;
    renderer.graphData({ nodes: drawn.nodes, links: [] });
    const place = (places: Float64Array) => {
      for (const node of drawnRef.current?.nodes ?? []) {
        node.x = places[2 * node.graphIndex];
        node.y = places[2 * node.graphIndex + 1];
      }
    };
    const before = laid.current;
    // The same nodes in other colours, or with their lines now in, keep their places and layout.
    if (before && sameBytes(before.shown, drawn.shown)) {
      place(before.places);
      painter.setPlaces(before.places, !before.done);
      return;
    }
    delete host.dataset.settled;
    host.dataset.lines = "false";
    // The nodes are drawn where the layout starts them without waiting for the worker to say so.
    const start = new Float64Array(2 * drawn.shown.length);
    firstPlaces(drawn.shown, start);
    const now = { shown: drawn.shown, places: start, done: false };
    laid.current = now;
    place(start);
    painter.setPlaces(start, true);
    layout.lay(drawn.shown.slice(), (places, done) => {
      Object.assign(now, { places, done });
      place(places);
      painterRef.current?.setPlaces(places, !done);
      if (done) host.dataset.settled = "true";
      // Setting a drawing property unchanged is the renderer's way to have the next frame drawn.
      rendererRef.current?.nodeRelSize(NODE_SIZE);
    });
  }, [drawn, hasNodes, loaded]);

  // The lines' look changes with the search only; hovering is drawn over it.
  const found = useMemo(() => (graph && matches ? graph.nodes.map((node) => matches.has(node.id)) : null), [graph, matches]);
  const look = useMemo(() => (drawn ? lookOfLines(drawn, found, null) : null), [drawn, found]);
  useEffect(() => {
    if (!look || !drawn) return;
    painterRef.current?.setStyle({
      look,
      hovered: matches === null ? hoveredAt : null,
      hoveredLook: lookOfLines(drawn, null, hoveredAt),
      nodeFill: (node) => (matches === null || matches.has(node.id) ? node.color : DIMMED_NODE),
      labelColor: (node) => (matches === null || matches.has(node.id) ? LABEL_COLOR : DIMMED_LABEL),
    });
    rendererRef.current?.nodeRelSize(NODE_SIZE);
  }, [look, matches, hoveredAt, hasNodes, drawn]);

  useEffect(() => {
    rendererRef.current?.width(size.width).height(size.height);
  }, [size, hasNodes]);

  // The canvas takes its container's size, measured when the graph arrives and whenever it changes.
  useEffect(() => {
    const host = hostRef.current;
    if (!host || graph === null) return;
    const measure = () => {
      const width = Math.max(MIN_SIZE, host.clientWidth);
      const height = Math.max(MIN_SIZE, host.clientHeight);
      setSize((was) => (was.width === width && was.height === height ? was : { width, height }));
    };
    measure();
    const frame = requestAnimationFrame(measure);
    const later = setTimeout(measure, 50);
    const observer = new ResizeObserver(measure);
    observer.observe(host);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(later);
      observer.disconnect();
    };
  }, [graph]);

  const drawnCount = drawn?.nodes.length ?? 0;
  useEffect(() => {
    if (drawnCount === 0) return;
    const timer = setTimeout(() => rendererRef.current?.zoomToFit(400, 60), 600);
    return () => clearTimeout(timer);
  }, [drawnCount]);

  function onSearchKey(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === "Escape") {
      setSearch("");
      return;
    }
    if (event.key !== "Enter" || !graph || !drawn || matches === null) return;
    const first = graph.nodes.find((node) => matches.has(node.id));
    const shown = first && drawn.nodes.find((node) => node.id === first.id);
    if (!shown || shown.x === undefined || shown.y === undefined) return;
    rendererRef.current?.centerAt(shown.x, shown.y, 500);
    rendererRef.current?.zoom(3, 500);
  }

  function toggleGroup(key: string) {
    setHidden((was) => {
      const next = new Set(was);
      if (!next.delete(key)) next.add(key);
      return next;
    });
  }

  const hoveredStyle = hoveredLink ? edgeStyle(hoveredLink.edge.kind) : null;

  return (
    <div className="graph-view">
      <div className="gv-host" ref={hostRef} />
      {error !== null && (
        <div className="gv-empty gv-error" role="alert">
          {graphFailureText(error)}
        </div>
      )}
      {loaded && error === null && !hasNodes && <div className="gv-empty">No notes yet. Create some to see the graph.</div>}
      <div className="gv-toolbar">
        <input
          ref={searchRef}
          className="gv-search"
          placeholder="Search notes / tags…"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          onKeyDown={onSearchKey}
        />
        {matches !== null && <span className="gv-matches">{matchCountText(matches.size)}</span>}
        <div className="gv-modes" role="group">
          {(["tags", "folders"] as const).map((which) => (
            <button
              key={which}
              type="button"
              className={`toolbar-btn${mode === which ? " active" : ""}`}
              aria-pressed={mode === which}
              onClick={() => {
                setMode(which);
                setHidden(new Set());
              }}
            >
              {which === "tags" ? "Color by tag" : "Color by folder"}
            </button>
          ))}
        </div>
        <span className="gv-status">{error !== null ? "not loaded" : graph === null || !loaded ? "loading…" : `${graph.nodes.length} notes · ${graph.edgeCount} links`}</span>
        <button type="button" className="gv-close" onClick={onClose}>
          Close
        </button>
      </div>
      {hoveredNode && (
        <div className="gv-node-card">
          <div className="gv-card-title">
            <span className="gv-dot" style={{ background: hoveredNode.color }} />
            <strong>{titleOf(hoveredNode.node)}</strong>
          </div>
          {hoveredNode.node.tags.length > 0 && (
            <div className="gv-chips">
              {hoveredNode.node.tags.map((tag) => (
                <span key={tag} className="gv-chip" style={{ color: groupColor(tag), background: chipBackground(tag) }}>
                  #{tag}
                </span>
              ))}
            </div>
          )}
          <div className="gv-words">{hoveredNode.node.word_count.toLocaleString()} words</div>
        </div>
      )}
      {!hoveredNode && hoveredLink && hoveredStyle && (
        <div className="gv-line-card">
          <div className="gv-card-title">
            <LineSample style={hoveredStyle} />
            <strong style={{ color: hoveredStyle.color }}>{hoveredLink.edge.kind}</strong>
          </div>
          <div className="gv-line-text">
            {hoveredStyle.description}
            {hoveredLink.edge.label ? ` · #${hoveredLink.edge.label}` : ""}
          </div>
        </div>
      )}
      {graph !== null && hasNodes && (
        <div className="gv-legend">
          <div className="gv-legend-heading">{mode === "tags" ? "Tags" : "Folders"}</div>
          {groups.map((group) => {
            const off = hidden.has(group.key);
            return (
              <button
                key={group.key}
                type="button"
                className={`gv-legend-row${off ? " off" : ""}`}
                title={off ? "Click to show" : "Click to hide"}
                onClick={() => toggleGroup(group.key)}
              >
                <span className="gv-dot" style={{ background: group.color }} />
                <span className="gv-legend-name">{group.name}</span>
                <span className="gv-legend-count">{group.count}</span>
              </button>
            );
          })}
          {hidden.size > 0 && (
            <button type="button" className="gv-legend-row gv-show-all" style={{ color: ACCENT }} onClick={() => setHidden(new Set())}>
              Show all
            </button>
          )}
          {kinds.length > 0 && (
            <>
              <div className="gv-legend-heading">Relationships</div>
              {kinds.map((kind) => {
                const style = edgeStyle(kind);
                return (
                  <div key={kind} className="gv-legend-kind">
                    <LineSample style={style} />
                    <span style={{ color: style.color }}>{kind}</span>
                    <span className="gv-legend-desc">{style.description}</span>
                  </div>
                );
              })}
            </>
          )}
        </div>
      )}
    </div>
  );
}

/** The tag's group colour at 13 % opacity. */
function chipBackground(tag: string): string {
  return groupColor(tag).replace("hsl(", "hsla(").replace(")", ", 0.13)");
}
