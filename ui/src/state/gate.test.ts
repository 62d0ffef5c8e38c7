import { describe, expect, it } from "vitest";
import type { VaultEntry } from "../records";
import { createGate, type GateApi } from "./gate";
import type { PageStart } from "./startUnlock";
import { createValueStore } from "./valueStore";

const vault = (id: string, name = id) => ({ id, name, kind: "local", last_opened: 0 }) as unknown as VaultEntry;

/** A core that records what it is sent; `open_vault` fails while `openFails` is set. */
function fakeCore(list: VaultEntry[]) {
  const sent: string[] = [];
  let created = 0;
  const core = { openFails: false, sent };
  const api: GateApi = {
    vaultsList: async () => (sent.push("vaults_list"), list),
    vaultsDamagedList: async () => null,
    vaultsCreateLocal: async (name: string) => (sent.push(`create ${name}`), vault(`new${++created}`, name)),
    vaultsCreateOnline: async (name: string) => (sent.push(`create online ${name}`), vault(`new${++created}`, name)),
    vaultsRename: async (id: string, name: string) => (sent.push(`rename ${id} ${name}`), null),
    vaultsDelete: async (id: string) => (sent.push(`delete ${id}`), null),
    openVault: async (id: string) => {
      sent.push(`open ${id}`);
      if (core.openFails) throw "wrong passphrase";
      return null;
    },
    saveQuickUnlock: async (id: string) => (sent.push(`remember ${id}`), null),
    identitySetFromPhrase: async () => (sent.push("identity"), "address"),
  };
  return { core, api };
}

function startWith(list: VaultEntry[]): PageStart {
  return {
    phase: createValueStore("done"),
    vaults: Promise.resolve(list),
    takeFirstList: () => null,
    takeArrivedList: () => list,
    arrival: async () => undefined,
  } as PageStart;
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the unlock gate", () => {
  it("carries on with the vault of a create that failed, renamed to the name typed since", async () => {
    const { core, api } = fakeCore([]);
    let unlocked = 0;
    const gate = createGate(api, startWith([]), () => ++unlocked);
    expect(gate.state.get().mode).toBe("local");
    core.openFails = true;
    gate.edit({ name: " Work ", passphrase: "long enough" });
    gate.createLocal();
    await settled();
    expect(gate.state.get().error).toBe("wrong passphrase");
    core.openFails = false;
    gate.edit({ name: "Office" });
    gate.createLocal();
    await settled();
    expect(core.sent.filter((s) => s !== "vaults_list")).toEqual([
      "create Work",
      "open new1",
      "rename new1 Office",
      "open new1",
    ]);
    expect(unlocked).toBe(1);
  });

  it("sends one request for a second press while the first is running", async () => {
    const { core, api } = fakeCore([vault("a")]);
    const gate = createGate(api, startWith([vault("a")]), () => undefined);
    gate.edit({ passphrase: "secret", remember: true });
    gate.unlock();
    gate.unlock();
    expect(gate.state.get().busy).toBe(true);
    await settled();
    expect(core.sent).toEqual(["open a", "remember a"]);
    expect(gate.state.get().busy).toBe(false);
  });

  it("makes a new vault after the one kept for a retry was deleted", async () => {
    const { core, api } = fakeCore([vault("a")]);
    const gate = createGate(api, startWith([vault("a")]), () => undefined);
    gate.switchMode("local");
    core.openFails = true;
    gate.edit({ name: "Work", passphrase: "long enough" });
    gate.createLocal();
    await settled();
    gate.askDelete(vault("new1", "Work"));
    gate.edit({ confirmation: "DELETE" });
    gate.confirmDelete();
    await settled();
    expect(gate.state.get().deleteTarget).toBeNull();
    gate.createLocal();
    await settled();
    expect(core.sent.filter((s) => s.startsWith("create"))).toEqual(["create Work", "create Work"]);
  });
});

describe("remembering the passphrase", () => {
  it("tells a failure to remember it and opens the vault all the same", async () => {
    const { api } = fakeCore([vault("a")]);
    const told: string[] = [];
    let unlocked = 0;
    const failing: GateApi = { ...api, saveQuickUnlock: async () => Promise.reject("keychain: no secret service") };
    const gate = createGate(failing, startWith([vault("a")]), () => ++unlocked, (text) => told.push(text));
    gate.edit({ passphrase: "secret", remember: true });
    gate.unlock();
    await settled();
    expect(told).toEqual(["The passphrase could not be remembered on this device: keychain: no secret service"]);
    expect(unlocked).toBe(1);
    expect(gate.state.get().error).toBe("");
  });
});
