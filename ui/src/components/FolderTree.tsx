import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent } from "react";
import { useEscapeCloses } from "./widgets/useEscapeCloses";
import { api } from "../api";
import type { FolderOut, NoteSummary } from "../records";
import { buildFolderTree, dropEdge, FOLDER_DRAG_TYPE, NOTE_DRAG_TYPE, reorderValue, siblingParent, type FolderNode } from "../state/navigation";
import { KEYS, readFoldersExpanded, writeRaw } from "../state/storage";
import { afterPaint } from "../state/afterPaint";
import { createFolderFlows } from "../state/folderFlows";
import { toast } from "../state/toasts";
import type { NoteScope } from "../state/scope";
import { useKeptInWindow } from "./useKeptInWindow";
import { VirtualRows } from "./VirtualRows";

interface Props {
  folders: readonly FolderOut[];
  notes: readonly NoteSummary[];
  scope: NoteScope;
  onScope: (scope: NoteScope) => void;
  currentId: string | null;
  compact: boolean;
  selection: ReadonlySet<string>;
  favorites: readonly string[];
  onToggleFavorite: (id: string) => void;
  onClickNote: (id: string, event: MouseEvent) => void;
  onPin: (id: string, pinned: boolean) => void;
  newFolderAt: "root" | string | null;
  onNewFolderAt: (place: "root" | string | null) => void;
  onChanged: () => void;
  /** The sidebar's scrolling element, which scrolls the tree's rows. */
  scroller: { current: HTMLElement | null };
  /** `notes` are the first of a list still arriving: the folders' counts are not known yet. */
  partial?: boolean;
}

/** One line of the tree as drawn: the rows are flattened so that only those in view are made. */
type TreeRow =
  | { kind: "new-folder"; parent: string | null; depth: number }
  | { kind: "folder"; folder: FolderOut; count: number; open: boolean; depth: number }
  | { kind: "note"; note: NoteSummary; depth: number };

/**
 * The tree's lines: the folders' lines, then the notes in no folder. Those are most of a large
 * vault's lines, and only the few drawn become rows.
 */
interface TreeLines {
  head: TreeRow[];
  loose: readonly NoteSummary[];
}

function lineAt(lines: TreeLines, index: number): TreeRow | undefined {
  if (index < lines.head.length) return lines.head[index];
  const note = lines.loose[index - lines.head.length];
  return note && { kind: "note", note, depth: 0 };
}

function treeRows(
  tree: readonly FolderNode[],
  notes: readonly NoteSummary[],
  folders: readonly FolderOut[],
  expanded: ReadonlySet<string>,
  compact: boolean,
  newFolderAt: "root" | string | null,
): TreeLines {
  // Runs over every note once per unlock, before the engine has compiled it: plain indexed loops
  // take half the time of iterators there.
  const byFolder = new Map<string, NoteSummary[]>();
  for (let i = 0; i < folders.length; i++) byFolder.set(folders[i]!.id, []);
  const loose: NoteSummary[] = [];
  for (let i = 0; i < notes.length; i++) {
    const note = notes[i]!;
    const own = note.folder_id === null ? undefined : byFolder.get(note.folder_id);
    if (own) own.push(note);
    else loose.push(note);
  }
  const rows: TreeRow[] = [];
  if (newFolderAt === "root") rows.push({ kind: "new-folder", parent: null, depth: 0 });
  const walk = (node: FolderNode, depth: number) => {
    const own = byFolder.get(node.folder.id)!;
    const open = expanded.has(node.folder.id);
    rows.push({ kind: "folder", folder: node.folder, count: own.length + node.children.length, open, depth });
    if (newFolderAt === node.folder.id) rows.push({ kind: "new-folder", parent: node.folder.id, depth: depth + 1 });
    if (!open) return;
    for (const child of node.children) walk(child, depth + 1);
    if (!compact) pushNotes(own, depth + 1);
  };
  const pushNotes = (list: readonly NoteSummary[], depth: number) => {
    for (let i = 0; i < list.length; i++) rows.push({ kind: "note", note: list[i]!, depth });
  };
  for (const node of tree) walk(node, 0);
  return { head: rows, loose: compact ? [] : loose };
}

type Menu = { kind: "folder"; folder: FolderOut; x: number; y: number } | { kind: "note"; note: NoteSummary; x: number; y: number };

