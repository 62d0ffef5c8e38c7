import { useLayoutEffect, useRef, type RefObject } from "react";
import { measureRange } from "./textMirror";

export interface PopupRow {
  key: string;
  label: string;
  hint: string;
}

export interface PopupView {
  title: string;
  rows: PopupRow[];
  selected: number;
  /** Shown when no row matches. */
  empty: string;
  /** Where the text that a pick replaces begins: the popup stands under that line. */
  start: number;
}

interface Props {
  view: PopupView;
  textarea: RefObject<HTMLTextAreaElement | null>;
  onPick: (index: number) => void;
}

/**
 * The one popup of the "/" menu and the wikilink completion, floating over the text under the
 * line being completed (above it when it would leave the text area); a click picks a row.
 */
export function MarkdownPopup({ view, textarea, onPick }: Props) {
  const active = Math.min(view.selected, view.rows.length - 1);
  const box = useRef<HTMLDivElement>(null);

  // Measured when the menu opens on another line, not at each key of its query.
  useLayoutEffect(() => {
    const area = textarea.current;
    const popup = box.current;
    if (!area || !popup) return;
    const line = measureRange(area, view.start, view.start);
    const top = area.offsetTop + area.clientTop - area.scrollTop;
    const below = top + line.bottom;
    const fitsBelow = below + popup.offsetHeight <= area.offsetTop + area.offsetHeight;
    popup.style.top = `${Math.max(area.offsetTop, fitsBelow ? below : top + line.top - popup.offsetHeight)}px`;
    popup.style.left = `${area.offsetLeft + area.clientLeft + (parseFloat(getComputedStyle(area).paddingLeft) || 0)}px`;
  }, [textarea, view.start]);

  return (
    <div ref={box} className="md-popup" role="listbox" aria-label={view.title}>
      <div className="md-popup-title">{view.title}</div>
      {view.rows.length === 0 ? (
        <div className="md-popup-empty">{view.empty}</div>
      ) : (
        view.rows.map((row, index) => (
          <div
            key={row.key}
            className={`md-popup-row${index === active ? " active" : ""}`}
            role="option"
            aria-selected={index === active}
            // The press would take the focus from the text area, and the menus close with it.
            onMouseDown={(event) => {
              event.preventDefault();
              if (event.button === 0) onPick(index);
            }}
          >
            <span className="md-popup-label">{row.label}</span>
            <span className="md-popup-hint">{row.hint}</span>
          </div>
        ))
      )}
    </div>
  );
}
