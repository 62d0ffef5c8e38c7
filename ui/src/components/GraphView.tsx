import ForceGraph from "force-graph";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { api } from "../api";
import type { GraphData } from "../records";
import { createGraphPainter, type GraphPainter } from "./graphPainter";
import {
  ACCENT,
  DIMMED_LABEL,
  DIMMED_NODE,
  drawnGraph,
  edgeStyle,
  groupColor,
  LABEL_COLOR,
  legendGroups,
  legendKinds,
  lineLook,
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

type Renderer = ForceGraph<DrawnNode, DrawnLink>;

const MIN_SIZE = 200;
// The layout stops after this many steps.
const LAYOUT_STEPS = 300;
// A press that moves less than this many pixels before it is let go is a click, not a pan.
const CLICK_TOLERANCE = 5;

/** The renderer's spring force between linked nodes, as its layout library makes it. */
type SpringForce = ((alpha: number) => void) & {
  id(by: (node: DrawnNode) => string): SpringForce;
  links(links: DrawnLink[]): SpringForce;
  initialize?: (nodes: DrawnNode[], ...rest: unknown[]) => void;
};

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

export function GraphView({ onClose, onOpenNote }: { onClose: () => void; onOpenNote: (id: string) => void }) {
  const [graph, setGraph] = useState<GraphData | null>(null);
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

  useEffect(() => {
    let live = true;
    api
      .buildGraph()
      .then((reply) => reply && Array.isArray(reply.nodes) && Array.isArray(reply.edges) ? reply : { nodes: [], edges: [] })
      .catch(() => ({ nodes: [], edges: [] }))
      .then((reply) => live && setGraph(reply));
    searchRef.current?.focus();
    return () => {
      live = false;
    };
  }, []);

  const drawn = useMemo(() => (graph ? drawnGraph(graph, mode, hidden) : null), [graph, mode, hidden]);
  const groups = useMemo(() => (graph ? legendGroups(graph.nodes, mode) : []), [graph, mode]);
  const kinds = useMemo(() => (graph ? legendKinds(graph.edges) : []), [graph]);
  const matches = useMemo(() => (graph ? searchMatches(graph.nodes, search) : null), [graph, search]);
  const hasNodes = graph !== null && graph.nodes.length > 0;

  const hoveredId = hoveredNode?.id ?? null;
  const painterRef = useRef<GraphPainter | null>(null);
  const drawnRef = useRef<DrawnGraph | null>(null);
  drawnRef.current = drawn;
  // The graph last handed to the renderer's layout, and whether its steps have begun.
  const layoutRef = useRef<DrawnGraph | null>(null);
  const layoutStarted = useRef(false);

  // The renderer lays the graph out and moves the view; the painter draws it, and the pointer
  // is looked up here (the renderer's own lookup draws every line a second time).
  useEffect(() => {
    const found = hostRef.current;
    if (!found || !hasNodes) return;
    const host: GraphHost = found;
    const painter = createGraphPainter();
    let running = false;
    let pointer: { x: number; y: number; moved: boolean } | null = null;
    let pressed: { x: number; y: number } | null = null;
    let shownNode: DrawnNode | null = null;
    let shownLink: DrawnLink | null = null;
    const renderer = new ForceGraph<DrawnNode, DrawnLink>(host)
      .backgroundColor("#0f0f10")
      .nodeRelSize(NODE_SIZE)
      .nodeVal((node) => node.value)
      .nodeVisibility(() => false)
      .linkVisibility(() => false)
      .enablePointerInteraction(false)
      .enableNodeDrag(false)
      .cooldownTicks(0)
      .d3AlphaDecay(0.02)
      .d3VelocityDecay(0.28)
      .onEngineTick(() => {
        running = true;
        painter.moved(true);
      })
      .onEngineStop(() => {
        if (!layoutStarted.current) {
          // A graph's first frame shows its nodes where the layout puts them before any step;
          // the lines' springs are set and the layout's steps start in the task after it.
          layoutStarted.current = true;
          const graph = layoutRef.current;
          setTimeout(() => {
            if (rendererRef.current !== renderer || layoutRef.current !== graph || !graph) return;
            springs.links(graph.links);
            renderer.cooldownTicks(LAYOUT_STEPS).d3ReheatSimulation();
            askFrame();
          }, 0);
          return;
        }
        running = false;
        painter.moved(false);
        host.dataset.settled = "true";
        askFrame();
      });
    // The lines pull as the renderer's own springs do, but the renderer is given none of them:
    // it would otherwise walk every line in every frame to draw nothing.
    const springs = renderer.d3Force("link") as SpringForce;
    springs.id((node) => node.id);
    renderer.d3Force("link", null);
    renderer.d3Force(
      "lines",
      Object.assign((alpha: number) => springs(alpha), {
        initialize(nodes: DrawnNode[], ...rest: unknown[]) {
          springs.links([]);
          springs.initialize?.(nodes, ...rest);
          // The lines are those of the graph these nodes belong to; ids are looked up among them.
          const graph = layoutRef.current;
          if (layoutStarted.current && graph && graph.nodes === nodes) springs.links(graph.links);
        },
      }),
    );
    // Setting a drawing property unchanged is the renderer's way to have the next frame drawn.
    const askFrame = () => renderer.nodeRelSize(NODE_SIZE);

    function findHover() {
      const graph = drawnRef.current;
      if (!pointer || !graph) return;
      const at = renderer.screen2GraphCoords(pointer.x, pointer.y);
      const zoom = renderer.zoom();
      const node = nodeAt(graph.nodes, at.x, at.y, zoom);
      const link = node ? null : lineAt(graph.links, at.x, at.y, zoom);
      if (node !== shownNode) {
        shownNode = node;
        setHoveredNode(node);
        if (node) host.title = titleOf(node.node);
        else host.removeAttribute("title");
        host.style.cursor = node ? "pointer" : "";
      }
      if (link !== shownLink) {
        shownLink = link;
        setHoveredLink(link);
      }
    }
    function forget() {
      pointer = null;
      shownNode = shownLink = null;
      setHoveredNode(null);
      setHoveredLink(null);
      host.removeAttribute("title");
      host.style.cursor = "";
    }

    renderer.onRenderFramePost((ctx) => {
      const more = painter.frame(ctx, window.devicePixelRatio || 1);
      if (painter.marks.nodes && host.dataset.drawn !== "true") host.dataset.drawn = "true";
      if (painter.marks.lines && host.dataset.lines !== "true") host.dataset.lines = "true";
      if (pointer && !pressed && (pointer.moved || running)) findHover();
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
    host.addEventListener("pointermove", onMove);
    host.addEventListener("pointerdown", onDown);
    host.addEventListener("pointerup", onUp);
    host.addEventListener("pointerleave", forget);

    host.forceGraph = renderer;
    rendererRef.current = renderer;
    painterRef.current = painter;
    return () => {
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
    if (!renderer || !drawn || !host) return;
    delete host.dataset.settled;
    host.dataset.lines = "false";
    host.drawnGraph = drawn;
    painterRef.current?.setGraph(drawn.nodes, drawn.links);
    layoutRef.current = drawn;
    layoutStarted.current = false;
    renderer.cooldownTicks(0).graphData({ nodes: drawn.nodes, links: [] });
  }, [drawn, hasNodes]);

  // The lines' look changes with the search only; hovering is drawn over it.
  const look = useMemo(() => (link: DrawnLink) => lineLook(link, matches, null), [matches]);
  useEffect(() => {
    painterRef.current?.setStyle({
      look,
      hovered: matches === null ? hoveredId : null,
      hoveredLook: (link) => lineLook(link, null, hoveredId),
      nodeFill: (node) => (matches === null || matches.has(node.id) ? node.color : DIMMED_NODE),
      labelColor: (node) => (matches === null || matches.has(node.id) ? LABEL_COLOR : DIMMED_LABEL),
    });
    rendererRef.current?.nodeRelSize(NODE_SIZE);
  }, [look, matches, hoveredId, hasNodes, drawn]);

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
      {graph !== null && !hasNodes && <div className="gv-empty">No notes yet. Create some to see the graph.</div>}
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
        <span className="gv-status">{graph === null ? "loading…" : `${graph.nodes.length} notes · ${graph.edges.length} links`}</span>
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