export function FolderTree(props: Props) {
  const { folders, notes, scope, onScope, currentId, compact, selection, favorites, onChanged } = props;
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(readFoldersExpanded()));
  const [menu, setMenu] = useState<Menu | null>(null);
  const [dragged, setDragged] = useState<FolderOut | null>(null);
  const [marker, setMarker] = useState<{ id: string; edge: "before" | "after" } | null>(null);
  const [newName, setNewName] = useState("");
  const menuBox = useRef<HTMLDivElement>(null);
  useKeptInWindow(menuBox, menu);
  useEscapeCloses(() => setMenu(null), menu !== null);
  const latestChanged = useRef(onChanged);
  latestChanged.current = onChanged;
  // A failed create leaves its field open and says so in a toast; the other changes ask through
  // dialogs, and their failures are told in one.
  const [flows] = useState(() =>
    createFolderFlows(
      api,
      () => latestChanged.current(),
      (failure) => (failure.change === "create" ? toast.error(failure.text) : window.alert(failure.text)),
    ),
  );

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener("click", close);
    window.addEventListener("contextmenu", close, { capture: true });
    return () => {
      window.removeEventListener("click", close);
      window.removeEventListener("contextmenu", close, { capture: true });
    };
  }, [menu]);

  const storeExpanded = (next: Set<string>) => {
    setExpanded(next);
    writeRaw(KEYS.foldersExpanded, JSON.stringify([...next]));
  };
  const toggle = (id: string) => {
    const next = new Set(expanded);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    storeExpanded(next);
  };

  const createFolder = async (parent: string | null) => {
    const name = newName.trim();
    if (name === "") {
      props.onNewFolderAt(null);
      return;
    }
    // On failure the field stays open with the typed name.
    if (!(await flows.create(name, parent))) return;
    if (parent) storeExpanded(new Set([...expanded, parent]));
    setNewName("");
    props.onNewFolderAt(null);
  };

  const moveFolderTo = (folder: FolderOut, parent: string | null) => {
    if (folder.id !== parent) void flows.move(folder.id, parent);
  };
  const moveNoteTo = (noteId: string, folderId: string | null) => void flows.moveNote(noteId, folderId);

  const onDropFolderRow = (event: DragEvent, target: FolderOut) => {
    event.preventDefault();
    event.stopPropagation();
    const edge = marker?.id === target.id ? marker.edge : null;
    setMarker(null);
    if (dragged) {
      if (edge && dragged.id !== target.id && siblingParent(dragged, folders) === siblingParent(target, folders)) {
        void flows.reorder(dragged.id, reorderValue(dragged, target, edge, folders));
      } else {
        moveFolderTo(dragged, target.id);
      }
      return;
    }
    const noteId = event.dataTransfer.getData(NOTE_DRAG_TYPE);
    if (noteId) moveNoteTo(noteId, target.id);
  };

  const onDropFree = (event: DragEvent) => {
    event.preventDefault();
    if (dragged) {
      moveFolderTo(dragged, null);
      return;
    }
    const noteId = event.dataTransfer.getData(NOTE_DRAG_TYPE);
    if (noteId) moveNoteTo(noteId, null);
  };

  const renameFolder = async (folder: FolderOut) => {
    setMenu(null);
    await afterPaint();
    const answer = window.prompt("New name", folder.name);
    if (answer === null || answer.trim() === "" || answer.trim() === folder.name) return;
    await flows.rename(folder.id, answer.trim());
  };
  const deleteFolder = async (folder: FolderOut) => {
    setMenu(null);
    await afterPaint();
    if (!window.confirm("Delete folder? Notes inside will move to root.")) return;
    await flows.remove(folder.id);
  };

  const newFolderField = (parent: string | null, depth: number) => (
    <input
      className="new-folder-input"
      style={{ marginLeft: `${0.4 + 0.9 * depth}rem` }}
      autoFocus
      placeholder="Folder name…"
      value={newName}
      onChange={(event) => setNewName(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") void createFolder(parent);
        if (event.key === "Escape") {
          setNewName("");
          props.onNewFolderAt(null);
        }
      }}
      onBlur={() => void createFolder(parent)}
    />
  );

  const noteRow = (note: NoteSummary, depth: number) => (
    <div
      className={["note-item", note.id === currentId ? "active" : "", selection.has(note.id) ? "selected" : "", note.pinned ? "pinned" : ""]
        .filter(Boolean)
        .join(" ")}
      style={{ paddingLeft: `${0.5 + 0.9 * depth}rem` }}
      draggable
      onDragStart={(event) => {
        event.dataTransfer.setData(NOTE_DRAG_TYPE, note.id);
        event.dataTransfer.effectAllowed = "move";
      }}
      onClick={(event) => props.onClickNote(note.id, event)}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
        setMenu({ kind: "note", note, x: event.clientX, y: event.clientY });
      }}
    >
      <span className="note-item-title">{note.title || "(untitled)"}</span>
      {note.tags.length > 0 && <span className="note-item-tags">{note.tags.map((t) => `#${t}`).join(" ")}</span>}
      {note.pinned && <span title="Pinned">★</span>}
    </div>
  );

  const folderRow = (folder: FolderOut, count: number | null, open: boolean, depth: number) => (
    <div
      className={[
        "folder",
        scope.kind === "folder" && scope.id === folder.id ? "active" : "",
        marker?.id === folder.id ? (marker.edge === "before" ? "drop-before drop-above" : "drop-after drop-below") : "",
      ]
        .filter(Boolean)
        .join(" ")}
      data-folder-id={folder.id}
      style={{ paddingLeft: `${0.4 + 0.9 * depth}rem` }}
      draggable
      onDragStart={(event) => {
        event.dataTransfer.setData(FOLDER_DRAG_TYPE, folder.id);
        event.dataTransfer.effectAllowed = "move";
        setDragged(folder);
      }}
      onDragEnd={() => {
        setDragged(null);
        setMarker(null);
      }}
      onDragOver={(event) => {
        event.preventDefault();
        event.stopPropagation();
        if (!dragged) return;
        const box = event.currentTarget.getBoundingClientRect();
        const edge = dropEdge(event.clientY - box.top, box.height);
        setMarker(edge ? { id: folder.id, edge } : null);
      }}
      onDragLeave={() => setMarker((m) => (m?.id === folder.id ? null : m))}
      onDrop={(event) => onDropFolderRow(event, folder)}
      onClick={() => toggle(folder.id)}
      onDoubleClick={() => onScope({ kind: "folder", id: folder.id })}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
        setMenu({ kind: "folder", folder, x: event.clientX, y: event.clientY });
      }}
    >
      <span className={`folder-caret${open ? " open" : ""}`} style={{ opacity: count === 0 ? 0.35 : 1 }}>
        ▸
      </span>
      <span className="folder-name">{folder.name}</span>
      {favorites.includes(folder.id) && <span title="Favorite">★</span>}
      <span className="count">{count === 0 || count === null ? "" : count}</span>
    </div>
  );

  const tree = useMemo(() => buildFolderTree(folders), [folders]);
  const lines = useMemo(
    () => treeRows(tree, notes, folders, expanded, compact, props.newFolderAt),
    [tree, notes, folders, expanded, compact, props.newFolderAt],
  );
  const rowKey = useCallback(
    (index: number) => {
      const row = lineAt(lines, index);
      if (!row) return String(index);
      if (row.kind === "folder") return `f:${row.folder.id}`;
      if (row.kind === "note") return `n:${row.note.id}`;
      return `new:${row.parent ?? ""}`;
    },
    [lines],
  );
  // Asked for every line whenever the rows are placed: it makes no row.
  const rowKind = useCallback((index: number) => lines.head[index]?.kind ?? "note", [lines]);
  const drawRow = (index: number) => {
    const row = lineAt(lines, index);
    if (!row) return null;
    if (row.kind === "folder") return folderRow(row.folder, props.partial ? null : row.count, row.open, row.depth);
    if (row.kind === "note") return noteRow(row.note, row.depth);
    return newFolderField(row.parent, row.depth);
  };

  return (
    <div
      className="folder-tree"
      aria-busy={props.partial ? true : undefined}
      onDragOver={(event) => event.preventDefault()}
      onDrop={onDropFree}
    >
      <VirtualRows count={lines.head.length + lines.loose.length} scroller={props.scroller} rowKey={rowKey} rowKind={rowKind} row={drawRow} />
      {menu?.kind === "folder" && (
        <div className="context-menu" ref={menuBox} style={{ left: menu.x, top: menu.y }} role="menu">
          <button type="button" onClick={() => void renameFolder(menu.folder)}>
            Rename
          </button>
          <button
            type="button"
            onClick={() => {
              setNewName("");
              props.onNewFolderAt(menu.folder.id);
            }}
          >
            New subfolder
          </button>
          <button type="button" onClick={() => onScope({ kind: "folder", id: menu.folder.id })}>
            Show only this folder
          </button>
          <button type="button" onClick={() => props.onToggleFavorite(menu.folder.id)}>
            {favorites.includes(menu.folder.id) ? "★ Remove from favorites" : "☆ Add to favorites"}
          </button>
          <button type="button" className="danger" onClick={() => void deleteFolder(menu.folder)}>
            Delete
          </button>
        </div>
      )}
      {menu?.kind === "note" && (
        <div className="context-menu" ref={menuBox} style={{ left: menu.x, top: menu.y }} role="menu">
          <button type="button" onClick={() => props.onPin(menu.note.id, !menu.note.pinned)}>
            {menu.note.pinned ? "☆ Unpin note" : "★ Pin note"}
          </button>
        </div>
      )}
    </div>
  );
}
