// Small derivations of the window frame: title text, breadcrumb path, status chips.
import type { FolderOut, IdentityInfo } from "../records";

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

export function shortAddress(address: string): string {
  return address.length <= 8 ? address : `${address.slice(0, 4)}…${address.slice(-4)}`;
}

/** The status bar's identity chip: the linked address, or nothing while no identity is set. */
export function identityChipText(identity: IdentityInfo | null): string | null {
  if (!identity?.configured) return null;
  return identity.solana_address ? `Linked ${shortAddress(identity.solana_address)}` : "Linked";
}

export function wordChipText(words: number, readingMinutes: number | null | undefined): string {
  const base = `${words} ${words === 1 ? "word" : "words"}`;
  return readingMinutes == null ? base : `${base} · ${readingMinutes} min read`;
}
