// One method per registry command. Each resolves with the decoded reply or
// rejects with the core's error text, a plain string.
import { host } from "./host/host";
import type {
  AttachmentToSave,
  FolderOut,
  IdentityInfo,
  NoteFull,
  NoteSummary,
  NoteToSave,
  Reply,
  SyncStatus,
  VaultEntry,
} from "./records";

function call<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  return host().invoke(command, args) as Promise<T>;
}

function pickedPath(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

export const api = {
  vaultsList: () => call<VaultEntry[]>("vaults_list"),
  vaultsCreateLocal: (name: string) => call<VaultEntry>("vaults_create_local", { name }),
  vaultsCreateOnline: (name: string) => call<VaultEntry>("vaults_create_online", { name }),
  vaultsDelete: (id: string) => call<null>("vaults_delete", { id }),
  vaultsRename: (id: string, name: string) => call<null>("vaults_rename", { id, name }),
  vaultsCurrent: () => call<string | null>("vaults_current"),
  openVault: (vaultId: string, passphrase: string) => call<null>("open_vault", { vaultId, passphrase }),
  lockVault: () => call<null>("lock_vault"),
  listNotes: (folderId?: string | null) => call<NoteSummary[]>("list_notes", { folderId: folderId ?? null }),
  listNotesByTag: (tag: string) => call<NoteSummary[]>("list_notes_by_tag", { tag }),
  loadNote: (id: string) => call<NoteFull>("load_note", { id }),
  saveNote: (note: NoteToSave) =>
    call<string>("save_note", {
      id: note.id,
      title: note.title,
      body: note.body,
      folderId: note.folderId,
      tags: note.tags,
    }),
  deleteNote: (id: string) => call<null>("delete_note", { id }),
  restoreNote: (id: string) => call<null>("restore_note", { id }),
  purgeNote: (id: string) => call<null>("purge_note", { id }),
  listTrashedNotes: () => call<Reply[]>("list_trashed_notes"),
  setNotePinned: (id: string, pinned: boolean) => call<null>("set_note_pinned", { id, pinned }),
  getOrCreateDailyNote: () => call<NoteFull>("get_or_create_daily_note"),
  captureScreenshot: () => call<string | null>("capture_screenshot"),
  loadNoteAtRev: (noteId: string, rev: number) => call<string>("load_note_at_rev", { noteId, rev }),
  setFolderSortOrder: (id: string, sortOrder: number) => call<null>("set_folder_sort_order", { id, sortOrder }),
  listFolders: () => call<FolderOut[]>("list_folders"),
  createFolder: (name: string, parentId?: string | null) =>
    call<string>("create_folder", { name, parentId: parentId ?? null }),
  renameFolder: (id: string, name: string) => call<null>("rename_folder", { id, name }),
  moveFolder: (id: string, parentId: string | null) => call<null>("move_folder", { id, parentId }),
  deleteFolder: (id: string) => call<null>("delete_folder", { id }),
  moveNoteToFolder: (noteId: string, folderId: string | null) =>
    call<null>("move_note_to_folder", { noteId, folderId }),
  listNoteHistory: (noteId: string) => call<Reply[]>("list_note_history", { noteId }),
  listBacklinks: (title: string) => call<Reply[]>("list_backlinks", { title }),
  resolveWikilinks: (titles: string[]) => call<Reply[]>("resolve_wikilinks", { titles }),
  searchNotes: (query: string) => call<Reply[]>("search_notes", { query }),
  listTags: () => call<Reply[]>("list_tags"),
  saveQuickUnlock: (vaultId: string, passphrase: string) =>
    call<null>("save_quick_unlock", { vaultId, passphrase }),
  quickUnlockAvailable: (vaultId: string) => call<boolean>("quick_unlock_available", { vaultId }),
  quickUnlock: (vaultId: string) => call<null>("quick_unlock", { vaultId }),
  clearQuickUnlock: (vaultId: string) => call<null>("clear_quick_unlock", { vaultId }),
  generateRecoveryPhrase: () => call<string>("generate_recovery_phrase"),
  passphraseFromRecovery: (mnemonic: string) => call<string>("passphrase_from_recovery", { mnemonic }),
  saveAttachment: (attachment: AttachmentToSave) =>
    call<Reply>("save_attachment", {
      noteId: attachment.noteId,
      filename: attachment.filename,
      mime: attachment.mime,
      dataB64: attachment.dataB64,
    }),
  loadAttachment: (id: string) => call<Reply>("load_attachment", { id }),
  listAttachments: (noteId: string) => call<Reply[]>("list_attachments", { noteId }),
  deleteAttachment: (id: string) => call<null>("delete_attachment", { id }),
  buildGraph: () => call<Reply>("build_graph"),
  syncSaveConfig: (url: string, anonKey: string) => call<null>("sync_save_config", { url, anonKey }),
  syncLoadConfig: () => call<Reply>("sync_load_config"),
  syncStatus: () => call<SyncStatus>("sync_status"),
  syncSignIn: (email: string, password: string) => call<string>("sync_sign_in", { email, password }),
  syncSignUp: (email: string, password: string) => call<string>("sync_sign_up", { email, password }),
  syncSignOut: () => call<null>("sync_sign_out"),
  syncPushNow: () => call<number>("sync_push_now"),
  syncPullNow: (sinceTs: number) => call<number>("sync_pull_now", { sinceTs }),
  webPullVault: (baseUrl: string) => call<Reply>("web_pull_vault", { baseUrl }),
  webPushVault: (baseUrl: string) => call<Reply>("web_push_vault", { baseUrl }),
  autoSyncStart: (intervalSec: number) => call<null>("auto_sync_start", { intervalSec }),
  autoSyncStop: () => call<null>("auto_sync_stop"),
  autoSyncStatus: () => call<Reply>("auto_sync_status"),
  watchFolderStart: async (): Promise<string | null> => {
    const path = pickedPath(
      await host().openFolderDialog({ title: "Pick the folder to watch (Claude/agent edits)" }),
    );
    if (path === null) return null;
    await call<null>("watch_folder_start", { path });
    return path;
  },
  watchFolderStop: () => call<null>("watch_folder_stop"),
  identitySetFromPhrase: (mnemonic: string) => call<string>("identity_set_from_phrase", { mnemonic }),
  identityInfo: () => call<IdentityInfo>("identity_info"),
  identityForget: () => call<null>("identity_forget"),
  proveNote: (noteId: string) => call<Reply>("prove_note", { noteId }),
  loadProof: (noteId: string) => call<Reply>("load_proof", { noteId }),
  verifyProof: (noteId: string) => call<boolean>("verify_proof", { noteId }),
  revealVaultDir: () => call<null>("reveal_vault_dir"),
  // The core falls back to its own web-service address when none is given.
  openProveOnWeb: (noteTitle: string | null) => call<null>("open_prove_on_web", { baseUrl: null, noteTitle }),
  showCrashLog: () => call<null>("show_crash_log"),
  exportVaultToDir: async (): Promise<Reply | null> => {
    const targetDir = pickedPath(await host().openFolderDialog({ title: "Pick a folder to export the vault to" }));
    if (targetDir === null) return null;
    return call<Reply>("export_vault_to_dir", { targetDir });
  },
  importVaultFromDir: async (): Promise<Reply | null> => {
    const targetDir = pickedPath(await host().openFolderDialog({ title: "Pick the folder Claude edited" }));
    if (targetDir === null) return null;
    return call<Reply>("import_vault_from_dir", { targetDir });
  },
  exportNoteMarkdown: async (id: string, title: string): Promise<string | null> => {
    const targetPath = pickedPath(
      await host().saveFileDialog({ defaultName: `${title || "note"}.md`, filterName: "Markdown", filterExtension: "md" }),
    );
    if (targetPath === null) return null;
    await call<null>("export_note_markdown", { id, targetPath });
    return targetPath;
  },
};

export type Api = typeof api;
