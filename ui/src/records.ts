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
  pinned: boolean;
}

export interface TrashedNote extends NoteSummary {
  deleted_at: number;
}

export interface NoteFull {
  id: string;
  title: string;
  body: string;
  folder_id: string | null;
  tags: string[];
  rev: number;
}

export interface FolderOut {
  id: string;
  name: string;
  parent_id: string | null;
  updated_at: number;
  sort_order: number;
}

export interface TagOut {
  tag: string;
  count: number;
}

export interface HistoryEntry {
  id: string;
  rev: number;
  created_at: number;
  device_id: string;
}

/** A note that names another: a backlink, or a title resolved to its notes. */
export interface BacklinkHit {
  note_id: string;
  title: string;
}

export interface SearchHit {
  note_id: string;
  title: string;
  snippet: string;
}

export interface AttachmentSummary {
  id: string;
  filename: string;
  mime: string;
  size: number;
  created_at: number;
}

export interface AttachmentData {
  id: string;
  filename: string;
  mime: string;
  size: number;
  data_b64: string;
}

/** A signed statement that a note had this title and body; hex and Base58 texts of the stored bytes. */
export interface ProofOut {
  note_hash_hex: string;
  pubkey_b58: string;
  signature_hex: string;
  signed_at: number;
  onchain_tx: string | null;
}

/** The account sync's backend settings ("sync_load_config"). */
export interface SyncConfig {
  url: string;
  anon_key: string;
}

/** "sync_status": the account sync's settings, sign-in and the open vault's update rows. */
export interface SyncStatus {
  configured: boolean;
  signed_in: boolean;
  email: string | null;
  pending_outbox: number;
  /** Seconds since the epoch; never recorded today. */
  last_push_at: number | null;
}

export interface IdentityInfo {
  configured: boolean;
  solana_address: string | null;
}

/** What `saveNote` sends: one record whose fields name the arguments. */
export interface NoteToSave {
  id: string | null;
  title: string;
  body: string;
  folderId: string | null;
  tags: string[] | null;
  /** The stored revision the body was edited from; a newer stored one is merged, not overwritten. */
  baseRev?: number | null;
}

export interface AttachmentToSave {
  noteId: string;
  filename: string;
  mime: string;
  dataB64: string;
}

/** Reply of "export_vault_to_dir". */
export interface ExportSummary {
  written_notes: number;
  written_folders: number;
  target_dir: string;
}

/** Reply of "import_vault_from_dir". */
export interface ImportSummary {
  imported_notes: number;
  created_notes: number;
  unchanged_skipped: number;
  vault_newer_skipped: number;
  conflicts: number;
  conflict_files: string[];
  /** Files that became new notes but could not be given the note's id: imported again, they make new notes again. */
  files_without_id: string[];
  /** Markdown files that could not be read or are not UTF-8 text: skipped. */
  unreadable_files: string[];
  target_dir: string;
}

export interface WebPullSummary {
  imported_notes: number;
  imported_folders: number;
  skipped: number;
  skipped_unchanged: number;
  decrypt_errors: number;
  auto_merged: number;
  conflicts: number;
  conflict_titles: string[];
  wallet_address: string;
  base_url: string;
}

export interface WebPushSummary {
  pushed_notes: number;
  pushed_folders: number;
  skipped_unchanged: number;
  auto_merged: number;
  conflicts: number;
  conflict_titles: string[];
  /** Folder and note rows of the vault that could not be read and were not sent. */
  unreadable_rows: number;
  wallet_address: string;
  base_url: string;
}

/** The background web-sync timer and the folder watch, as "auto_sync_status" reports them. */
export interface AutoSyncStatus {
  cloud_running: boolean;
  cloud_interval_sec: number;
  /** Milliseconds since the epoch, when the timer last ran. */
  last_cloud_sync_at: number | null;
  watch_running: boolean;
  watch_path: string | null;
  last_watch_event_at: number | null;
}

export interface GraphNode {
  id: string;
  title: string;
  folder_id: string | null;
  tags: string[];
  word_count: number;
}

export interface GraphEdge {
  source: string;
  target: string;
  kind: string;
  label: string | null;
}

export interface GraphData {
  nodes: GraphNode[];
  edges: GraphEdge[];
}
