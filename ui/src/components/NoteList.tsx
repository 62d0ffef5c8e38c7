import { useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { FolderOut } from "../records";
import { shownKeys } from "../state/actions";
import { sortNotes, type ListOrder } from "../state/navigation";
import { pinOptimistically } from "../state/pins";
import { notesInScope, type NoteScope } from "../state/scope";
import { KEYS, readNotelistDensity, readNotelistSort, writeRaw } from "../state/storage";
import { useValue } from "../state/valueStore";
import { NoteListRow } from "./NoteListRow";
import { useWorkspace } from "./WorkspaceContext";

type Density = "compact" | "dense" | "cozy";
const NEXT_DENSITY: Record<Density, Density> = { compact: "dense", dense: "cozy", cozy: "compact" };
const DENSITY_GLYPH: Record<Density, string> = { compact: "☰", dense: "≡", cozy: "≣" };
const DENSITY_NAME: Record<Density, string> = { compact: "Compact", dense: "Dense", cozy: "Cozy" };
// Only until the first row of a density has been measured; rows are then sized as they render.
const ROW_GUESS: Record<Density, number> = { compact: 51, dense: 48, cozy: 54 };
// The list's own space above the first row and below the last.
const LIST_PAD = 6;
// Rows kept rendered beyond each edge of the viewport, so short scrolls and key walks find them ready.
const OVERSCAN = 8;

function scopeLabel(scope: NoteScope, folders: readonly FolderOut[]): string {
  if (scope.kind === "all") return "All notes";
  if (scope.kind === "tag") return `#${scope.tag}`;
  return folders.find((f) => f.id === scope.id)?.name ?? "Folder";
}

function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.tagName === "TEXTAREA" || (target.tagName === "INPUT" && (target as HTMLInputElement).type !== "checkbox");
}

export function NoteList({ currentId }: { currentId: string | null }) {
  const workspace = useWorkspace();
  const { openNote: onOpenNote, newNote: onNewNote } = workspace;
  const scope = useValue(workspace.scope);
  const allNotes = useValue(workspace.notes);
  const loaded = useValue(workspace.notesLoaded);
  const arriving = useValue(workspace.notesArriving);
  const folders = useValue(workspace.folders);
  const [order, setOrder] = useState<ListOrder>(readNotelistSort);
  // The first notes of a long list still arriving are the first rows of the newest-first order,
  // which is the core's own; in any other order the rest may come before them.
  const partial = !loaded && arriving !== null && order === "updated";
  const notes = useMemo(() => notesInScope(partial ? arriving : allNotes, scope), [partial, arriving, allNotes, scope]);
  const label = scopeLabel(scope, folders);

  // Shown anew, or for another scope: notes changed outside the page show up too.
  useEffect(() => {
    void workspace.freshen(scope.kind === "folder" ? ["notes", "folders"] : ["notes"]);
  }, [workspace, scope]);
  const [density, setDensity] = useState<Density>(readNotelistDensity);
  const [cursor, setCursor] = useState(-1);

  const sorted = useMemo(() => sortNotes(notes, order), [notes, order]);
  const shown = useRef(sorted);
  shown.current = sorted;

  const scroller = useRef<HTMLDivElement>(null);
  const rowSize = useRef<Partial<Record<Density, number>>>({});
  const virtualizer = useVirtualizer({
    count: sorted.length,
    getScrollElement: () => scroller.current,
    // Every row of one density has the same height: one drawn row sizes them all. Measuring each
    // row would place every row after it anew, which at 100,000 notes costs seconds.
    estimateSize: () => rowSize.current[density] ?? ROW_GUESS[density],
    // Rows are placed by index; React tells them apart by their notes' ids.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    getItemKey: useCallback((index: number) => index, [sorted]),
    overscan: OVERSCAN,
    paddingStart: LIST_PAD,
    paddingEnd: LIST_PAD,
    scrollPaddingStart: LIST_PAD,
    scrollPaddingEnd: LIST_PAD,
  });

  // Sizes measured under another density are stale for every row, seen or not.
  useLayoutEffect(() => virtualizer.measure(), [virtualizer, density]);
  const rowsBox = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const height = rowsBox.current?.firstElementChild?.getBoundingClientRect().height ?? 0;
    if (height > 0 && rowSize.current[density] !== height) {
      rowSize.current[density] = height;
      virtualizer.measure();
    }
  });

  // The cursor's row may not be rendered at all, so the list is scrolled to it rather than the row into view.
  useEffect(() => {
    if (cursor >= 0 && cursor < shown.current.length) virtualizer.scrollToIndex(cursor);
  }, [virtualizer, cursor]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.metaKey || event.ctrlKey || event.altKey || isTextEntry(event.target)) return;
      const last = shown.current.length - 1;
      if (event.key === "j" || event.key === "ArrowDown") {
        setCursor((c) => (c < 0 ? 0 : Math.min(c + 1, Math.max(last, 0))));
      } else if (event.key === "k" || event.key === "ArrowUp") {
        setCursor((c) => (c < 0 ? 0 : Math.max(c - 1, 0)));
      } else if (event.key === "Enter") {
        setCursor((c) => {
          const note = shown.current[c];
          if (note) onOpenNote(note.id);
          return c;
        });
      } else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onOpenNote]);

  const pin = (id: string, pinned: boolean) => pinOptimistically(workspace.notes, id, pinned);

  const now = Date.now();
  return (
    <section className={`note-list ${density}`} data-density={density}>
      <div className="note-list-header">
        <span className="note-list-scope-label">{label}</span>
        <span className="note-list-count">{partial ? "" : notes.length}</span>
        <button
          type="button"
          className="note-list-sort"
          title={`Density: ${DENSITY_NAME[density]} — click to cycle`}
          onClick={() => {
            const next = NEXT_DENSITY[density] ?? "compact";
            setDensity(next);
            writeRaw(KEYS.notelistDensity, next);
          }}
        >
          {DENSITY_GLYPH[density]}
        </button>
        <button
          type="button"
          className="note-list-sort"
          title={order === "updated" ? "Sort by title" : "Sort by updated time"}
          onClick={() => {
            const next = order === "updated" ? "title" : "updated";
            setOrder(next);
            writeRaw(KEYS.notelistSort, next);
          }}
        >
          {order === "updated" ? "↓" : "A–Z"}
        </button>
        <button type="button" className="note-list-new" title={`New note (${shownKeys("new-note")})`} onClick={onNewNote}>
          +
        </button>
      </div>
      <div className="note-list-scroll" ref={scroller} aria-busy={partial ? true : undefined}>
        {!loaded && notes.length === 0 ? (
          <div className="note-list-empty">Loading…</div>
        ) : sorted.length === 0 ? (
          <div className="note-list-empty">
            No notes here yet.{" "}
            <button type="button" className="link-btn" onClick={onNewNote}>
              + Create one
            </button>
          </div>
        ) : (
          <div className="note-list-window" ref={rowsBox} style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((row) => {
              const note = sorted[row.index];
              if (!note) return null;
              return (
                <NoteListRow
                  key={note.id}
                  note={note}
                  index={row.index}
                  active={note.id === currentId}
                  focused={row.index === cursor}
                  now={now}
                  style={{ transform: `translateY(${row.start}px)` }}
                  onOpen={onOpenNote}
                  onPin={(id, pinned) => void pin(id, pinned)}
                />
              );
            })}
          </div>
        )}
      </div>
    </section>
  );
}
