import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { api } from "../api";
import { lineDiff, type DiffRow } from "../history/lineDiff";
import { chooseOpening, entryLabel, revisionCount, sameContentText } from "../history/opening";
import type { HistoryEntry } from "../records";
import { useEscapeCloses } from "./widgets/useEscapeCloses";

type Side = "left" | "right";
const SIDE_NAME: Record<Side, string> = { left: "Left", right: "Right" };
// Rows are sized as they render; this only places those not seen yet.
const ROW_GUESS = 18;

/** An empty line still takes its height. */
const cellText = (line: string) => (line === "" ? "\u00a0" : line);

function Row({ row }: { row: DiffRow }) {
  if (row.kind === "same") {
    return (
      <>
        <div className="hist-cell hist-left">{cellText(row.left)}</div>
        <div className="hist-cell">{cellText(row.right)}</div>
      </>
    );
  }
  if (row.kind === "del") {
    return (
      <>
        <div className="hist-cell hist-left hist-del">{`− ${row.left}`}</div>
        <div className="hist-cell hist-empty" />
      </>
    );
  }
  return (
    <>
      <div className="hist-cell hist-left hist-empty" />
      <div className="hist-cell hist-add">{`+ ${row.right}`}</div>
    </>
  );
}

function DiffRows({ rows }: { rows: DiffRow[] }) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_GUESS,
    overscan: 30,
  });
  return (
    <div className="hist-diff" ref={scroller}>
      <div className="hist-window" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => (
          <div
            key={item.key}
            ref={virtualizer.measureElement}
            data-index={item.index}
            className="hist-row"
            style={{ transform: `translateY(${item.start}px)` }}
          >
            <Row row={rows[item.index]!} />
          </div>
        ))}
      </div>
    </div>
  );
}

function Picker({ label, entries, value, onPick }: { label: string; entries: HistoryEntry[]; value: number | null; onPick: (rev: number | null) => void }) {
  return (
    <label className="hist-picker">
      <span className="hist-picker-label">{label}</span>
      <select value={value === null ? "" : String(value)} onChange={(event) => onPick(event.target.value === "" ? null : Number(event.target.value))}>
        <option value="">(none — empty)</option>
        {entries.map((entry) => (
          <option key={entry.id} value={String(entry.rev)}>
            {entryLabel(entry)}
          </option>
        ))}
      </select>
    </label>
  );
}

/** Two stored revisions of a note compared line by line. */
export function RevisionHistory({ noteId, onClose }: { noteId: string; onClose: () => void }) {
  useEscapeCloses(onClose);
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [revs, setRevs] = useState<Record<Side, number | null>>({ left: null, right: null });
  const [texts, setTexts] = useState<Record<Side, string>>({ left: "", right: "" });
  const [pending, setPending] = useState(0);
  const [error, setError] = useState<string | null>(null);
  // Texts read for this note, by revision: a revision's text never changes.
  const known = useRef(new Map<number, string>());

  useEffect(() => {
    let live = true;
    known.current = new Map();
    setError(null);
    setEntries([]);
    setRevs({ left: null, right: null });
    const release = loadingStarted(setPending);
    void chooseOpening(api, noteId).then((opening) => {
      if (!live) return;
      for (const [rev, text] of opening.texts) known.current.set(rev, text);
      setEntries(opening.entries);
      setRevs({ left: opening.left, right: opening.right });
      if (opening.error !== null) setError(opening.error);
      release();
    });
    return () => {
      live = false;
      release();
    };
  }, [noteId]);

  useSideText("left", noteId, revs.left, known, setTexts, setPending, setError);
  useSideText("right", noteId, revs.right, known, setTexts, setPending, setError);

  const diff = useMemo(() => lineDiff(texts.left, texts.right), [texts.left, texts.right]);
  const loading = pending > 0;
  const differs = diff.added > 0 || diff.removed > 0;

  // Outside the editor's tree: the dialog's changes never make the page lay out a large note again.
  return createPortal(
    <div
      className="hist-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="hist-panel" role="dialog" aria-label="Revision history">
        <div className="hist-header">
          <h2>Revision history</h2>
          <span className="hist-summary">
            {revisionCount(entries.length)} · <span className="hist-added">+{diff.added}</span>{" "}
            <span className="hist-removed">−{diff.removed}</span>
            {loading ? " loading…" : ""}
          </span>
          <button type="button" onClick={onClose}>
            Close
          </button>
        </div>
        {error !== null && <div className="hist-error">{error}</div>}
        {entries.length === 0 && error === null ? (
          <div className="hist-status">No revisions yet. Edit and save to build history.</div>
        ) : (
          <>
            <div className="hist-pickers">
              <Picker label="Left (older)" entries={entries} value={revs.left} onPick={(left) => setRevs((old) => ({ ...old, left }))} />
              <Picker label="Right (newer)" entries={entries} value={revs.right} onPick={(right) => setRevs((old) => ({ ...old, right }))} />
            </div>
            {!differs && !loading ? (
              <div className="hist-diff hist-status">{sameContentText(revs.left, revs.right)}</div>
            ) : (
              <DiffRows rows={diff.rows} />
            )}
          </>
        )}
      </div>
    </div>,
    document.body,
  );
}

/** Counts a load under way; the returned release counts it done, once. */
function loadingStarted(setPending: (update: (n: number) => number) => void): () => void {
  setPending((n) => n + 1);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    setPending((n) => n - 1);
  };
}

/** Loads one side's text whenever its revision changes; a side without one is empty. */
function useSideText(
  side: Side,
  noteId: string,
  rev: number | null,
  known: { current: Map<number, string> },
  setTexts: (update: (old: Record<Side, string>) => Record<Side, string>) => void,
  setPending: (update: (n: number) => number) => void,
  setError: (error: string) => void,
) {
  useEffect(() => {
    const show = (text: string) => setTexts((old) => (old[side] === text ? old : { ...old, [side]: text }));
    if (rev === null) {
      show("");
      return;
    }
    const cached = known.current.get(rev);
    if (cached !== undefined) {
      show(cached);
      return;
    }
    let live = true;
    const release = loadingStarted(setPending);
    api.loadNoteAtRev(noteId, rev).then(
      (text) => {
        if (!live) return;
        known.current.set(rev, text);
        show(text);
        release();
      },
      (error: unknown) => {
        if (!live) return;
        show("");
        setError(`${SIDE_NAME[side]} rev ${rev}: ${String(error)}`);
        release();
      },
    );
    return () => {
      live = false;
      release();
    };
    // The cache and the setters keep their identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [side, noteId, rev]);
}
