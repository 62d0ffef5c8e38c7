import type { CSSProperties, Ref } from "react";
import type { NoteSummary } from "../records";
import { NOTE_DRAG_TYPE, relativeTime, visibleTags } from "../state/navigation";

interface Props {
  note: NoteSummary;
  index: number;
  active: boolean;
  focused: boolean;
  now: number;
  style: CSSProperties;
  ref?: Ref<HTMLDivElement>;
  onOpen: (id: string) => void;
  onPin: (id: string, pinned: boolean) => void;
}

export function NoteListRow({ note, index, active, focused, now, style, ref, onOpen, onPin }: Props) {
  const { shown: tags, more } = visibleTags(note.tags);
  return (
    <div
      ref={ref}
      data-index={index}
      style={style}
      className={["note-list-item", active ? "active" : "", note.pinned ? "pinned" : "", focused ? "kb-focus" : ""].filter(Boolean).join(" ")}
      draggable
      onDragStart={(event) => {
        event.dataTransfer.setData(NOTE_DRAG_TYPE, note.id);
        event.dataTransfer.effectAllowed = "move";
      }}
      onClick={() => onOpen(note.id)}
    >
      <button
        type="button"
        className="nl-pin"
        title={note.pinned ? "Unpin note" : "Pin note"}
        aria-label={note.pinned ? "Unpin" : "Pin"}
        onClick={(event) => {
          event.stopPropagation();
          onPin(note.id, !note.pinned);
        }}
      >
        {note.pinned ? "★" : "☆"}
      </button>
      <div className="nl-body">
        <div className="note-list-title">{note.title || "(untitled)"}</div>
        <div className="note-list-meta">
          <span>{relativeTime(note.updated_at, now)}</span>
          <span className="note-list-tags">
            {tags.map((tag) => (
              <span key={tag} className="note-list-tag">
                #{tag}
              </span>
            ))}
            {more > 0 && <span className="note-list-tag">+{more}</span>}
          </span>
        </div>
      </div>
    </div>
  );
}
