import { describe, expect, it } from "vitest";
import type { VaultEntry } from "../records";
import { beginPageStart, quickUnlockAtStart, type StartPhase } from "./startUnlock";

const vault = (id: string) => ({ id, name: id, kind: "local", last_opened: 0 }) as unknown as VaultEntry;

function fakeCore(remembered: string[], failing: string[] = []) {
  const calls: string[] = [];
  const phases: StartPhase[] = [];
  let unlockedId: string | null = null;
  const api = {
    vaultsList: async () => {
      calls.push("vaults_list");
      return [vault("a"), vault("b"), vault("c")];
    },
    quickUnlockAvailable: async (id: string) => remembered.includes(id),
    quickUnlock: async (id: string) => {
      if (failing.includes(id)) throw new Error("wrong passphrase");
      unlockedId = id;
      return null;
    },
  };
  const start = beginPageStart(api, (() => 0) as unknown as typeof setTimeout);
  start.phase.subscribe(() => phases.push(start.phase.get()));
  return { api, start, calls, phases, unlocked: () => unlockedId };
}

describe("the start's quick unlock", () => {
  it.each([
    { remembered: [], failing: [], opened: null, phases: ["done"] },
    { remembered: ["b", "c"], failing: [], opened: "b", phases: ["unlocking", "done"] },
    { remembered: ["b", "c"], failing: ["b"], opened: "c", phases: ["unlocking", "done"] },
    { remembered: ["b"], failing: ["b"], opened: null, phases: ["unlocking", "done"] },
  ])("remembered $remembered, failing $failing: opens $opened", async ({ remembered, failing, opened, phases }) => {
    const core = fakeCore(remembered, failing);
    let shown = false;
    await quickUnlockAtStart(core.api, core.start, () => shown, () => (shown = true));
    expect(core.unlocked()).toBe(opened);
    expect(shown).toBe(opened !== null);
    expect(core.phases).toEqual(phases);
    // The gate's first list is the one asked for at start: no second call.
    expect(core.calls).toEqual(["vaults_list"]);
  });

  it("gives its list to the first gate only: a gate shown after a lock asks anew", () => {
    const core = fakeCore([]);
    expect(core.start.takeFirstList()).toBe(core.start.vaults);
    expect(core.start.takeFirstList()).toBeNull();
  });

  it("hands the gate over when the keychain takes too long", () => {
    let fire: () => void = () => undefined;
    const start = beginPageStart(
      { vaultsList: () => new Promise<VaultEntry[]>(() => undefined) },
      ((run: () => void) => ((fire = run), 0)) as unknown as typeof setTimeout,
    );
    expect(start.phase.get()).toBe("checking");
    fire();
    expect(start.phase.get()).toBe("done");
  });

  it("renders the first gate with the list once it is here, and gives it to one gate only", async () => {
    let answer: (list: VaultEntry[]) => void = () => undefined;
    const start = beginPageStart(
      { vaultsList: () => new Promise<VaultEntry[]>((done) => (answer = done)) },
      (() => 0) as unknown as typeof setTimeout,
    );
    expect(start.takeArrivedList()).toBeNull();
    answer([vault("a")]);
    await start.arrival(1000);
    // A vault may have a remembered passphrase: the check still has to run.
    expect(start.phase.get()).toBe("checking");
    expect(start.takeArrivedList()).toEqual([vault("a")]);
    expect(start.takeArrivedList()).toBeNull();
    expect(start.takeFirstList()).toBeNull();
  });

  it("hands over the gate as soon as the list is empty", async () => {
    const start = beginPageStart({ vaultsList: async () => [] }, (() => 0) as unknown as typeof setTimeout);
    await start.arrival(1000);
    expect(start.phase.get()).toBe("done");
  });

  it("stops waiting for the list at the limit, and for a failed one at once", async () => {
    let fire: () => void = () => undefined;
    const start = beginPageStart(
      { vaultsList: () => new Promise<VaultEntry[]>(() => undefined) },
      ((run: () => void) => ((fire = run), 0)) as unknown as typeof setTimeout,
    );
    let waited = false;
    const waiting = start.arrival(250).then(() => (waited = true));
    await Promise.resolve();
    expect(waited).toBe(false);
    fire();
    await waiting;
    expect(waited).toBe(true);
    expect(start.takeArrivedList()).toBeNull();

    const failed = beginPageStart({ vaultsList: () => Promise.reject(new Error("no")) }, (() => 0) as unknown as typeof setTimeout);
    await failed.arrival(1000);
    expect(failed.takeArrivedList()).toBeNull();
    expect(failed.takeFirstList()).toBe(failed.vaults);
  });
});
