// One method per registry command that the core carries. Each resolves with the
// decoded reply or rejects with the core's error text, a plain string.
// Every command name is a literal first argument of `call` below: a check reads
// them from this file and compares them with the core's command table.
import { host } from "./host/host";
import type {
  AttachmentData,
  AutoSyncStatus,
  AttachmentSummary,
  AttachmentToSave,
  BacklinkHit,
  ExportSummary,
  FolderOut,
  GraphData,
  HistoryEntry,
  IdentityInfo,
  ImportSummary,
  NoteFull,
  NoteSummary,
  NoteToSave,
  ProofOut,
  SearchHit,
  SyncConfig,
  SyncStatus,
  TagOut,
  TrashedNote,
  VaultEntry,
  WebPullSummary,
  WebPushSummary,
} from "./records";

/**
 * `stream`: the reply's JSON text unparsed, in UTF-8 pieces, for a worker to read off the page's thread.
 * A function: the value, and meanwhile the first elements of a long list as soon as they are parsed.
 */
function call<T>(
  command: string,
  args?: Record<string, unknown>,
  form: "value" | "stream" | ((first: T) => void) = "value",
): Promise<T> {
  if (form === "stream") return host().invokeStream(command, args) as Promise<T>;
  const first = typeof form === "function" ? (elements: unknown[]) => form(elements as T) : undefined;
  return host().invoke(command, args, first) as Promise<T>;
}

