// Records as the core replies them (snake_case fields).

export interface VaultEntry {
  id: string;
  name: string;
  kind: "local" | "online" | string;
  created_at: number;
  last_opened: number;
}

export interface NoteSummary {
  id: string;
  title: string;
  folder_id: string | null;
  tags: string[];
  updated_at: number;
  pinned?: boolean;
  [field: string]: unknown;
}

export interface NoteFull {
  id: string;
  title: string;
  body: string;
  folder_id: string | null;
  tags: string[];
  rev: number;
  [field: string]: unknown;
}

export interface FolderOut {
  id: string;
  name: string;
  parent_id: string | null;
  [field: string]: unknown;
}

export interface IdentityInfo {
  configured: boolean;
  solana_address: string | null;
}

export interface SyncStatus {
  configured: boolean;
  signed_in: boolean;
  email: string | null;
  pending_outbox: number;
  last_push_at: number | null;
}

/** What `saveNote` sends: one record whose fields name the arguments. */
export interface NoteToSave {
  id: string | null;
  title: string;
  body: string;
  folderId: string | null;
  tags: string[] | null;
}

export interface AttachmentToSave {
  noteId: string;
  filename: string;
  mime: string;
  dataB64: string;
}

/** Records that no screen of the page reads yet pass through as plain JSON. */
export type Reply = unknown;
