import type { ReactNode } from "react";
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
}

function Segment({ active, onClick, label, children }: { active?: boolean; onClick: () => void; label?: string; children: ReactNode }) {
  return (
    <button type="button" className={`seg-btn${active ? " active" : ""}`} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}

export function EditorToolbar({ editMode, viewMode, onEditMode, onViewMode, children }: Props) {
  const sizeKeys = [shownKeys("zoom-out"), shownKeys("zoom-in"), shownKeys("zoom-reset")].join("/");
  return (
    <div className="editor-toolbar">
      <div className="seg-group" role="group" aria-label="Editing mode">
        <Segment active={editMode === "markdown"} onClick={() => onEditMode("markdown")}>
          MD
        </Segment>
        <Segment active={editMode === "richtext"} onClick={() => onEditMode("richtext")}>
          Rich
        </Segment>
      </div>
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
      <div className="spacer" />
      {children}
    </div>
  );
}
