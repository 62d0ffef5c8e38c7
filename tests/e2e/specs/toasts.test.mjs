import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openVaultSession } from "../support/harness.mjs";

let session;
let bridge;
let page;
before(async () => {
  session = await openVaultSession("Toasts", "toast-pass", {
    beforeLoad: async (page) => {
      await page.clock.install();
    },
  });
  ({ bridge, page } = session);
  // From here on time moves only when a test moves it.
  await page.clock.pauseAt(Date.now() + 60_000);
});
after(async () => {
  await session?.close();
});

/** Sends a toast the way every sender does: a "quorvel:toast" event with the toast as detail. */
function send(kind, message, ttlMs, withUndo = false) {
  return page.evaluate(
    ([k, m, t, u]) => {
      window.__undoRuns = window.__undoRuns ?? 0;
      const id = (window.__toastIds = (window.__toastIds ?? 1000) + 1);
      const action = u ? { label: "Undo", onClick: () => (window.__undoRuns += 1) } : undefined;
      window.dispatchEvent(new CustomEvent("quorvel:toast", { detail: { id, kind: k, message: m, ttlMs: t, action } }));
    },
    [kind, message, ttlMs, withUndo],
  );
}

const shown = () => page.locator(".toast .toast-msg").allTextContents();

describe("toasts", () => {
  it("leave after their own time: success 3.2 s, error 5 s, undo 6 s", async () => {
    await send("success", "Saved", 3200);
    await send("error", "Save failed: disk full", 5000);
    await send("success", "Note deleted", 6000, true);
    await page.locator(".toast").nth(2).waitFor();
    assert.deepEqual(await shown(), ["Saved", "Save failed: disk full", "Note deleted"]);
    assert.equal(await page.locator(".toast.toast-error").count(), 1);

    await page.clock.runFor(3199);
    assert.equal((await shown()).length, 3);
    await page.clock.runFor(1);
    await page.waitForFunction(() => document.querySelectorAll(".toast").length === 2);
    assert.deepEqual(await shown(), ["Save failed: disk full", "Note deleted"]);

    await page.clock.runFor(1800);
    await page.waitForFunction(() => document.querySelectorAll(".toast").length === 1);
    await page.clock.runFor(999);
    assert.deepEqual(await shown(), ["Note deleted"]);
    await page.clock.runFor(1);
    await page.locator(".toasts").waitFor({ state: "detached" });
  });

  it("Undo runs its action once and removes the toast", async () => {
    await send("success", "Note deleted", 6000, true);
    const undo = page.getByRole("button", { name: "Undo" });
    await undo.click();
    await page.locator(".toasts").waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => window.__undoRuns), 1);
  });

  it("× dismisses at once", async () => {
    await send("info", "Heads up", 3200);
    await page.getByRole("button", { name: "Dismiss" }).click();
    await page.locator(".toasts").waitFor({ state: "detached" });
  });
});
