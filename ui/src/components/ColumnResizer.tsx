import { useEffect, useRef, useState, type PointerEvent } from "react";
import { notelistWidthAt, pixels, sidebarWidthAt, storeNotelistWidth, storeSidebarWidth } from "../state/resize";
import { NOTELIST_WIDTH, SIDEBAR_WIDTH } from "../state/storage";
import { applySidebarWidth } from "../state/theme";

interface ColumnDrag {
  /** The column's width when the press starts. */
  appliedWidth(layout: HTMLElement): number;
  widthAt(pointerX: number, layout: HTMLElement): number;
  apply(width: number, layout: HTMLElement): void;
  store(width: number): void;
}

interface Drag {
  pointerId: number;
  layout: HTMLElement;
  width: number;
}

/**
 * A handle on a column's right edge. The pointer is captured on press, so the
 * drag follows the pointer anywhere in (and beyond) the window until release.
 * Widths are set on the page's custom properties directly rather than through
 * React state: a re-render of the whole layout on every move would make the
 * drag stutter with a long note open.
 */
function ColumnResizer({ className, drag: column }: { className: string; drag: ColumnDrag }) {
  const [dragging, setDragging] = useState(false);
  const drag = useRef<Drag | null>(null);
  const columnRef = useRef(column);
  columnRef.current = column;

  const finish = () => {
    const ended = drag.current;
    if (!ended) return;
    drag.current = null;
    columnRef.current.store(ended.width);
  };

  // A handle taken away mid-drag (the column hidden, the vault locked) keeps what the user saw.
  useEffect(() => finish, []);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || !event.isPrimary || drag.current) return;
    const layout = event.currentTarget.parentElement;
    if (!layout) return;
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      return; // the pointer is already gone
    }
    drag.current = { pointerId: event.pointerId, layout, width: column.appliedWidth(layout) };
    setDragging(true);
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || event.pointerId !== current.pointerId) return;
    current.width = column.widthAt(event.clientX, current.layout);
    column.apply(current.width, current.layout);
  };

  const onRelease = (event: PointerEvent<HTMLDivElement>) => {
    if (drag.current?.pointerId !== event.pointerId) return;
    finish();
    setDragging(false);
  };

  return (
    <div
      className={`resizer ${className}${dragging ? " dragging" : ""}`}
      role="separator"
      aria-orientation="vertical"
      // No text selection starts, and the editor keeps its focus and caret.
      onMouseDown={(event) => event.preventDefault()}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onRelease}
      onPointerCancel={onRelease}
      onLostPointerCapture={onRelease}
    />
  );
}

const SIDEBAR_DRAG: ColumnDrag = {
  appliedWidth: () =>
    pixels(getComputedStyle(document.documentElement).getPropertyValue("--sidebar-w"), SIDEBAR_WIDTH.initial),
  widthAt: (pointerX) => sidebarWidthAt(pointerX),
  apply: (width) => applySidebarWidth(width),
  store: storeSidebarWidth,
};

export function SidebarResizer() {
  return <ColumnResizer className="resizer-sidebar" drag={SIDEBAR_DRAG} />;
}

/** `onStored` hands the final width to the layout so that its next render keeps it. */
export function NotelistResizer({ onStored }: { onStored(width: number): void }) {
  const drag: ColumnDrag = {
    appliedWidth: (layout) => pixels(getComputedStyle(layout).getPropertyValue("--notelist-w"), NOTELIST_WIDTH.initial),
    // The sidebar as drawn: none while hidden, narrower than stored in a small window.
    widthAt: (pointerX, layout) =>
      notelistWidthAt(pointerX, layout.querySelector(":scope > .sidebar")?.getBoundingClientRect().width ?? 0),
    apply: (width, layout) => layout.style.setProperty("--notelist-w", `${width}px`),
    store: (width) => {
      storeNotelistWidth(width);
      onStored(width);
    },
  };
  return <ColumnResizer className="resizer-notelist" drag={drag} />;
}
