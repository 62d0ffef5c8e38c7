import { useCallback, useMemo, useState } from "react";
import type { NoteSummary, TagOut } from "../records";
import { readTagsExpanded, writeTagsExpanded } from "../state/storage";
import type { NoteScope } from "../state/scope";
import { VirtualRows } from "./VirtualRows";

interface Props {
  tags: readonly TagOut[];
  notes: readonly NoteSummary[];
  scope: NoteScope;
  onScope: (scope: NoteScope) => void;
  currentId: string | null;
  compact: boolean;
  onOpenNote: (id: string) => void;
  /** The sidebar's scrolling element, which scrolls the tree's rows. */
  scroller: { current: HTMLElement | null };
}

type TagRow =
  | { kind: "tag"; tag: string; count: number }
  | { kind: "note"; note: NoteSummary; under: string }
  | { kind: "untagged"; count: number };

export function TagTree({ tags, notes, scope, onScope, currentId, compact, onOpenNote, scroller }: Props) {
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(readTagsExpanded()));

  const rows = useMemo(() => {
    const untagged: NoteSummary[] = [];
    const byTag = new Map<string, NoteSummary[]>();
    for (const note of notes) {
      if (note.tags.length === 0) untagged.push(note);
      if (compact) continue;
      for (const tag of note.tags) {
        if (!expanded.has(tag)) continue;
        const list = byTag.get(tag);
        if (list) list.push(note);
        else byTag.set(tag, [note]);
      }
    }
    const list: TagRow[] = [];
    for (const { tag, count } of tags) {
      list.push({ kind: "tag", tag, count });
      if (!compact && expanded.has(tag)) for (const note of byTag.get(tag) ?? []) list.push({ kind: "note", note, under: tag });
    }
    if (!compact && untagged.length > 0) {
      list.push({ kind: "untagged", count: untagged.length });
      for (const note of untagged) list.push({ kind: "note", note, under: "" });
    }
    return { list, untaggedCount: untagged.length };
  }, [tags, notes, compact, expanded]);

  const rowKey = useCallback(
    (index: number) => {
      const row = rows.list[index];
      if (!row) return String(index);
      if (row.kind === "tag") return `t:${row.tag}`;
      if (row.kind === "note") return `n:${row.under}:${row.note.id}`;
      return "untagged";
    },
    [rows],
  );
  const rowKind = useCallback((index: number) => rows.list[index]?.kind ?? "tag", [rows]);

  if (tags.length === 0 && rows.untaggedCount === 0) return <div className="sb-empty">No tags yet — add one to any note.</div>;

  const toggle = (tag: string) => {
    const next = new Set(expanded);
    if (next.has(tag)) next.delete(tag);
    else next.add(tag);
    setExpanded(next);
    writeTagsExpanded(next);
  };

  const drawRow = (index: number) => {
    const row = rows.list[index];
    if (!row) return null;
    if (row.kind === "note") {
      return (
        <div className={`note-item${row.note.id === currentId ? " active" : ""}`} onClick={() => onOpenNote(row.note.id)}>
          📄 {row.note.title || "(untitled)"}
        </div>
      );
    }
    if (row.kind === "untagged") {
      return (
        <div className="sb-label">
          Untagged <span className="count">{row.count}</span>
        </div>
      );
    }
    const { tag, count } = row;
    return (
      <div
        className={`folder${scope.kind === "tag" && scope.tag === tag ? " active" : ""}`}
        onClick={() => (compact ? onScope({ kind: "tag", tag }) : toggle(tag))}
        onDoubleClick={() => onScope({ kind: "tag", tag })}
      >
        {!compact && <span className="folder-caret">{expanded.has(tag) ? "▾" : "▸"}</span>}
        <span className="folder-name">#{tag}</span>
        <span className="count">{count}</span>
      </div>
    );
  };

  return (
    <div className="tag-tree">
      <VirtualRows count={rows.list.length} scroller={scroller} rowKey={rowKey} rowKind={rowKind} row={drawRow} />
    </div>
  );
}
