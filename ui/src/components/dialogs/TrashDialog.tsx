import { useCallback, useEffect, useState } from "react";
import { api } from "../../api";
import { host } from "../../host/host";
import type { TrashedNote } from "../../records";
import { toast } from "../../state/toasts";
import { DialogFrame } from "./DialogFrame";

interface Props {
  onClose: () => void;
  /** The vault changed: lists elsewhere reload. */
  onChanged: () => void;
}

const UNTITLED = "(untitled)";

export function purgeQuestion(title: string): string {
  return `Permanently delete "${title || UNTITLED}"? This cannot be undone.`;
}

export function emptyQuestion(count: number): string {
  return `Permanently delete all ${count} note${count === 1 ? "" : "s"} in trash? Cannot be undone.`;
}

export function TrashDialog({ onClose, onChanged }: Props) {
  const [notes, setNotes] = useState<TrashedNote[]>([]);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    try {
      const list = await api.listTrashedNotes();
      setNotes(Array.isArray(list) ? list : []);
    } catch (error) {
      toast.error(`Trash load failed: ${String(error)}`);
    }
  }, []);

  useEffect(() => void load(), [load]);

  const restore = async (note: TrashedNote) => {
    setBusy(true);
    try {
      await api.restoreNote(note.id);
      toast.success("Restored");
      await load();
      onChanged();
    } catch (error) {
      toast.error(`Restore failed: ${String(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const purge = async (note: TrashedNote) => {
    if (!(await host().confirm(purgeQuestion(note.title)).catch(() => false))) return;
    setBusy(true);
    try {
      await api.purgeNote(note.id);
      await load();
      onChanged();
    } catch (error) {
      toast.error(`Purge failed: ${String(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const emptyTrash = async () => {
    if (notes.length === 0) return;
    const listed = notes;
    if (!(await host().confirm(emptyQuestion(listed.length)).catch(() => false))) return;
    setBusy(true);
    try {
      // One after another, in list order; the first failure stops the rest.
      for (const note of listed) await api.purgeNote(note.id);
      await load();
      onChanged();
    } catch (error) {
      toast.error(`Empty trash failed: ${String(error)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogFrame panelClass="trash-panel" overlayClass="trash-overlay" label="Trash" onClose={onClose}>
      <div className="dialog-head">
        <h3>Trash</h3>
        <div className="dialog-head-actions">
          <button type="button" className="danger" disabled={busy || notes.length === 0} onClick={() => void emptyTrash()}>
            Empty trash
          </button>
          <button type="button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
      <p className="status dialog-lead">Deleted notes stay here until you empty the trash. Restore brings them back intact.</p>
      {notes.length === 0 ? (
        <p className="status trash-empty">Trash is empty.</p>
      ) : (
        <div className="trash-list">
          {notes.map((note) => (
            <div key={note.id} className="trash-row">
              <div className="trash-text">
                <div className="trash-title">{note.title || UNTITLED}</div>
                <div className="status trash-meta">
                  Deleted {new Date(note.deleted_at).toLocaleString()}
                  {note.tags.length > 0 && ` · ${note.tags.map((tag) => `#${tag}`).join(" ")}`}
                </div>
              </div>
              <button type="button" disabled={busy} onClick={() => void restore(note)}>
                Restore
              </button>
              <button type="button" className="trash-purge" disabled={busy} onClick={() => void purge(note)}>
                Delete forever
              </button>
            </div>
          ))}
        </div>
      )}
    </DialogFrame>
  );
}
