// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setHostForTesting } from "../host/host";
import { recordingHost } from "../host/recordingHost";
import type { SyncStatus } from "../records";
import { createValueStore } from "../state/valueStore";
import { startSyncChipPoll } from "../state/syncChip";
import { markFailing, markStored, type Settling } from "../state/pendingSaves";
import { IDLE_EDITOR_STATUS, StatusBar } from "./StatusBar";

declare global {
  // eslint-disable-next-line no-var
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

const ADDRESS = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";
const signedOut: SyncStatus = { configured: false, signed_in: false, email: null, pending_outbox: 0, last_push_at: null };

type Answer = unknown | Error;

/** A host that answers the two status commands as told. */
function statusHost(answers: { sync_status: () => Answer; identity_info: () => Answer }) {
  const { host, calls } = recordingHost((command) => (answers as Record<string, (() => Answer) | undefined>)[command]?.() ?? null);
  return { host, commands: () => calls.map(([command]) => command) };
}

let container: HTMLDivElement;
let root: Root;

async function showBar(onSync = () => undefined) {
  await act(async () => {
    root.render(<StatusBar vaultName="Work" editorStatus={createValueStore(IDLE_EDITOR_STATUS)} onSync={onSync} />);
  });
}

async function hideBar() {
  await act(async () => root.render(<></>));
}

const chip = () => container.querySelector<HTMLButtonElement>(".sb-sync");

beforeEach(() => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  vi.useFakeTimers();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(async () => {
  await act(async () => root.unmount());
  container.remove();
  setHostForTesting(undefined);
  vi.useRealTimers();
});

describe("status bar sync chip", () => {
  it("asks for the sync status and the identity together, then once each per 30 s, and stops when hidden", async () => {
    const fake = statusHost({ sync_status: () => signedOut, identity_info: () => ({ configured: false, solana_address: null }) });
    setHostForTesting(fake.host);
    await showBar();
    expect(fake.commands().sort()).toEqual(["identity_info", "sync_status"]);

    await act(async () => vi.advanceTimersByTimeAsync(29_999));
    expect(fake.commands()).toHaveLength(2);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(fake.commands()).toHaveLength(4);
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(fake.commands().filter((c) => c === "sync_status")).toHaveLength(4);
    expect(fake.commands().filter((c) => c === "identity_info")).toHaveLength(4);

    await hideBar();
    await act(async () => vi.advanceTimersByTimeAsync(120_000));
    expect(fake.commands()).toHaveLength(8);
  });

  it.each([
    ["nothing set up and no identity", () => signedOut, () => ({ configured: false, solana_address: null }), "Not signed in", ""],
    ["an identity", () => signedOut, () => ({ configured: true, solana_address: ADDRESS }), "Linked HAgk…Kpqk", "success"],
    ["a configured backend, signed out", () => ({ ...signedOut, configured: true }), () => ({ configured: false, solana_address: null }), "Offline", ""],
    ["a signed-in account", () => ({ ...signedOut, configured: true, signed_in: true, email: "a@b.c" }), () => ({ configured: true, solana_address: ADDRESS }), "Synced", "success"],
    // Each call's failure gives nothing: the other answer still counts.
    ["a failed status with an identity", () => new Error("sync: store locked"), () => ({ configured: true, solana_address: ADDRESS }), "Linked HAgk…Kpqk", "success"],
    ["both calls failing", () => new Error("vault locked"), () => new Error("vault locked"), "Not signed in", ""],
    // A reply that is not the record the poll reads: the poll itself failed.
    ["an unreadable status", () => "nonsense", () => ({ configured: false, solana_address: null }), "Sync error", "error"],
    ["an unreadable identity", () => signedOut, () => [], "Sync error", "error"],
  ] as [string, () => Answer, () => Answer, string, string][])("%s reads %j", async (_, status, identity, text, tone) => {
    setHostForTesting(statusHost({ sync_status: status, identity_info: identity }).host);
    await showBar();
    expect(chip()?.textContent).toBe(text);
    expect(chip()?.title).toBe("Cloud sync settings");
    expect(chip()?.classList.contains("success")).toBe(tone === "success");
    expect(chip()?.classList.contains("error")).toBe(tone === "error");
  });

  it("shows a recorded push time as local hours and minutes", async () => {
    const at = new Date(2026, 0, 5, 9, 7, 30).getTime() / 1000;
    setHostForTesting(statusHost({ sync_status: () => ({ ...signedOut, signed_in: true, last_push_at: at }), identity_info: () => null }).host);
    await showBar();
    expect(chip()?.textContent).toBe("Synced 09:07");
  });

  it("drops an answer that comes after the poll stopped, or after a later poll's answer", async () => {
    const held: ((status: SyncStatus) => void)[] = [];
    const sources = {
      syncStatus: () => new Promise<SyncStatus>((resolve) => held.push(resolve)),
      identityInfo: async () => ({ configured: false, solana_address: null }),
    };
    const shown: string[] = [];
    const stop = startSyncChipPoll(sources, (next) => shown.push(next.text));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(held).toHaveLength(2);
    held[1]!({ ...signedOut, configured: true });
    await vi.advanceTimersByTimeAsync(0);
    held[0]!({ ...signedOut, signed_in: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toEqual(["Offline"]);

    await vi.advanceTimersByTimeAsync(30_000);
    stop();
    held[2]!({ ...signedOut, signed_in: true });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shown).toEqual(["Offline"]);
    expect(held).toHaveLength(3);
  });

  it("a click opens the sync settings", async () => {
    setHostForTesting(statusHost({ sync_status: () => signedOut, identity_info: () => null }).host);
    const onSync = vi.fn();
    await showBar(onSync);
    await act(async () => chip()?.click());
    expect(onSync).toHaveBeenCalledOnce();
  });
});

describe("status bar save chip", () => {
  it("shows a failed save while no editor is shown, until the text is stored", async () => {
    setHostForTesting(statusHost({ sync_status: () => signedOut, identity_info: () => ({ configured: false, solana_address: null }) }).host);
    const saver: Settling = { settle: async () => undefined, failedSaves: () => ["database or disk is full"], retryFailed: async () => undefined, dropFailed: () => undefined };
    await showBar();
    const saveChip = () => [...container.querySelectorAll("*")].find((e) => e.textContent === "Save failed");
    expect(saveChip()).toBeUndefined();
    await act(async () => markFailing(saver));
    expect(saveChip()).toBeDefined();
    await act(async () => markStored(saver));
    expect(saveChip()).toBeUndefined();
  });
});
