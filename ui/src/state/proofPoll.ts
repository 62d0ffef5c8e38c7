// The proof flow's wait for the on-chain transaction: one poll and one time limit for the whole
// page, so that it outlives the editor that started it and a new start replaces the old one.
import { api } from "../api";
import type { ProofOut } from "../records";
import { WEB_SERVICE_URL } from "../webService";

export const PROOF_POLL_MS = 6000;
export const PROOF_LIMIT_MS = 300_000;

export interface ProofPollDeps {
  /** Brings the web copy in; its failure is ignored. */
  pull(): Promise<unknown>;
  loadProof(noteId: string): Promise<ProofOut | null>;
}

/** Whoever shows the wait: told once, when the transaction is found or the limit is reached. */
export interface ProofWatcher {
  found(proof: ProofOut): void;
  ended(): void;
}

interface Run {
  noteId: string;
  poll: ReturnType<typeof setInterval> | undefined;
  limit: ReturnType<typeof setTimeout> | undefined;
  watcher: ProofWatcher | null;
}

/** A started wait; the starter uses it to stop or leave only its own wait, never a newer one. */
export type ProofPollHandle = object;

export class ProofPoll {
  private run: Run | null = null;

  constructor(private readonly deps: ProofPollDeps) {}

  /** Starts waiting for the note's transaction, replacing any earlier poll and limit. */
  start(noteId: string, watcher: ProofWatcher | null): ProofPollHandle {
    this.stop();
    const run: Run = { noteId, poll: undefined, limit: undefined, watcher };
    run.poll = setInterval(() => void this.check(run), PROOF_POLL_MS);
    run.limit = setTimeout(() => {
      if (this.end(run)) run.watcher?.ended();
    }, PROOF_LIMIT_MS);
    this.run = run;
    return run;
  }

  /** Ends the wait (only the one `handle` started, when given) without telling its watcher. */
  stop(handle?: ProofPollHandle): void {
    if (this.run && (handle === undefined || handle === this.run)) this.end(this.run);
  }

  /** The watcher went away: the wait goes on unseen until it finds the transaction or times out. */
  leave(handle: ProofPollHandle): void {
    if (handle === this.run) this.run.watcher = null;
  }

  /** One check at once (the window came back into focus), when `handle` is still waiting. */
  checkNow(handle: ProofPollHandle): void {
    if (handle === this.run) void this.check(this.run);
  }

  private async check(run: Run): Promise<void> {
    await this.deps.pull().catch(() => undefined);
    if (this.run !== run) return;
    let proof: ProofOut | null;
    try {
      proof = await this.deps.loadProof(run.noteId);
    } catch {
      return; // the next check tries again
    }
    if (!proof?.onchain_tx || !this.end(run)) return;
    run.watcher?.found(proof);
  }

  private end(run: Run): boolean {
    if (this.run !== run) return false;
    clearInterval(run.poll);
    clearTimeout(run.limit);
    this.run = null;
    return true;
  }
}

/** The page's one proof wait. */
export const pageProofPoll = new ProofPoll({
  pull: () => api.webPullVault(WEB_SERVICE_URL),
  loadProof: (noteId) => api.loadProof(noteId),
});
