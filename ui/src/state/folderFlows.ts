// The folder tree's changes: create, rename, move, reorder and delete a folder, and move a note
// into one. Each failure is kept as the flow's error and told in the core's words behind the
// name of what failed; the tree asks the user and draws, the flows talk to the core.
import type { Api } from "../api";
import { errorText } from "../host/request";
import { createValueStore, type ValueStore } from "./valueStore";

export type FolderChange = "create" | "rename" | "move" | "move-note" | "reorder" | "delete";

const FAILED: Record<FolderChange, string> = {
  create: "Create folder failed: ",
  rename: "Rename failed: ",
  move: "Move failed: ",
  "move-note": "Move note failed: ",
  reorder: "Reorder failed: ",
  delete: "Delete failed: ",
};

export interface FolderFailure {
  change: FolderChange;
  /** The text shown: what failed and the core's error. */
  text: string;
}

export type FolderApi = Pick<Api, "createFolder" | "renameFolder" | "moveFolder" | "moveNoteToFolder" | "setFolderSortOrder" | "deleteFolder">;

export interface FolderFlows {
  /** The last change's failure; none once a change succeeds. */
  failure: ValueStore<FolderFailure | null>;
  /** Whether the folder was made: on failure the typed name stays for another try. */
  create(name: string, parent: string | null): Promise<boolean>;
  rename(id: string, name: string): Promise<boolean>;
  move(id: string, parent: string | null): Promise<boolean>;
  moveNote(noteId: string, folderId: string | null): Promise<boolean>;
  reorder(id: string, sortOrder: number): Promise<boolean>;
  remove(id: string): Promise<boolean>;
}

/**
 * `changed` reloads what the tree shows: after every success, and after a failed rename or
 * delete too, which may have been done in part. `tell` shows a failure as the tree shows it.
 */
export function createFolderFlows(api: FolderApi, changed: () => void, tell: (failure: FolderFailure) => void): FolderFlows {
  const failure = createValueStore<FolderFailure | null>(null);

  async function run(change: FolderChange, work: () => Promise<unknown>): Promise<boolean> {
    try {
      await work();
    } catch (error) {
      const failed = { change, text: FAILED[change] + errorText(error) };
      failure.set(failed);
      if (change === "rename" || change === "delete") changed();
      tell(failed);
      return false;
    }
    failure.set(null);
    changed();
    return true;
  }

  return {
    failure,
    create: (name, parent) => run("create", () => api.createFolder(name, parent)),
    rename: (id, name) => run("rename", () => api.renameFolder(id, name)),
    move: (id, parent) => run("move", () => api.moveFolder(id, parent)),
    moveNote: (noteId, folderId) => run("move-note", () => api.moveNoteToFolder(noteId, folderId)),
    reorder: (id, sortOrder) => run("reorder", () => api.setFolderSortOrder(id, sortOrder)),
    remove: (id) => run("delete", () => api.deleteFolder(id)),
  };
}
