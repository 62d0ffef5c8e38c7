// Saving the note editor's values: the autosave delay, flushing a pending save
// when the editor moves on, one stored note per draft however many saves of it
// overlap, and the revision each save builds on, so that the core merges in a
// change made outside the editor instead of writing over it.
import type { NoteFull, NoteToSave } from "../records";
import { markFailing, markIdle, markStored, markWorking } from "./pendingSaves";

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

/** The stored revision the editor's text of a note was built on. */
export interface SaveBase {
  rev: number;
  body: string;
  tags: string[];
}

/**
 * A base with the number of times the editor took over a stored text of the note: values
 * taken before the last takeover do not build on a base set after it.
 */
interface KeptBase extends SaveBase {
  takeovers: number;
}

/** A note whose last save failed: what it tried to store, until a later save stores the note. */
interface FailedSave {
  snapshot: SaveSnapshot;
  error: string;
}

export interface SaverDeps {
  save(note: NoteToSave): Promise<string>;
  load(id: string): Promise<NoteFull>;
  /** The snapshot as it was scheduled: a draft's id is still "", the stored note carries its id. */
  saved(note: NoteFull, snapshot: SaveSnapshot, silent: boolean): void;
  failed(error: unknown, snapshot: SaveSnapshot, silent: boolean): void;
  /** The core stored the values, but reading the stored note back failed. */
  reloadFailed?(error: unknown, snapshot: SaveSnapshot): void;
  started?(): void;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export class Saver {
  private timer: unknown = null;
  private pending: SaveSnapshot | null = null;
  /** The id that a draft's first save returns, so later saves of it update that note. */
  private draftIds = new Map<string, Promise<string | null>>();
  private bases = new Map<string, KeptBase>();
  /** By the note's id, or a draft's token while it has none. */
  private failures = new Map<string, FailedSave>();
  /** Saves go out one after another: each builds on the revision the one before it wrote. */
  private tail: Promise<void> = Promise.resolve();
  private running = 0;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(private readonly deps: SaverDeps) {
    this.setTimer = deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = deps.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  }

  schedule(snapshot: SaveSnapshot): void {
    this.stopTimer();
    this.pending = snapshot;
    markWorking(this);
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
    if (snapshot) return this.save(snapshot, true);
    this.markIdleIfDone();
    return Promise.resolve();
  }

  /** Saves the scheduled values at once and resolves when every save sent has come back. */
  async settle(): Promise<void> {
    await this.flush();
    await this.tail;
  }

  /** Saves are scheduled or under way. */
  busy(): boolean {
    return this.pending !== null || this.running > 0;
  }

  /** Asked from a save's reply: another save is scheduled or waits behind this one. */
  moreToSave(): boolean {
    return this.pending !== null || this.running > 1;
  }

  /** The error of each note whose last save failed, oldest first. */
  failedSaves(): string[] {
    return [...this.failures.values()].map((failure) => failure.error);
  }

  /** Sends the values of every note whose last save failed once more. */
  retryFailed(): Promise<void> {
    const failed = [...this.failures.values()];
    return Promise.all(failed.map((failure) => this.save(failure.snapshot, false))).then(() => undefined);
  }

  /** The user let the unsaved values go. */
  dropFailed(): void {
    this.failures.clear();
    markStored(this);
  }

  /** The editor took over this stored note's values: its later saves build on this revision. */
  loaded(note: Pick<NoteFull, "id" | "rev" | "body" | "tags">): void {
    if (note.id === "") return;
    const takeovers = (this.bases.get(note.id)?.takeovers ?? 0) + 1;
    this.bases.set(note.id, { rev: note.rev, body: note.body, tags: [...note.tags], takeovers });
  }

  baseOf(id: string): SaveBase | undefined {
    return this.bases.get(id);
  }

  /** The editor's tags follow the note's stored ones again; its body still builds on the base's. */
  tagsTaken(id: string, tags: string[]): void {
    const base = this.bases.get(id);
    if (base) this.bases.set(id, { ...base, tags: [...tags] });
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

  private save(snapshot: SaveSnapshot, silent: boolean): Promise<void> {
    markWorking(this);
    this.running++;
    const from = snapshot.id === "" ? undefined : this.bases.get(snapshot.id);
    // With nothing under way the save goes out at once.
    const run = this.running === 1 ? this.send(snapshot, silent, from) : this.tail.then(() => this.send(snapshot, silent, from));
    this.tail = run
      .catch(() => undefined)
      .finally(() => {
        this.running--;
        this.markIdleIfDone();
      });
    return run;
  }

  private markIdleIfDone() {
    if (!this.busy()) markIdle(this);
  }

  /** `from` is the base when the values were taken; a save before it that came back moves it on. */
  private async send(snapshot: SaveSnapshot, silent: boolean, from: KeptBase | undefined): Promise<void> {
    let id = snapshot.id;
    if (id === "") {
      const first = this.draftIds.get(snapshot.draftToken);
      if (first) id = (await first) ?? "";
    }
    this.deps.started?.();
    const latest = id === "" ? undefined : this.bases.get(id);
    const base = from && latest && latest.takeovers !== from.takeovers ? from : latest;
    const request = this.deps.save({
      id,
      title: snapshot.title,
      body: snapshot.body,
      folderId: snapshot.folderId,
      tags: snapshot.tags,
      ...(base ? { baseRev: base.rev } : {}),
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
    let savedId: string;
    try {
      savedId = await request;
    } catch (error) {
      this.failures.set(id || snapshot.draftToken, { snapshot, error: String(error) });
      markFailing(this);
      this.deps.failed(error, snapshot, silent);
      return;
    }
    // Stored: a failure to read it back is no failed save, and trying again would not help.
    this.failures.delete(id || snapshot.draftToken);
    this.failures.delete(savedId);
    if (this.failures.size === 0) markStored(this);
    let note: NoteFull;
    try {
      note = await this.deps.load(savedId);
    } catch (error) {
      this.deps.reloadFailed?.(error, snapshot);
      return;
    }
    // A body other than the one sent holds a change from outside that the core merged in: the
    // editor's text builds on it only once the editor has taken it over. Values taken before the
    // editor took over another stored text do not move the base on either.
    const kept = this.bases.get(note.id);
    const sameTakeover = from === undefined || kept === undefined || kept.takeovers === from.takeovers;
    if (note.body === snapshot.body && sameTakeover) {
      this.bases.set(note.id, { rev: note.rev, body: note.body, tags: [...note.tags], takeovers: kept?.takeovers ?? 0 });
    }
    this.deps.saved(note, snapshot, silent);
  }
}
