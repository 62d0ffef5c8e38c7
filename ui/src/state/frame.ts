// Small derivations of the window frame: title text, breadcrumb path, status chips.
import type { FolderOut } from "../records";

export function titleText(noteTitle: string | null | undefined, vaultName: string | null): string {
  const trimmed = (noteTitle ?? "").trim();
  if (trimmed !== "") return trimmed;
  if (vaultName !== null) return `Quorvel — ${vaultName}`;
  return "Quorvel";
}

/** Folders from the top level down to the note's folder; a parent cycle or a missing folder ends the walk. */
export function folderPath(folderId: string | null | undefined, folders: readonly FolderOut[]): FolderOut[] {
  const byId = new Map(folders.map((folder) => [folder.id, folder]));
  const visited = new Set<string>();
  const path: FolderOut[] = [];
  let id = folderId ?? null;
  while (id !== null && !visited.has(id)) {
    const folder = byId.get(id);
    if (!folder) break;
    visited.add(id);
    path.push(folder);
    id = folder.parent_id ?? null;
  }
  return path.reverse();
}

/** A Solana address as its first and last 4 characters. */
export function shortAddress(address: string): string {
  return address.length <= 8 ? address : `${address.slice(0, 4)}…${address.slice(-4)}`;
}

export function wordChipText(words: number, readingMinutes: number | null | undefined): string {
  const base = `${words} ${words === 1 ? "word" : "words"}`;
  return readingMinutes == null ? base : `${base} · ${readingMinutes} min read`;
}
