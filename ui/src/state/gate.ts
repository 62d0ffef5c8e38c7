// The unlock gate's flow: the vault list, unlocking a vault, creating a local one or one from a
// phrase (a create that failed part way carries on with its vault on the next try) and deleting
// one. The gate's screen reads the store and calls the actions.
import type { Api } from "../api";
import { errorText } from "../host/request";
import type { VaultEntry } from "../records";
import { checkCreateLocal, checkCreateOnline, checkUnlock, DELETE_WORD, gateErrorText } from "./gateChecks";
import type { PageStart } from "./startUnlock";
import { toast } from "./toasts";
import { createValueStore, type ValueStore } from "./valueStore";

export type GateMode = "none" | "local" | "online";

export interface GateState {
  vaults: VaultEntry[];
  /** False until the first list arrived or failed: no mode is shown, so the form does not flash. */
  listed: boolean;
  selected: string | null;
  mode: GateMode;
  name: string;
  passphrase: string;
  phrase: string;
  remember: boolean;
  busy: boolean;
  error: string;
  deleteTarget: VaultEntry | null;
  confirmation: string;
  /** Where the damaged vault list was kept when the core found the vaults again from their folders. */
  damagedList: string | null;
}

/** The fields the user types or picks. */
export type GateFields = Partial<Pick<GateState, "selected" | "name" | "passphrase" | "phrase" | "remember" | "confirmation">>;

export type GateApi = Pick<
  Api,
  | "vaultsList"
  | "vaultsDamagedList"
  | "vaultsCreateLocal"
  | "vaultsCreateOnline"
  | "vaultsRename"
  | "vaultsDelete"
  | "openVault"
  | "saveQuickUnlock"
  | "identitySetFromPhrase"
>;

export interface Gate {
  state: ValueStore<GateState>;
  /** Fetches the list, unless the page's start brought it before the gate appeared. */
  begin(): void;
  edit(fields: GateFields): void;
  /** Opens a mode with its fields emptied. */
  switchMode(next: GateMode): void;
  /** Goes back to another mode, keeping what was typed. */
  backTo(mode: GateMode): void;
  unlock(): void;
  createLocal(): void;
  createOnline(): void;
  askDelete(vault: VaultEntry): void;
  cancelDelete(): void;
  confirmDelete(): void;
}

/** A vault registered by a create attempt that failed at a later step; a retry carries on with it. */
interface PendingVault {
  mode: Exclude<GateMode, "none">;
  id: string;
  name: string;
}

export const damagedListText = (path: string) =>
  `The vault list was damaged. The vaults found in their folders are listed again; the damaged list was kept at ${path}.`;

export const rememberFailureText = (error: string) => `The passphrase could not be remembered on this device: ${error}`;

