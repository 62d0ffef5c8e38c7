import { shownKeys } from "../state/actions";

export function EmptyState({ onNewNote, onGraph }: { onNewNote: () => void; onGraph: () => void }) {
  return (
    <div className="empty-state">
      <div className="es-card">
        <div className="es-icon" aria-hidden="true">
          ✎
        </div>
        <h1>Start a new note</h1>
        <p className="es-sub">
          Everything stays encrypted on this device. Press <kbd className="kbd">{shownKeys("new-note")}</kbd> to create your first note.
        </p>
        <div className="es-actions">
          <button type="button" className="primary" onClick={onNewNote}>
            + New note
          </button>
          <button type="button" onClick={onGraph}>
            Graph view
          </button>
        </div>
        <p className="es-hint">
          <kbd className="kbd">{shownKeys("focus-search")}</kbd> search · <kbd className="kbd">{shownKeys("palette")}</kbd> palette ·{" "}
          <kbd className="kbd">{shownKeys("cheat-sheet")}</kbd> shortcuts
        </p>
      </div>
    </div>
  );
}
