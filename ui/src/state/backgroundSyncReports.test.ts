// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { EventHandler } from "../host/contract";
import { setHostForTesting } from "../host/host";
import { recordingHost } from "../host/recordingHost";
import { reportBackgroundSyncFailures } from "./backgroundSyncReports";
import { subscribeToasts, type Toast } from "./toasts";
import { backgroundRunFailures } from "./webSyncReports";

const counts = { auto_merged: 0, conflicts: 0 };

afterEach(() => setHostForTesting(undefined));

describe("background sync runs", () => {
  it.each([
    ["a run that went through", { pull: { ...counts, imported: 2 }, push: { ...counts, pushed: 1, unreadable_rows: 0 } }, []],
    ["a run that found the vault locked", { ok: false, reason: "locked" }, []],
    [
      "a failed pull",
      { pull: { error: "web sync: no vault found" }, push: { ...counts, pushed: 0, unreadable_rows: 0 } },
      ["Auto sync: pull failed: web sync: no vault found"],
    ],
    [
      "both halves failed",
      { pull: { error: "timed out" }, push: { error: 'note "Damaged" (n1): aead error' } },
      ["Auto sync: pull failed: timed out", 'Auto sync: push failed: note "Damaged" (n1): aead error'],
    ],
    [
      "rows the push could not read",
      { pull: { ...counts, imported: 0 }, push: { ...counts, pushed: 3, unreadable_rows: 2 } },
      ["Auto sync: 2 unreadable, not sent"],
    ],
    ["a payload of another shape", "junk", []],
  ])("tell %s", (_, payload, expected) => {
    expect(backgroundRunFailures(payload)).toEqual(expected);
  });

  it("show a failed run as an error toast whatever is on screen, each failure once in a row, until stopped", () => {
    let handler: EventHandler | undefined;
    const { host } = recordingHost(() => null, {
      listen: (event, given) => {
        if (event === "auto-sync:cloud") handler = given;
        return () => (handler = undefined);
      },
    });
    setHostForTesting(host);
    const shown: Toast[] = [];
    const unsubscribe = subscribeToasts((t) => shown.push(t));
    const stop = reportBackgroundSyncFailures();
    const failedPull = { pull: { error: "timed out" }, push: { ...counts, pushed: 0, unreadable_rows: 0 } };
    const good = { pull: { ...counts, imported: 0 }, push: { ...counts, pushed: 0, unreadable_rows: 0 } };
    // The same failure run after run is told once; after a run that went through, again.
    for (const payload of [failedPull, failedPull, good, failedPull]) handler?.(payload);
    expect(shown.map((t) => [t.kind, t.message])).toEqual([
      ["error", "Auto sync: pull failed: timed out"],
      ["error", "Auto sync: pull failed: timed out"],
    ]);
    stop();
    expect(handler).toBeUndefined();
    unsubscribe();
  });
});
