import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api } from "../api";
import type { FolderOut } from "../records";
import { shownKeys } from "../state/actions";
import { groupHits, rangeSelection, snippetParts } from "../state/navigation";
import { pinOptimistically } from "../state/pins";
import { notesInScope } from "../state/scope";
import { createSearch, searchFailureText } from "../state/search";
import { createBulkDelete } from "../state/bulkDelete";
import { toast } from "../state/toasts";
import { KEYS, readFavoriteFolders, readSidebarView, writeRaw } from "../state/storage";
import { useValue } from "../state/valueStore";
import { EVERYTHING } from "../state/workspace";
import { FolderTree } from "./FolderTree";
import { MoreActionsMenu } from "./MoreActionsMenu";
import { TagTree } from "./TagTree";
import { useWorkspace } from "./WorkspaceContext";

interface Props {
  currentId: string | null;
  compact: boolean;
  onLock: () => void;
  onTemplates?: () => void;
  onPalette?: () => void;
  onSync?: () => void;
  onIdentity?: () => void;
  searchRef?: { current: HTMLInputElement | null };
}

// Kept from rendering again while only the editor's note changes: with many notes, its trees
// are costly to compare.
export const Sidebar = memo(function Sidebar(props: Props) {
  const { currentId, compact, onLock } = props;
  const workspace = useWorkspace();
  const scope = useValue(workspace.scope);
  const folders = useValue(workspace.folders);
  const tags = useValue(workspace.tags);
  const allNotes = useValue(workspace.notes);
  const loaded = useValue(workspace.notesLoaded);
  const arriving = useValue(workspace.notesArriving);
  // While a long list arrives, the tree shows its first notes.
  const partial = !loaded && arriving !== null;
  const notes = useMemo(() => notesInScope(partial ? arriving : allNotes, scope), [partial, arriving, allNotes, scope]);
  const { setScope: onScope, openNote: onOpenNote, newNote: onNewNote } = workspace;

  // Shown anew, or for another scope: what changed outside the page shows up too.
  useEffect(() => void workspace.freshen(["folders", "tags"]), [workspace]);
  useEffect(() => void workspace.freshen(["notes"]), [workspace, scope]);

  const [search] = useState(() => createSearch(api));
  useEffect(() => search.stop, [search]);
  const { query, hits, answered, error: searchError } = useValue(search.state);
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [anchor, setAnchor] = useState<string | null>(null);
  const [view, setView] = useState<"folders" | "tags">(readSidebarView);
  const [favorites, setFavorites] = useState<string[]>(readFavoriteFolders);
  const [newFolderAt, setNewFolderAt] = useState<"root" | string | null>(null);
  const scroller = useRef<HTMLDivElement>(null);

  const chooseView = (next: "folders" | "tags") => {
    setView(next);
    writeRaw(KEYS.sidebarView, next);
  };

  const toggleFavorite = useCallback((id: string) => {
    setFavorites((list) => {
      const next = list.includes(id) ? list.filter((f) => f !== id) : [...list, id];
      writeRaw(KEYS.favoriteFolders, JSON.stringify(next));
      return next;
    });
  }, []);

  const treeChanged = useCallback(() => void workspace.changed(EVERYTHING), [workspace]);

  const clickNote = (id: string, event: { metaKey: boolean; ctrlKey: boolean; shiftKey: boolean }) => {
    if (event.metaKey || event.ctrlKey) {
      setSelection((old) => {
        const next = new Set(old);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      });
      setAnchor(id);
    } else if (event.shiftKey) {
      const range = rangeSelection(
        notes.map((n) => n.id),
        anchor,
        id,
      );
      setSelection((old) => new Set([...old, ...range]));
    } else {
      setSelection(new Set());
      onOpenNote(id);
    }
  };

  const [bulkDelete] = useState(() => createBulkDelete(api, (ids) => workspace.notesDeleted(ids), toast.error));
  const deleteSelected = async () => {
    const count = selection.size;
    if (!window.confirm(`Delete ${count} ${count === 1 ? "note" : "notes"}?`)) return;
    // The notes that could not be deleted stay selected, for another try.
    const { kept } = await bulkDelete.run([...selection]);
    setSelection(new Set(kept));
  };

  const pinNote = (id: string, pinned: boolean) => pinOptimistically(workspace.notes, id, pinned);

  const shownFavorites = favorites
    .map((id) => folders.find((f) => f.id === id))
    .filter((f): f is FolderOut => f !== undefined);

  return (
    <aside className="sidebar">
      <div className="sb-section search-box">
        <input
          ref={(el) => {
            if (props.searchRef) props.searchRef.current = el;
          }}
          type="search"
          placeholder="Search all notes…"
          value={query}
          onChange={(event) => search.type(event.target.value)}
        />
        {hits.length > 0 && (
          <div className="search-results">
            {groupHits(hits, notes, folders).map((group, index) => (
              <div key={index} className="search-group">
                <div className="search-group-label">
                  {group.label} · {group.hits.length}
                </div>
                {group.hits.map((hit) => (
                  <button
                    key={hit.note_id}
                    type="button"
                    className="search-hit"
                    onClick={() => {
                      onOpenNote(hit.note_id);
                      search.clear();
                    }}
                  >
                    <span className="search-hit-title">{hit.title || "(untitled)"}</span>
                    <span className="search-hit-snippet">
                      {snippetParts(hit.snippet).map((part, i) =>
                        part.marked ? <mark key={i}>{part.text}</mark> : <span key={i}>{part.text}</span>,
                      )}
                    </span>
                  </button>
                ))}
              </div>
            ))}
          </div>
        )}
        {searchError !== null && answered === query && (
          <div className="search-results search-error" role="alert">
            {searchFailureText(searchError)}
          </div>
        )}
        {hits.length === 0 && searchError === null && answered !== null && answered === query && (
          <div className="search-results search-empty" role="status">
            No matching notes
          </div>
        )}
      </div>
      <div className="sb-new-group">
        <button type="button" className="sb-new-btn primary" title={`New note (${shownKeys("new-note")})`} onClick={onNewNote}>
          Note
        </button>
        {props.onTemplates && (
          <button type="button" className="sb-new-btn" title={`New from template (${shownKeys("templates")})`} onClick={props.onTemplates}>
            Template
          </button>
        )}
        <button
          type="button"
          className="sb-new-btn"
          title="New folder"
          onClick={() => {
            chooseView("folders");
            setNewFolderAt("root");
          }}
        >
          Folder
        </button>
      </div>
      {selection.size > 0 && (
        <div className="sb-selection-bar">
          <span>{selection.size} selected</span>
          <button type="button" onClick={() => setSelection(new Set())}>
            Clear
          </button>
          <button type="button" className="danger" onClick={() => void deleteSelected()}>
            Delete all
          </button>
        </div>
      )}
      {shownFavorites.length > 0 && (
        <div className="favorites-section">
          <div className="sb-label">★ Favorites</div>
          <div className="favorites-list">
            {shownFavorites.map((f) => (
              <div key={f.id} className="favorite-row">
                <button type="button" className="favorite-name" title={`Jump to ${f.name}`} onClick={() => onScope({ kind: "folder", id: f.id })}>
                  {f.name}
                </button>
                <button type="button" title="Remove from favorites" aria-label="Remove favorite" onClick={() => toggleFavorite(f.id)}>
                  ×
                </button>
              </div>
            ))}
          </div>
        </div>
      )}
      <div className="sb-view-toggle">
        <button type="button" className={`sb-view-btn${view === "folders" ? " active" : ""}`} onClick={() => chooseView("folders")}>
          Folders
        </button>
        <button type="button" className={`sb-view-btn${view === "tags" ? " active" : ""}`} onClick={() => chooseView("tags")}>
          Tags
        </button>
        <span className={`sb-view-indicator${view === "tags" ? " right" : ""}`} />
      </div>
      <div className="sb-scroll" ref={scroller}>
        {view === "folders" ? (
          <FolderTree
            folders={folders}
            notes={notes}
            scope={scope}
            onScope={onScope}
            currentId={currentId}
            compact={compact}
            selection={selection}
            favorites={favorites}
            onToggleFavorite={toggleFavorite}
            onClickNote={clickNote}
            onPin={(id, pinned) => void pinNote(id, pinned)}
            newFolderAt={newFolderAt}
            onNewFolderAt={setNewFolderAt}
            onChanged={treeChanged}
            scroller={scroller}
            partial={partial}
          />
        ) : (
          <TagTree
            tags={tags}
            notes={notes}
            scope={scope}
            onScope={onScope}
            currentId={currentId}
            compact={compact}
            onOpenNote={onOpenNote}
            scroller={scroller}
          />
        )}
      </div>
      <div className="sb-footer">
        {props.onPalette && (
          <button
            type="button"
            className="sb-footer-btn"
            title={`Command palette (${shownKeys("palette")})`}
            aria-label="Command palette"
            onClick={props.onPalette}
          >
            <svg width="13" height="13" viewBox="0 0 16 16" aria-hidden="true">
              <rect x="1.5" y="2.5" width="13" height="11" rx="2" fill="none" stroke="currentColor" />
              <path d="M4.5 6l2 2-2 2M8 10.5h3.5" fill="none" stroke="currentColor" />
            </svg>
          </button>
        )}
        <button type="button" className="sb-footer-btn" title="Graph view" aria-label="Graph view" onClick={() => workspace.showGraph(true)}>
          <svg width="13" height="13" viewBox="0 0 16 16" aria-hidden="true">
            <circle cx="4" cy="4" r="2" fill="none" stroke="currentColor" />
            <circle cx="12" cy="6" r="2" fill="none" stroke="currentColor" />
            <circle cx="6" cy="12.5" r="2" fill="none" stroke="currentColor" />
            <path d="M5.9 4.6 10.1 5.4M4.6 5.9l.9 4.7M10.7 7.5l-3.3 3.6" fill="none" stroke="currentColor" />
          </svg>
        </button>
        {/* The focus stays where it was: keys typed just before the click still land there. */}
        <button type="button" className="sb-footer-btn" title="Lock vault" aria-label="Lock vault" onMouseDown={(event) => event.preventDefault()} onClick={onLock}>
          <svg width="13" height="13" viewBox="0 0 16 16" aria-hidden="true">
            <rect x="3" y="7" width="10" height="7" rx="1.5" fill="none" stroke="currentColor" />
            <path d="M5.5 7V5a2.5 2.5 0 0 1 5 0v2" fill="none" stroke="currentColor" />
          </svg>
        </button>
        <MoreActionsMenu onSync={props.onSync} onIdentity={props.onIdentity} />
      </div>
    </aside>
  );
});
