// Saving the note editor's values: the autosave delay, flushing a pending save
// when the editor moves on, and one stored note per draft however many saves
// of it overlap.
import type { NoteFull, NoteToSave } from "../records";

export const AUTOSAVE_MS = 800;

export interface SaveSnapshot {
  /** The draft or note these values belong to, stable across a draft's first save. */
  draftToken: string;
  id: string;
  title: string;
  body: string;
  folderId: string | null;
  tags: string[];
}

export interface SaverDeps {
  save(note: NoteToSave): Promise<string>;
  load(id: string): Promise<NoteFull>;
  /** The snapshot as it was scheduled: a draft's id is still "", the stored note carries its id. */
  saved(note: NoteFull, snapshot: SaveSnapshot, silent: boolean): void;
  failed(error: unknown, snapshot: SaveSnapshot, silent: boolean): void;
  started?(): void;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export class Saver {
  private timer: unknown = null;
  private pending: SaveSnapshot | null = null;
  /** The id that a draft's first save returns, so later saves of it update that note. */
  private draftIds = new Map<string, Promise<string | null>>();
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(private readonly deps: SaverDeps) {
    this.setTimer = deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = deps.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  }

  schedule(snapshot: SaveSnapshot): void {
    this.stopTimer();
    this.pending = snapshot;
    this.timer = this.setTimer(() => {
      this.timer = null;
      void this.flush();
    }, AUTOSAVE_MS);
  }

  hasPending(): boolean {
    return this.pending !== null;
  }

  /** Saves the scheduled values at once, under the note they were scheduled for. */
  flush(): Promise<void> {
    this.stopTimer();
    const snapshot = this.pending;
    this.pending = null;
    return snapshot ? this.save(snapshot, true) : Promise.resolve();
  }

  /** A save now; a scheduled save of the same values is dropped. */
  saveNow(snapshot: SaveSnapshot, silent: boolean): Promise<void> {
    this.stopTimer();
    this.pending = null;
    return this.save(snapshot, silent);
  }

  /** The stored id of a draft whose first save has returned or is in flight. */
  knownId(draftToken: string): Promise<string | null> | undefined {
    return this.draftIds.get(draftToken);
  }

  private stopTimer() {
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
  }

  private async save(snapshot: SaveSnapshot, silent: boolean): Promise<void> {
    let id = snapshot.id;
    if (id === "") {
      const first = this.draftIds.get(snapshot.draftToken);
      if (first) id = (await first) ?? "";
    }
    this.deps.started?.();
    const request = this.deps.save({
      id,
      title: snapshot.title,
      body: snapshot.body,
      folderId: snapshot.folderId,
      tags: snapshot.tags,
    });
    if (id === "") {
      this.draftIds.set(
        snapshot.draftToken,
        request.then(
          (newId) => newId,
          () => {
            this.draftIds.delete(snapshot.draftToken);
            return null;
          },
        ),
      );
    }
    try {
      const savedId = await request;
      const note = await this.deps.load(savedId);
      this.deps.saved(note, snapshot, silent);
    } catch (error) {
      this.deps.failed(error, snapshot, silent);
    }
  }
}