/** `tell` shows a failure that comes when the gate is going away: the vault opened all the same. */
export function createGate(
  api: GateApi,
  start: PageStart,
  onUnlocked: (vaultId: string) => void,
  tell: (text: string) => void = toast.error,
): Gate {
  // The start's list when it came before the gate: the form is in the first frame.
  const arrived = start.takeArrivedList();
  const state = createValueStore<GateState>({
    vaults: arrived ?? [],
    listed: arrived !== null,
    selected: arrived?.at(-1)?.id ?? null,
    mode: arrived?.length === 0 ? "local" : "none",
    name: "",
    passphrase: "",
    phrase: "",
    remember: false,
    busy: false,
    error: "",
    deleteTarget: null,
    confirmation: "",
    damagedList: null,
  });
  const update = (change: Partial<GateState>) => state.set({ ...state.get(), ...change });
  // Set at once, before any render: a second Enter or click must see the first request running.
  let running = false;
  let pending: PendingVault | null = null;

  async function loadList(first: boolean) {
    try {
      const list = await ((first ? start.takeFirstList() : null) ?? api.vaultsList());
      if (list.length === 0) update({ vaults: list, mode: "local" });
      else if (first) update({ vaults: list, selected: list[list.length - 1]!.id });
      else update({ vaults: list });
    } catch (e) {
      update({ vaults: [], error: errorText(e) });
    } finally {
      update({ listed: true });
    }
  }

  // Asked once the list has come: reading the list is what finds the vaults again. The notice is
  // news, not a failure: when it cannot be asked, the list stands as it is.
  async function loadDamagedList() {
    const kept = await api.vaultsDamagedList().catch(() => null);
    if (kept) update({ damagedList: kept });
  }

  async function run(work: () => Promise<void>) {
    if (running) return;
    running = true;
    update({ busy: true, error: "" });
    try {
      await work();
    } catch (e) {
      const text = gateErrorText(errorText(e));
      // A vault kept for a retry that has since left the registry cannot be reused.
      if (text === "vaults: not found") pending = null;
      update({ error: text });
    } finally {
      running = false;
      update({ busy: false });
    }
  }

  async function rememberIfAsked(remember: boolean, vaultId: string, passphrase: string) {
    if (!remember) return;
    // The vault is open either way; only the next start asks for the passphrase again.
    await api.saveQuickUnlock(vaultId, passphrase).catch((error: unknown) => tell(rememberFailureText(errorText(error))));
  }

  /** The vault of an earlier failed attempt in this mode, renamed when the name changed, or a new one. */
  async function vaultFor(mode: PendingVault["mode"], trimmed: string): Promise<string> {
    const earlier = pending;
    if (earlier && earlier.mode === mode) {
      if (earlier.name !== trimmed) {
        await api.vaultsRename(earlier.id, trimmed);
        earlier.name = trimmed;
      }
      return earlier.id;
    }
    const entry = mode === "local" ? await api.vaultsCreateLocal(trimmed) : await api.vaultsCreateOnline(trimmed);
    pending = { mode, id: entry.id, name: entry.name };
    void loadList(false);
    return entry.id;
  }

  function cancelDelete() {
    update({ deleteTarget: null, confirmation: "" });
  }

  return {
    state,
    begin() {
      void (arrived === null ? loadList(true) : Promise.resolve()).then(loadDamagedList);
    },
    edit(fields) {
      update(fields);
    },
    switchMode(next) {
      const emptied = next === "none" ? {} : { name: "", passphrase: "", ...(next === "online" ? { phrase: "" } : {}) };
      update({ mode: next, error: "", ...emptied });
    },
    backTo(mode) {
      update({ mode, error: "" });
    },
    unlock() {
      if (running) return;
      const { selected, passphrase, remember } = state.get();
      const problem = checkUnlock(selected, passphrase);
      if (problem) return update({ error: problem });
      const vaultId = selected!;
      void run(async () => {
        await api.openVault(vaultId, passphrase);
        await rememberIfAsked(remember, vaultId, passphrase);
        onUnlocked(vaultId);
      });
    },
    createLocal() {
      if (running) return;
      const { name, passphrase, remember } = state.get();
      const problem = checkCreateLocal(name, passphrase);
      if (problem) return update({ error: problem });
      void run(async () => {
        const vaultId = await vaultFor("local", name.trim());
        await api.openVault(vaultId, passphrase);
        await rememberIfAsked(remember, vaultId, passphrase);
        pending = null;
        onUnlocked(vaultId);
      });
    },
    createOnline() {
      if (running) return;
      const { name, phrase, passphrase, remember } = state.get();
      const problem = checkCreateOnline(name, phrase, passphrase);
      if (problem) return update({ error: problem });
      void run(async () => {
        const vaultId = await vaultFor("online", name.trim());
        await api.openVault(vaultId, passphrase);
        await api.identitySetFromPhrase(phrase.trim());
        await rememberIfAsked(remember, vaultId, passphrase);
        pending = null;
        onUnlocked(vaultId);
      });
    },
    askDelete(vault) {
      update({ confirmation: "", deleteTarget: vault });
    },
    cancelDelete,
    confirmDelete() {
      const { deleteTarget: target, confirmation } = state.get();
      if (!target || confirmation !== DELETE_WORD || running) return;
      running = true;
      void (async () => {
        try {
          await api.vaultsDelete(target.id);
          cancelDelete();
          if (state.get().selected === target.id) update({ selected: null });
          if (pending?.id === target.id) pending = null;
          await loadList(false);
        } catch (e) {
          update({ error: gateErrorText(errorText(e)) });
        } finally {
          running = false;
        }
      })();
    },
  };
}
