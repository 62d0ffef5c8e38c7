import { useEffect, useRef, useState, type ReactNode } from "react";
import { shownKeys } from "../../state/actions";
import { editorTextBigger, editorTextReset, editorTextSmaller } from "../../state/editorFontSize";

export type EditMode = "markdown" | "richtext";
export type ViewMode = "edit" | "split" | "preview";

const VIEW_NAMES: Record<ViewMode, string> = { edit: "Edit", split: "Split", preview: "Preview" };

interface Props {
  editMode: EditMode;
  viewMode: ViewMode;
  onEditMode: (mode: EditMode) => void;
  onViewMode: (mode: ViewMode) => void;
  /** The note's own actions at the toolbar's end. */
  children: ReactNode;
  /** More tools beside the view and text-size groups; in a narrow editor they fold into the menu with them. */
  tools?: ReactNode;
  /** Note actions shown among the others while the editor is wide, folded into the menu when narrow. */
  foldableActions?: ReactNode;
}

function Segment({ active, onClick, label, children }: { active?: boolean; onClick: () => void; label?: string; children: ReactNode }) {
  return (
    <button type="button" className={`seg-btn${active ? " active" : ""}`} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}

/**
 * Everything inside the foldable part stays in the bar while the editor is wide;
 * in a narrow editor (a style rule decides) it folds into a menu behind "⋯", so a
 * new tool only has to be placed there.
 */
export function EditorToolbar({ editMode, viewMode, onEditMode, onViewMode, children, tools, foldableActions }: Props) {
  const sizeKeys = [shownKeys("zoom-out"), shownKeys("zoom-in"), shownKeys("zoom-reset")].join("/");
  const [folded, setFolded] = useState(false);
  const bar = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!folded) return;
    const close = (event: MouseEvent) => {
      const inside = (event.target as Element | null)?.closest?.(".tb-foldable, .tb-fold-toggle");
      if (!inside || !bar.current?.contains(inside)) setFolded(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [folded]);

  return (
    <div className="editor-toolbar" ref={bar}>
      <div className="seg-group" role="group" aria-label="Editing mode">
        <Segment active={editMode === "markdown"} onClick={() => onEditMode("markdown")}>
          MD
        </Segment>
        <Segment active={editMode === "richtext"} onClick={() => onEditMode("richtext")}>
          Rich
        </Segment>
      </div>
      <button
        type="button"
        className={`toolbar-btn tb-fold-toggle${folded ? " active" : ""}`}
        title="More tools"
        aria-label="More tools"
        aria-expanded={folded}
        onClick={() => setFolded((open) => !open)}
      >
        ⋯
      </button>
      <div className={`tb-foldable${folded ? " open" : ""}`}>
        {editMode === "markdown" && (
          <div className="seg-group" role="group" aria-label="View">
            {(["edit", "split", "preview"] as const).map((mode) => (
              <Segment key={mode} active={viewMode === mode} onClick={() => onViewMode(mode)}>
                {VIEW_NAMES[mode]}
              </Segment>
            ))}
          </div>
        )}
        <div className="seg-group" role="group" title={`Editor text size (${sizeKeys})`}>
          <Segment label="Smaller text" onClick={editorTextSmaller}>
            A−
          </Segment>
          <Segment label="Reset text size" onClick={editorTextReset}>
            Aa
          </Segment>
          <Segment label="Bigger text" onClick={editorTextBigger}>
            A+
          </Segment>
        </div>
        {tools}
        {foldableActions}
      </div>
      <div className="spacer" />
      {children}
    </div>
  );
}
