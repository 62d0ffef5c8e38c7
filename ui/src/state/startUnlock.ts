import type { Api } from "../api";
import type { VaultEntry } from "../records";
import { createValueStore, type ValueStore } from "./valueStore";

/**
 * Where the page's start stands: still asking whether a passphrase is remembered,
 * opening a vault with one, or done (the gate is the user's).
 */
export type StartPhase = "checking" | "unlocking" | "done";

/** A keychain that does not answer must not keep the gate from the user for long. */
export const START_CHECK_LIMIT_MS = 3000;

type StartApi = Pick<Api, "vaultsList" | "quickUnlockAvailable" | "quickUnlock">;

export interface PageStart {
  phase: ValueStore<StartPhase>;
  /** The registry's vaults as asked for before anything rendered. */
  vaults: Promise<VaultEntry[]>;
  /** That list for the first gate of the page's life; null for every later gate, which asks anew. */
  takeFirstList(): Promise<VaultEntry[]> | null;
  /** The same, taken only when it has already arrived, so the first gate can render with it. */
  takeArrivedList(): VaultEntry[] | null;
  /** Settles once the list has arrived or failed, or after `limit` ms, whichever comes first. */
  arrival(limit: number): Promise<void>;
}

/** Asks the core for the vaults at once, before the first render. */
export function beginPageStart(api: Pick<Api, "vaultsList">, later: typeof setTimeout = setTimeout): PageStart {
  const phase = createValueStore<StartPhase>("checking");
  const vaults = api.vaultsList();
  let arrived: VaultEntry[] | null = null;
  // Both ends are observed here: a failed list never goes unhandled.
  const settled = vaults.then(
    (list) => {
      arrived = list;
      // Without a vault no passphrase can be remembered: the gate is the user's at once.
      if (list.length === 0 && phase.get() === "checking") phase.set("done");
    },
    () => undefined,
  );
  later(() => {
    if (phase.get() === "checking") phase.set("done");
  }, START_CHECK_LIMIT_MS);
  let taken = false;
  const takeFirstList = () => {
    if (taken) return null;
    taken = true;
    return vaults;
  };
  const takeArrivedList = () => {
    if (taken || arrived === null) return null;
    taken = true;
    return arrived;
  };
  const arrival = (limit: number) => Promise.race([settled, new Promise<void>((done) => later(done, limit))]);
  return { phase, vaults, takeFirstList, takeArrivedList, arrival };
}

/**
 * The one automatic unlock of a page start: the first vault in the registry's
 * order that has a remembered passphrase. The user may unlock through the gate
 * meanwhile; opening another vault under them would switch vaults behind their back.
 */
export async function quickUnlockAtStart(
  api: StartApi,
  start: PageStart,
  isUnlocked: () => boolean,
  unlocked: (vaultId: string) => void,
): Promise<void> {
  const { phase } = start;
  let vaults;
  try {
    vaults = await start.vaults;
  } catch {
    phase.set("done");
    return;
  }
  try {
    for (const vault of vaults) {
      if (isUnlocked()) return;
      try {
        if (!(await api.quickUnlockAvailable(vault.id))) continue;
        if (isUnlocked()) return;
        // The gate has not been handed over yet: it shows the unlock under way, not a field.
        if (phase.get() === "checking") phase.set("unlocking");
        await api.quickUnlock(vault.id);
        unlocked(vault.id);
        return;
      } catch {
        // on to the next vault
      }
    }
  } finally {
    phase.set("done");
  }
}
