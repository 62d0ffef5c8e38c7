import ForceGraph from "force-graph";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { api } from "../api";
import type { GraphData } from "../records";
import { drawDashedLines, type Rect } from "./dashedLines";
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
  searchMatches,
  titleOf,
  type ColorMode,
  type DrawnLink,
  type DrawnNode,
  type EdgeStyle,
  type LineLook,
} from "../state/graphView";

type Renderer = ForceGraph<DrawnNode, DrawnLink>;

const NODE_SIZE = 4;
const MIN_SIZE = 200;
// Thousands of labels at once are unreadable and cost most of a frame: a large
// graph shows them once zoomed in, and then only for the nodes in sight.
const ALWAYS_LABELLED = 200;
const LABEL_MIN_ZOOM = 1.5;
function lineInSight({ source: a, target: b }: DrawnLink, sight: Rect): boolean {
  if (typeof a === "string" || typeof b === "string" || a.x === undefined || a.y === undefined || b.x === undefined || b.y === undefined) {
    return true;
  }
  return !(
    Math.max(a.x, b.x) < sight.left ||
    Math.min(a.x, b.x) > sight.right ||
    Math.max(a.y, b.y) < sight.top ||
    Math.min(a.y, b.y) > sight.bottom
  );
}

/** The element that holds the canvas carries its renderer, for tests and measurements. */
export type GraphHost = HTMLDivElement & { forceGraph?: Renderer };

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

  // The label colour is read while drawing; it follows the search without a new renderer.
  const labelColor = useRef<(node: DrawnNode) => string>(() => LABEL_COLOR);
  labelColor.current = (node) => (matches === null || matches.has(node.id) ? LABEL_COLOR : DIMMED_LABEL);
  const hoveredId = hoveredNode?.id ?? null;
  const lookRef = useRef<(link: DrawnLink) => LineLook>((link) => lineLook(link, null, null));
  lookRef.current = (link) => lineLook(link, matches, hoveredId);

  // The renderer lives as long as the canvas does.
  useEffect(() => {
    const host = hostRef.current;
    if (!host || !hasNodes) return;
    let labelled = true;
    let sight: Rect = { left: -Infinity, top: -Infinity, right: Infinity, bottom: Infinity };
    let dashedDrawn = false;
    const renderer = new ForceGraph<DrawnNode, DrawnLink>(host)
      .backgroundColor("#0f0f10")
      .nodeRelSize(NODE_SIZE)
      .nodeVal((node) => node.value)
      .nodeLabel((node) => titleOf(node.node))
      .linkLabel(() => "")
      .cooldownTicks(300)
      .d3AlphaDecay(0.02)
      .d3VelocityDecay(0.28)
      // Dashed lines are drawn here, all at once when the first of them comes up; the renderer
      // draws them solid only where the pointer is looked up.
      .linkCanvasObjectMode((link) => (link.style.dash ? "replace" : undefined))
      // Lines wholly out of sight cost a canvas as much as the others.
      .linkVisibility((link) => lineInSight(link, sight))
      .linkCanvasObject((_, ctx, scale) => {
        if (dashedDrawn) return;
        dashedDrawn = true;
        drawDashedLines(ctx, renderer.graphData().links, sight, scale, (link) => lookRef.current(link));
      })
      .linkDirectionalArrowLength((link) => (link.style.directional ? 7 : 0))
      .linkDirectionalArrowRelPos(1)
      .nodeCanvasObjectMode(() => "after")
      .onRenderFramePre((_, scale) => {
        labelled = renderer.graphData().nodes.length <= ALWAYS_LABELLED || scale >= LABEL_MIN_ZOOM;
        // The part of the graph in sight, with a margin for labels of nodes just outside.
        const margin = 60 / scale;
        const from = renderer.screen2GraphCoords(0, 0);
        const to = renderer.screen2GraphCoords(renderer.width(), renderer.height());
        sight = { left: from.x - margin, top: from.y - margin, right: to.x + margin, bottom: to.y + margin };
        dashedDrawn = false;
      })
      .onRenderFramePost(() => {
        if (host.dataset.drawn !== "true") host.dataset.drawn = "true";
      })
      .onEngineStop(() => {
        host.dataset.settled = "true";
      })
      .onNodeHover((node) => setHoveredNode(node))
      .onLinkHover((link) => setHoveredLink(link))
      .onNodeClick((node) => openRef.current(node.id));
    renderer.nodeCanvasObject((node, ctx, scale) => {
      if (!labelled || node.x === undefined || node.y === undefined) return;
      if (node.x < sight.left || node.x > sight.right || node.y < sight.top || node.y > sight.bottom) return;
      const fontSize = 11 / scale;
      ctx.font = `${fontSize}px system-ui`;
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      ctx.fillStyle = labelColor.current(node);
      ctx.fillText(titleOf(node.node), node.x, node.y + Math.sqrt(Math.max(1, node.value)) * NODE_SIZE + fontSize * 0.9);
    });
    host.forceGraph = renderer;
    rendererRef.current = renderer;
    return () => {
      renderer._destructor();
      delete host.forceGraph;
      delete host.dataset.drawn;
      delete host.dataset.settled;
      rendererRef.current = null;
    };
  }, [hasNodes]);

  useEffect(() => {
    const renderer = rendererRef.current;
    if (!renderer || !drawn) return;
    delete hostRef.current?.dataset.settled;
    renderer.graphData(drawn);
  }, [drawn, hasNodes]);

  useEffect(() => {
    const renderer = rendererRef.current;
    if (!renderer) return;
    renderer
      .nodeColor((node) => (matches === null || matches.has(node.id) ? node.color : DIMMED_NODE))
      .linkColor((link) => lineLook(link, matches, hoveredId).color)
      .linkWidth((link) => lineLook(link, matches, hoveredId).width);
  }, [matches, hoveredId, hasNodes]);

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
