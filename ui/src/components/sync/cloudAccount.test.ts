// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { api } from "../../api";
import { setHostForTesting } from "../../host/host";
import { recordingHost } from "../../host/recordingHost";
import type { SyncStatus } from "../../records";
import { cloudAccountView } from "./cloudAccount";

const base: SyncStatus = { configured: false, signed_in: false, email: null, pending_outbox: 0, last_push_at: null };

describe("cloud account rows", () => {
  it.each([
    [null, "—", "muted", "—"],
    [base, "not configured", "muted", "0 item(s)"],
    [{ ...base, configured: true, pending_outbox: 12 }, "signed out", "warning", "12 item(s)"],
    [{ ...base, configured: true, signed_in: true, email: "ada@example.org", pending_outbox: 1 }, "ada@example.org", "success", "1 item(s)"],
    [{ ...base, signed_in: true }, "signed in", "success", "0 item(s)"],
  ])("%j shows %s", (status, account, tone, pending) => {
    const view = cloudAccountView(status as SyncStatus | null);
    expect(view.account.text).toBe(account);
    expect(view.account.tone).toBe(tone);
    expect(view.pending).toBe(pending);
    expect(view.lastPush).toBe("—");
  });

  it("shows a recorded push time in seconds as a local time", () => {
    const view = cloudAccountView({ ...base, last_push_at: 1_700_000_000 }, (ms) => `at ${ms}`);
    expect(view.lastPush).toBe("at 1700000000000");
  });
});

describe("account commands", () => {
  afterEach(() => setHostForTesting(undefined));

  it("hand the password to the core only, and keep nothing in local storage", async () => {
    const { host, calls } = recordingHost((command) => (command === "sync_sign_in" ? "a@b.c" : null));
    setHostForTesting(host);
    localStorage.clear();
    await api.syncSaveConfig("https://b.example", "anon");
    expect(await api.syncSignIn("a@b.c", "pw-secret")).toBe("a@b.c");
    await api.syncSignUp("a@b.c", "pw-secret");
    await api.syncPullNow(-1);
    expect(calls).toEqual([
      ["sync_save_config", { url: "https://b.example", anonKey: "anon" }],
      ["sync_sign_in", { email: "a@b.c", password: "pw-secret" }],
      ["sync_sign_up", { email: "a@b.c", password: "pw-secret" }],
      ["sync_pull_now", { sinceTs: -1 }],
    ]);
    expect(localStorage.length).toBe(0);
  });
});
