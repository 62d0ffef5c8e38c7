// Leaving while a note's last save failed: the question asked before the vault closes, whether
// the page asks it (locking) or the application does (quitting, closing the window).
import { host } from "../host/host";
import { finishPendingSaves, retryFailedSaves } from "./pendingSaves";

export const LEAVE_UNSAVED = "Leave Without Saving";
export const TRY_AGAIN = "Try Again";

export function unsavedQuestion(error: string): string {
  return `Your last changes could not be saved (${error}). Try saving them again, or leave without them?`;
}

/** True when the user chose to leave without the unsaved changes; a question that fails stays. */
export function askToLeaveUnsaved(error: string): Promise<boolean> {
  return host()
    .confirm(unsavedQuestion(error), { accept: LEAVE_UNSAVED, decline: TRY_AGAIN })
    .catch(() => false);
}

declare global {
  interface Window {
    /** Called by the application before it quits or closes its window: "" when all is stored, else the question to ask. */
    __quorvelFinishSaves?: () => Promise<string>;
    /** Called by the application when the user chose to try the failed saves again; answers as the above. */
    __quorvelRetrySaves?: () => Promise<string>;
  }
}

const questionFor = (error: string | null) => (error === null ? "" : unsavedQuestion(error));

/** Lets the application wait for the saves before it ends, and starts them when the page goes away. */
export function offerPendingSavesToShell(target: Window): void {
  target.__quorvelFinishSaves = async () => questionFor(await finishPendingSaves());
  target.__quorvelRetrySaves = async () => questionFor(await retryFailedSaves());
  target.addEventListener("pagehide", () => void finishPendingSaves());
}
