// The status bar's sync chip: what it reads from the account sync and the identity,
// and the poll that asks for both while the status bar is shown.
import type { IdentityInfo, SyncStatus } from "../records";
import { shortAddress } from "./frame";

export type SyncState = "connected" | "linked" | "offline" | "error" | "unknown";

export interface SyncChip {
  state: SyncState;
  text: string;
  /** The chip's style: success while connected or linked, error on error, plain otherwise. */
  tone: "success" | "error" | null;
}

export const SYNC_CHIP_POLL_MS = 30_000;

/** Also the chip before the first answer. */
export const UNKNOWN_CHIP: SyncChip = { state: "unknown", text: "Not signed in", tone: null };
export const SYNC_ERROR_CHIP: SyncChip = { state: "error", text: "Sync error", tone: "error" };

const two = (n: number) => String(n).padStart(2, "0");

/** `last_push_at` (seconds) as the local hours and minutes, "09:05". */
export function pushTime(seconds: number): string {
  const at = new Date(seconds * 1000);
  return `${two(at.getHours())}:${two(at.getMinutes())}`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * The chip for the two answers of one poll; null stands for a call that failed.
 * An answer that is not the record it should be throws: the poll itself failed.
 */
export function syncChipOf(status: SyncStatus | null, identity: IdentityInfo | null): SyncChip {
  if (status !== null && !(isRecord(status) && typeof status.signed_in === "boolean" && typeof status.configured === "boolean")) {
    throw new Error("unreadable sync status");
  }
  if (identity !== null && !(isRecord(identity) && typeof identity.configured === "boolean")) {
    throw new Error("unreadable identity");
  }
  if (status?.signed_in) {
    const at = typeof status.last_push_at === "number" ? ` ${pushTime(status.last_push_at)}` : "";
    return { state: "connected", text: `Synced${at}`, tone: "success" };
  }
  if (identity?.configured) {
    const address = identity.solana_address ? ` ${shortAddress(identity.solana_address)}` : "";
    return { state: "linked", text: `Linked${address}`, tone: "success" };
  }
  if (status?.configured) return { state: "offline", text: "Offline", tone: null };
  return UNKNOWN_CHIP;
}

export interface SyncChipSources {
  syncStatus(): Promise<SyncStatus>;
  identityInfo(): Promise<IdentityInfo>;
}

/**
 * Asks both sources side by side now and every 30 s, and hands each poll's chip to
 * `show` until the returned stop runs. An answer that comes after the stop, or after
 * a later poll's answer, is dropped.
 */
export function startSyncChipPoll(sources: SyncChipSources, show: (chip: SyncChip) => void, intervalMs = SYNC_CHIP_POLL_MS): () => void {
  let stopped = false;
  let asked = 0;
  let shown = 0;
  const poll = async () => {
    const number = ++asked;
    let chip: SyncChip;
    try {
      const [status, identity] = await Promise.all([
        sources.syncStatus().catch(() => null),
        sources.identityInfo().catch(() => null),
      ]);
      chip = syncChipOf(status, identity);
    } catch {
      chip = SYNC_ERROR_CHIP;
    }
    if (stopped || number < shown) return;
    shown = number;
    show(chip);
  };
  void poll();
  const timer = setInterval(() => void poll(), intervalMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
