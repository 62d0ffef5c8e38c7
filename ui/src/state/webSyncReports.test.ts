import { describe, expect, it } from "vitest";
import type { WebPullSummary, WebPushSummary } from "../records";
import { pullMessage, pullReport, pullToast, pushMessage, pushReport, pushToast } from "./webSyncReports";

const pull = (over: Partial<WebPullSummary> = {}): WebPullSummary => ({
  imported_notes: 3,
  imported_folders: 1,
  skipped: 2,
  skipped_unchanged: 5,
  decrypt_errors: 0,
  auto_merged: 1,
  conflicts: 0,
  conflict_titles: [],
  wallet_address: "w",
  base_url: "https://quorvel.app",
  ...over,
});

const push = (over: Partial<WebPushSummary> = {}): WebPushSummary => ({
  pushed_notes: 1,
  pushed_folders: 2,
  skipped_unchanged: 4,
  auto_merged: 0,
  conflicts: 0,
  conflict_titles: [],
  unreadable_rows: 0,
  wallet_address: "w",
  base_url: "https://quorvel.app",
  ...over,
});

describe("web sync reports", () => {
  it("summarise a clean pull and push as successes", () => {
    expect(pullReport(pull())).toEqual({
      text: "Pulled 3 new/changed · 5 unchanged · 1 folders · auto-merged 1 (skipped 2 deleted, 0 decrypt errors)",
      error: false,
    });
    expect(pullToast(pull()).text).toBe("Pulled 3 notes · 1 auto-merged");
    expect(pushReport(push()).text).toBe("Pushed 1 · auto-merged 0 · 4 unchanged skipped.");
    expect(pushToast(push()).text).toBe("Pushed 1 · 4 unchanged");
  });

  it("list at most ten conflict titles and turn into error reports", () => {
    const titles = Array.from({ length: 12 }, (_, i) => `T${i + 1}`);
    const report = pullReport(pull({ conflicts: 12, conflict_titles: titles }));
    expect(report.error).toBe(true);
    expect(report.text).toContain("\n\n⚠ 12 conflict(s) — local edits and web edits collided.");
    expect(report.text).toContain("\n  • T10");
    expect(report.text).not.toContain("T11");
    expect(pushReport(push({ conflicts: 1, conflict_titles: ["A"] })).text).toMatch(/Push again\.\n {2}• A$/);
    expect(pushToast(push({ conflicts: 2 })).text).toBe("Push: 2 conflict(s) — see panel");
  });

  it("count notes and folders in the singular only for one", () => {
    expect(pullMessage(pull({ imported_notes: 1, imported_folders: 0 })).text).toBe("Pulled 1 note, 0 folders");
    expect(pushMessage(push({ conflicts: 3 }))).toEqual({ text: "Pushed 1 note, 2 folders · 3 conflict(s)", error: true });
  });

  it("turn a push that passed unreadable rows over into an error that counts them", () => {
    const s = push({ unreadable_rows: 2 });
    expect(pushReport(s)).toEqual({ text: "Pushed 1 · auto-merged 0 · 4 unchanged skipped. · 2 unreadable, not sent", error: true });
    expect(pushToast(s)).toEqual({ text: "Pushed 1 · 4 unchanged · 2 unreadable, not sent", error: true });
    expect(pushMessage(s)).toEqual({ text: "Pushed 1 note, 2 folders · 2 unreadable, not sent", error: true });
  });
});
