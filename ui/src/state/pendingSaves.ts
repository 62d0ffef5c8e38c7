// Saves that have not reached the core yet, page-wide: what quitting, closing the
// window, locking and leaving the page wait for, so that nothing typed in the
// last moments before is lost, and the notes whose last save failed, which keep
// the vault open until they are stored or the user lets them go.
import { flushTyping } from "../writing/typingBatch";
import { keysSettled } from "./keysSettled";
import { createValueStore } from "./valueStore";

export interface Settling {
  /** Sends what is scheduled at once and resolves when every save sent has come back. */
  settle(): Promise<void>;
  /** The error of each note whose last save failed. */
  failedSaves(): string[];
  retryFailed(): Promise<void>;
  dropFailed(): void;
}

const working = new Set<Settling>();
const failing = new Set<Settling>();

/** A note's last save failed: shown wherever the user is, whether the note is shown or not. */
export const saveFailing = createValueStore(false);

/** The saver has work that is not finished. */
export function markWorking(saver: Settling): void {
  working.add(saver);
}

/** The saver's work is done. */
export function markIdle(saver: Settling): void {
  working.delete(saver);
}

/** The last save of one of the saver's notes failed. */
export function markFailing(saver: Settling): void {
  failing.add(saver);
  saveFailing.set(true);
}

/** Every note of the saver is stored, or its unsaved values were let go. */
export function markStored(saver: Settling): void {
  failing.delete(saver);
  saveFailing.set(failing.size > 0);
}

export function hasPendingSaves(): boolean {
  return working.size > 0;
}

/** A note's last save failed and its values were not let go. */
export function hasFailedSaves(): boolean {
  return [...failing].some((saver) => saver.failedSaves().length > 0);
}

/**
 * Resolves once every save scheduled or under way has come back: with the error of a note whose
 * last save failed, or null when everything typed is stored.
 */
export async function finishPendingSaves(): Promise<string | null> {
  const settleAll = () => Promise.all([...working].map((saver) => saver.settle().catch(() => undefined)));
  // What is typed is sent at once, as the page may be going away; keys held back from a long note
  // go in first. Keys still on their way land in the note, and go out with the next saves.
  flushTyping();
  const sent = settleAll();
  await keysSettled();
  flushTyping();
  await sent;
  while (working.size > 0) await settleAll();
  for (const saver of failing) {
    const [error] = saver.failedSaves();
    if (error !== undefined) return error;
  }
  return null;
}

/** Sends the notes whose last save failed once more; resolves as `finishPendingSaves`. */
export async function retryFailedSaves(): Promise<string | null> {
  await Promise.all([...failing].map((saver) => saver.retryFailed()));
  return finishPendingSaves();
}

/** Asks whether to leave without the values whose save failed (true) or to try again (false). */
export type AskToLeave = (error: string) => Promise<boolean>;

/**
 * Before the vault closes: true once everything typed is stored, or the user chose to leave
 * without what could not be stored. Trying again and failing again keeps the vault open.
 */
export async function readyToLeave(ask: AskToLeave): Promise<boolean> {
  const failure = await finishPendingSaves();
  if (failure === null) return true;
  if (await ask(failure)) {
    for (const saver of [...failing]) saver.dropFailed();
    return true;
  }
  return (await retryFailedSaves()) === null;
}

/**
 * Runs `go`, which takes the note shown away (another note, the graph, the settings, its tab
 * closed), once nothing typed into it would be lost: at once unless a save failed; else after
 * the failed save is stored or the user let it go, as locking asks.
 */
export function afterLeavingNote(go: () => void, ask: AskToLeave): void {
  if (!hasFailedSaves()) return go();
  void readyToLeave(ask).then((ready) => {
    if (ready) go();
  });
}
