// Saves that have not reached the core yet, page-wide: what quitting, closing the
// window, locking and leaving the page wait for, so that nothing typed in the
// last moments before is lost.

export interface Settling {
  /** Sends what is scheduled at once and resolves when every save sent has come back. */
  settle(): Promise<void>;
}

const working = new Set<Settling>();

/** The saver has work that is not finished. */
export function markWorking(saver: Settling): void {
  working.add(saver);
}

/** The saver's work is done. */
export function markIdle(saver: Settling): void {
  working.delete(saver);
}

export function hasPendingSaves(): boolean {
  return working.size > 0;
}

/** Resolves once every save scheduled or under way has come back, whether it succeeded or not. */
export async function finishPendingSaves(): Promise<void> {
  while (working.size > 0) {
    await Promise.all([...working].map((saver) => saver.settle().catch(() => undefined)));
  }
}

declare global {
  interface Window {
    /** Called by the application before it quits or closes its window. */
    __quorvelFinishSaves?: () => Promise<void>;
  }
}

/** Lets the application wait for the saves before it ends, and starts them when the page goes away. */
export function offerPendingSavesToShell(target: Window): void {
  target.__quorvelFinishSaves = finishPendingSaves;
  target.addEventListener("pagehide", () => void finishPendingSaves());
}