function pickedPath(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

export const api = {
  // Vaults, quick unlock and identity.
  vaultsList: () => call<VaultEntry[]>("vaults_list"),
  /** Where the damaged vault list lies that the core found the vaults again from, or null. */
  vaultsDamagedList: () => call<string | null>("vaults_damaged_list"),
  vaultsCreateLocal: (name: string) => call<VaultEntry>("vaults_create_local", { name }),
  vaultsCreateOnline: (name: string) => call<VaultEntry>("vaults_create_online", { name }),
  vaultsDelete: (id: string) => call<null>("vaults_delete", { id }),
  vaultsRename: (id: string, name: string) => call<null>("vaults_rename", { id, name }),
  vaultsCurrent: () => call<string | null>("vaults_current"),
  openVault: (vaultId: string, passphrase: string) => call<null>("open_vault", { vaultId, passphrase }),
  lockVault: () => call<null>("lock_vault"),
  saveQuickUnlock: (vaultId: string, passphrase: string) =>
    call<null>("save_quick_unlock", { vaultId, passphrase }),
  quickUnlockAvailable: (vaultId: string) => call<boolean>("quick_unlock_available", { vaultId }),
  quickUnlock: (vaultId: string) => call<null>("quick_unlock", { vaultId }),
  clearQuickUnlock: (vaultId: string) => call<null>("clear_quick_unlock", { vaultId }),
  generateRecoveryPhrase: () => call<string>("generate_recovery_phrase"),
  passphraseFromRecovery: (mnemonic: string) => call<string>("passphrase_from_recovery", { mnemonic }),
  identitySetFromPhrase: (mnemonic: string) => call<string>("identity_set_from_phrase", { mnemonic }),
  identityInfo: () => call<IdentityInfo>("identity_info"),
  identityForget: () => call<null>("identity_forget"),
  revealVaultDir: () => call<null>("reveal_vault_dir"),
  showCrashLog: () => call<null>("show_crash_log"),

  // Notes.
  /** `firstNotes` hears the list's first notes while a long one still arrives. */
  listNotes: (folderId?: string | null, firstNotes?: (notes: NoteSummary[]) => void) =>
    call<NoteSummary[]>("list_notes", { folderId: folderId ?? null }, firstNotes),
  listNotesByTag: (tag: string) => call<NoteSummary[]>("list_notes_by_tag", { tag }),
  loadNote: (id: string) => call<NoteFull>("load_note", { id }),
  saveNote: (note: NoteToSave) =>
    call<string>("save_note", {
      id: note.id,
      title: note.title,
      body: note.body,
      folderId: note.folderId,
      tags: note.tags,
      ...(note.baseRev != null ? { baseRev: note.baseRev } : {}),
    }),
  deleteNote: (id: string) => call<null>("delete_note", { id }),
  restoreNote: (id: string) => call<null>("restore_note", { id }),
  purgeNote: (id: string) => call<null>("purge_note", { id }),
  listTrashedNotes: () => call<TrashedNote[]>("list_trashed_notes"),
  setNotePinned: (id: string, pinned: boolean) => call<null>("set_note_pinned", { id, pinned }),
  getOrCreateDailyNote: () => call<NoteFull>("get_or_create_daily_note"),
  loadNoteAtRev: (noteId: string, rev: number) => call<string>("load_note_at_rev", { noteId, rev }),
  listNoteHistory: (noteId: string) => call<HistoryEntry[]>("list_note_history", { noteId }),
  listBacklinks: (title: string) => call<BacklinkHit[]>("list_backlinks", { title }),
  resolveWikilinks: (titles: string[]) => call<BacklinkHit[]>("resolve_wikilinks", { titles }),
  searchNotes: (query: string) => call<SearchHit[]>("search_notes", { query }),
  listTags: () => call<TagOut[]>("list_tags"),
  buildGraph: () => call<GraphData>("build_graph"),
  buildGraphStream: () => call<ReadableStream<Uint8Array>>("build_graph", undefined, "stream"),
  exportNoteMarkdown: async (id: string, title: string): Promise<string | null> => {
    const targetPath = pickedPath(
      await host().saveFileDialog({ defaultName: `${title || "note"}.md`, filterName: "Markdown", filterExtension: "md" }),
    );
    if (targetPath === null) return null;
    await call<null>("export_note_markdown", { id, targetPath });
    return targetPath;
  },

  // The vault as a folder of Markdown files.
  // `started` runs once a folder is chosen, as the command goes out.
  exportVaultToDir: async (started?: () => void): Promise<ExportSummary | null> => {
    const targetDir = pickedPath(await host().openFolderDialog({ title: "Pick a folder to export the vault to" }));
    if (targetDir === null) return null;
    started?.();
    return call<ExportSummary>("export_vault_to_dir", { targetDir });
  },
  importVaultFromDir: async (started?: () => void): Promise<ImportSummary | null> => {
    const targetDir = pickedPath(await host().openFolderDialog({ title: "Pick the folder Claude edited" }));
    if (targetDir === null) return null;
    started?.();
    return call<ImportSummary>("import_vault_from_dir", { targetDir });
  },

  // Folders.
  listFolders: () => call<FolderOut[]>("list_folders"),
  createFolder: (name: string, parentId?: string | null) =>
    call<string>("create_folder", { name, parentId: parentId ?? null }),
  renameFolder: (id: string, name: string) => call<null>("rename_folder", { id, name }),
  moveFolder: (id: string, parentId: string | null) => call<null>("move_folder", { id, parentId }),
  deleteFolder: (id: string) => call<null>("delete_folder", { id }),
  setFolderSortOrder: (id: string, sortOrder: number) => call<null>("set_folder_sort_order", { id, sortOrder }),
  moveNoteToFolder: (noteId: string, folderId: string | null) =>
    call<null>("move_note_to_folder", { noteId, folderId }),

  // Attachments.
  saveAttachment: (attachment: AttachmentToSave) =>
    call<AttachmentSummary>("save_attachment", {
      noteId: attachment.noteId,
      filename: attachment.filename,
      mime: attachment.mime,
      dataB64: attachment.dataB64,
    }),
  loadAttachment: (id: string) => call<AttachmentData>("load_attachment", { id }),
  listAttachments: (noteId: string) => call<AttachmentSummary[]>("list_attachments", { noteId }),
  deleteAttachment: (id: string) => call<null>("delete_attachment", { id }),
  /** A PNG image as Base64 text, or null when the capture was cancelled. */
  captureScreenshot: () => call<string | null>("capture_screenshot"),

  // Proofs.
  proveNote: (noteId: string) => call<ProofOut>("prove_note", { noteId }),
  /** Null when the note has no proof. */
  loadProof: (noteId: string) => call<ProofOut | null>("load_proof", { noteId }),
  /** Whether the proof still matches the note's title and body; false without a proof. */
  verifyProof: (noteId: string) => call<boolean>("verify_proof", { noteId }),
  /** Opens the note's page on the web service (the core's built-in address) in the browser. */
  openProveOnWeb: (noteTitle: string | null) =>
    call<null>("open_prove_on_web", { baseUrl: null, noteTitle }),

  // The web vault.
  webPullVault: (baseUrl: string) => call<WebPullSummary>("web_pull_vault", { baseUrl }),
  webPushVault: (baseUrl: string) => call<WebPushSummary>("web_push_vault", { baseUrl }),

  // Background sync: the web-sync timer (its address is the core's own) and the folder watch.
  autoSyncStart: (intervalSec: number) => call<null>("auto_sync_start", { intervalSec }),
  autoSyncStop: () => call<null>("auto_sync_stop"),
  autoSyncStatus: () => call<AutoSyncStatus>("auto_sync_status"),
  /** Asks for a folder and watches it; the chosen path, or null when the picker was cancelled. */
  watchFolderStart: async (): Promise<string | null> => {
    const path = pickedPath(await host().openFolderDialog({ title: "Pick the folder to watch (Claude/agent edits)" }));
    if (path === null) return null;
    await call<null>("watch_folder_start", { path });
    return path;
  },
  watchFolderStop: () => call<null>("watch_folder_stop"),

  // Account sync of the sealed update log. The password goes to the core and nowhere else.
  syncSaveConfig: (url: string, anonKey: string) => call<null>("sync_save_config", { url, anonKey }),
  syncLoadConfig: () => call<SyncConfig | null>("sync_load_config"),
  syncStatus: () => call<SyncStatus>("sync_status"),
  syncSignIn: (email: string, password: string) => call<string>("sync_sign_in", { email, password }),
  syncSignUp: (email: string, password: string) => call<string>("sync_sign_up", { email, password }),
  syncSignOut: () => call<null>("sync_sign_out"),
  /** The number of update rows sent. */
  syncPushNow: () => call<number>("sync_push_now"),
  /** The number of rows the backend holds for the account created after `sinceTs` (ms). */
  syncPullNow: (sinceTs: number) => call<number>("sync_pull_now", { sinceTs }),
};

export type Api = typeof api;
