// The sidebar's and note list's arithmetic: folder trees, reordering, search
// groups, snippets, selection ranges, list order and relative times.
import type { FolderOut, NoteSummary, SearchHit } from "../records";

export interface FolderNode {
  folder: FolderOut;
  children: FolderNode[];
}

const sortOrder = (folder: FolderOut): number => (typeof folder.sort_order === "number" ? folder.sort_order : 0);

export function compareFolders(a: FolderOut, b: FolderOut): number {
  return sortOrder(a) - sortOrder(b) || a.name.localeCompare(b.name);
}

export function buildFolderTree(folders: readonly FolderOut[]): FolderNode[] {
  const ids = new Set(folders.map((f) => f.id));
  const byParent = new Map<string | null, FolderOut[]>();
  for (const folder of folders) {
    const parent = folder.parent_id && ids.has(folder.parent_id) && folder.parent_id !== folder.id ? folder.parent_id : null;
    byParent.set(parent, [...(byParent.get(parent) ?? []), folder]);
  }
  // A loop of parents can never reach the top level; such folders are left out.
  const seen = new Set<string>();
  const build = (parent: string | null): FolderNode[] =>
    (byParent.get(parent) ?? [])
      .filter((folder) => !seen.has(folder.id) && seen.add(folder.id))
      .sort(compareFolders)
      .map((folder) => ({ folder, children: build(folder.id) }));
  return build(null);
}

export function siblingParent(folder: FolderOut, folders: readonly FolderOut[]): string | null {
  return folder.parent_id && folders.some((f) => f.id === folder.parent_id) ? folder.parent_id : null;
}

/** The sort order that puts `dragged` just before or after `target` among its siblings. */
export function reorderValue(dragged: FolderOut, target: FolderOut, edge: "before" | "after", folders: readonly FolderOut[]): number {
  const parent = siblingParent(target, folders);
  const siblings = folders
    .filter((f) => siblingParent(f, folders) === parent && f.id !== dragged.id)
    .sort(compareFolders);
  const at = siblings.findIndex((f) => f.id === target.id);
  const t = sortOrder(target);
  if (edge === "before") {
    const previous = siblings[at - 1];
    return previous ? (sortOrder(previous) + t) / 2 : t - 1;
  }
  const next = siblings[at + 1];
  return next ? (t + sortOrder(next)) / 2 : t + 1;
}

export function dropEdge(offsetY: number, height: number): "before" | "after" | null {
  const ratio = height > 0 ? offsetY / height : 0.5;
  if (ratio < 0.25) return "before";
  if (ratio > 0.75) return "after";
  return null;
}

export interface HitGroup {
  label: string;
  hits: SearchHit[];
}

export function groupHits(hits: readonly SearchHit[], notes: readonly NoteSummary[], folders: readonly FolderOut[]): HitGroup[] {
  const groups = new Map<string, HitGroup>();
  for (const hit of hits) {
    const folderId = notes.find((n) => n.id === hit.note_id)?.folder_id ?? null;
    const key = folderId ?? "";
    const label = folderId === null ? "Root" : folders.find((f) => f.id === folderId)?.name ?? "Folder";
    const group = groups.get(key) ?? { label, hits: [] };
    group.hits.push(hit);
    groups.set(key, group);
  }
  return [...groups.values()];
}

/** A snippet as plain text pieces, with only the core's <mark> spans marked. */
export function snippetParts(snippet: string): { text: string; marked: boolean }[] {
  const parts: { text: string; marked: boolean }[] = [];
  const pattern = /<mark>([\s\S]*?)<\/mark>/g;
  let last = 0;
  for (const match of snippet.matchAll(pattern)) {
    if (match.index > last) parts.push({ text: snippet.slice(last, match.index), marked: false });
    parts.push({ text: match[1]!, marked: true });
    last = match.index + match[0].length;
  }
  if (last < snippet.length) parts.push({ text: snippet.slice(last), marked: false });
  return parts;
}

/** Shift-click: every note from the anchor to the clicked one, inclusive. */
export function rangeSelection(order: readonly string[], anchor: string | null, clicked: string): string[] {
  const from = anchor === null ? -1 : order.indexOf(anchor);
  const to = order.indexOf(clicked);
  if (from === -1 || to === -1) return [clicked];
  const [lo, hi] = from <= to ? [from, to] : [to, from];
  return order.slice(lo, hi + 1);
}

export type ListOrder = "updated" | "title";

/** The notes in the list's order; the same array when they are in it already, as the core sends them. */
export function sortNotes(notes: readonly NoteSummary[], order: ListOrder): readonly NoteSummary[] {
  const before = (a: NoteSummary, b: NoteSummary) => {
    const pinned = Number(Boolean(b.pinned)) - Number(Boolean(a.pinned));
    if (pinned !== 0) return pinned;
    if (order === "title") return (a.title ?? "").localeCompare(b.title ?? "");
    return b.updated_at - a.updated_at;
  };
  for (let i = 1; i < notes.length; i++) {
    if (before(notes[i - 1]!, notes[i]!) > 0) return [...notes].sort(before);
  }
  return notes;
}

export function relativeTime(thenMs: number, nowMs: number, locale?: string): string {
  const minutes = Math.floor((nowMs - thenMs) / 60_000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  return new Date(thenMs).toLocaleDateString(locale);
}

export function visibleTags(tags: readonly string[]): { shown: string[]; more: number } {
  return { shown: tags.slice(0, 3), more: Math.max(0, tags.length - 3) };
}

export const NOTE_DRAG_TYPE = "application/x-quorvel-id";
/** A folder's drag carries its id: a drag that carries no data never reaches a drop in WebKitGTK. */
export const FOLDER_DRAG_TYPE = "application/x-quorvel-folder";
