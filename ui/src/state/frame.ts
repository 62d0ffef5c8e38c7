// Small derivations of the window frame: title text, breadcrumb path, sync chip.
import type { FolderOut, IdentityInfo, SyncStatus } from "../records";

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

export type SyncState = "connected" | "linked" | "offline" | "error" | "unknown";

export function syncState(status: SyncStatus | null, identity: IdentityInfo | null): SyncState {
  if (status?.signed_in) return "connected";
  if (identity?.configured) return "linked";
  if (status?.configured) return "offline";
  return "unknown";
}

export function shortAddress(address: string): string {
  return address.length <= 8 ? address : `${address.slice(0, 4)}…${address.slice(-4)}`;
}

function twoDigits(n: number): string {
  return String(n).padStart(2, "0");
}

/** A push time in seconds as local hours and minutes. */
export function pushTime(seconds: number | null | undefined): string | null {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return null;
  const date = new Date(seconds * 1000);
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
}

export function syncChipText(state: SyncState, lastPush: string | null, identity: IdentityInfo | null): string {
  switch (state) {
    case "connected":
      return lastPush ? `Synced ${lastPush}` : "Synced";
    case "linked":
      return identity?.solana_address ? `Linked ${shortAddress(identity.solana_address)}` : "Linked";
    case "offline":
      return "Offline";
    case "error":
      return "Sync error";
    case "unknown":
      return "Not signed in";
  }
}

export function wordChipText(words: number, readingMinutes: number | null | undefined): string {
  const base = `${words} ${words === 1 ? "word" : "words"}`;
  return readingMinutes == null ? base : `${base} · ${readingMinutes} min read`;
}
