import { useState } from "react";
import type { NoteSummary, TagOut } from "../records";
import { readTagsExpanded, writeTagsExpanded } from "../state/storage";
import type { NoteScope } from "../state/scope";

interface Props {
  tags: readonly TagOut[];
  notes: readonly NoteSummary[];
  scope: NoteScope;
  onScope: (scope: NoteScope) => void;
  currentId: string | null;
  compact: boolean;
  onOpenNote: (id: string) => void;
}

export function TagTree({ tags, notes, scope, onScope, currentId, compact, onOpenNote }: Props) {
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(readTagsExpanded()));
  const untagged = notes.filter((n) => n.tags.length === 0);

  if (tags.length === 0 && untagged.length === 0) return <div className="sb-empty">No tags yet — add one to any note.</div>;

  const toggle = (tag: string) => {
    const next = new Set(expanded);
    if (next.has(tag)) next.delete(tag);
    else next.add(tag);
    setExpanded(next);
    writeTagsExpanded(next);
  };
  const noteRow = (note: NoteSummary) => (
    <div key={note.id} className={`note-item${note.id === currentId ? " active" : ""}`} onClick={() => onOpenNote(note.id)}>
      📄 {note.title || "(untitled)"}
    </div>
  );

  return (
    <div className="tag-tree">
      {tags.map(({ tag, count }) => (
        <div key={tag}>
          <div
            className={`folder${scope.kind === "tag" && scope.tag === tag ? " active" : ""}`}
            onClick={() => (compact ? onScope({ kind: "tag", tag }) : toggle(tag))}
            onDoubleClick={() => onScope({ kind: "tag", tag })}
          >
            {!compact && <span className="folder-caret">{expanded.has(tag) ? "▾" : "▸"}</span>}
            <span className="folder-name">#{tag}</span>
            <span className="count">{count}</span>
          </div>
          {!compact && expanded.has(tag) && notes.filter((n) => n.tags.includes(tag)).map(noteRow)}
        </div>
      ))}
      {!compact && untagged.length > 0 && (
        <>
          <div className="sb-label">
            Untagged <span className="count">{untagged.length}</span>
          </div>
          {untagged.map(noteRow)}
        </>
      )}
    </div>
  );
}
