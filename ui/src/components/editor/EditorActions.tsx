import { useEffect, useState, type ReactNode } from "react";
import { api } from "../../api";
import { formatChord } from "../../state/keys";
import { toast } from "../../state/toasts";
import { SAVE_KEYS } from "./editorKeys";
import type { StatusLine } from "./useAutosave";

const DELETE_ARM_MS = 4000;

interface Props {
  /** The stored note's id; empty for a draft, which can be neither exported nor deleted. */
  noteId: string;
  storedTitle: string;
  onSave: () => void;
  onDeleted: () => void;
  setStatusLine: (line: StatusLine) => void;
  /** The proof button, between Export and Delete. */
  proofButton?: ReactNode;
}

/** Save, export to a Markdown file, and delete with a second click and an undo. */
export function EditorActions({ noteId, storedTitle, onSave, onDeleted, setStatusLine, proofButton }: Props) {
  const [deleteArmed, setDeleteArmed] = useState(false);

  useEffect(() => {
    if (!deleteArmed) return;
    const timer = setTimeout(() => setDeleteArmed(false), DELETE_ARM_MS);
    return () => clearTimeout(timer);
  }, [deleteArmed]);

  const fail = (text: string) => {
    setStatusLine({ text, tone: "err" });
    toast.error(text);
  };

  const onDelete = async () => {
    if (!deleteArmed) {
      setDeleteArmed(true);
      return;
    }
    const id = noteId;
    try {
      await api.deleteNote(id);
    } catch (error) {
      fail(`Delete failed: ${String(error)}`);
      return;
    }
    setStatusLine({ text: "Deleted", tone: "ok" });
    setDeleteArmed(false);
    toast.successWithUndo("Note moved to trash", () =>
      api.restoreNote(id).then(
        () => toast.success("Note restored"),
        (error: unknown) => toast.error(`Restore failed: ${String(error)}`),
      ),
    );
    onDeleted();
  };

  const onExport = async () => {
    try {
      const path = await api.exportNoteMarkdown(noteId, storedTitle);
      if (path === null) return;
      setStatusLine({ text: `Exported to ${path}`, tone: "ok" });
      toast.success(`Exported to ${path}`);
    } catch (error) {
      fail(`Export failed: ${String(error)}`);
    }
  };

  const stored = noteId !== "";
  return (
    <div className="editor-actions">
      <button type="button" className="editor-action-btn primary" onClick={onSave}>
        Save ({formatChord(SAVE_KEYS)})
      </button>
      <button type="button" className="editor-action-btn" disabled={!stored} onClick={() => void onExport()}>
        Export
      </button>
      {proofButton}
      <button
        type="button"
        className={`editor-action-btn delete-btn${deleteArmed ? " armed" : ""}`}
        disabled={!stored}
        title={stored ? "Click twice to delete" : "Save note first"}
        onClick={() => void onDelete()}
      >
        {deleteArmed ? "Click again to confirm" : "Delete"}
      </button>
    </div>
  );
}
