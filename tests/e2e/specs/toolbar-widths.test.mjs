import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { artifactPath, openVaultSession } from "../support/harness.mjs";

let session;
let page;

before(async () => {
  session = await openVaultSession("Toolbar", "toolbar-pass");
  ({ page } = session);
  await page.keyboard.press("Control+n");
  await page.locator(".title-input").fill("A note with every action");
  await page.locator(".md-textarea").fill("Some words so the note is stored.");
  // The stored note's actions are enabled once its first save is in.
  await page.waitForFunction(() => document.querySelector(".delete-btn")?.disabled === false);
});
after(async () => {
  await session?.close();
});

/** The toolbar as drawn: its rows, where Delete lies, and whether the foldable tools are folded. */
const toolbarState = () =>
  page.evaluate(() => {
    const bar = document.querySelector(".editor-toolbar").getBoundingClientRect();
    const save = document.querySelector(".editor-toolbar .editor-action-btn.primary").getBoundingClientRect();
    const del = document.querySelector(".editor-toolbar .delete-btn").getBoundingClientRect();
    return {
      rows: Math.round(bar.height / save.height),
      deleteInFirstRow: del.top < bar.top + save.height && del.bottom <= bar.top + save.height + 1,
      deleteInside: del.width > 0 && del.left >= bar.left - 0.5 && del.right <= Math.min(bar.right, innerWidth) + 0.5,
      folded: ["narrow", "fold-actions"].some((fold) => document.querySelector(".editor-toolbar").classList.contains(fold)),
    };
  });

/**
 * Waits for the toolbar to settle: one row with Delete in it, and no fold or unfold for five frames
 * (an unfold comes a frame or two after a resize, once the bar has measured). The state seen last
 * otherwise.
 */
async function settledInOneRow() {
  const settled = () => {
    const bar = document.querySelector(".editor-toolbar");
    const box = bar?.getBoundingClientRect();
    const save = document.querySelector(".editor-toolbar .editor-action-btn.primary")?.getBoundingClientRect();
    const del = document.querySelector(".editor-toolbar .delete-btn")?.getBoundingClientRect();
    const holds = !!box && !!save && !!del && box.height < save.height * 1.5 && del.right <= Math.min(box.right, innerWidth) + 0.5;
    const seen = (window.__toolbarSeen ??= { className: "", frames: 0 });
    if (holds && bar.className === seen.className) seen.frames += 1;
    else Object.assign(seen, { className: bar?.className ?? "", frames: 0 });
    return seen.frames >= 5;
  };
  await page.waitForFunction(settled, null, { polling: "raf", timeout: 10_000 }).catch(() => undefined);
  await page.evaluate(() => delete window.__toolbarSeen);
  return toolbarState();
}

async function showNoteList(shown) {
  if ((await page.locator(".note-list").count() > 0) !== shown) await page.getByRole("button", { name: "Toggle note list" }).click();
  await page.locator(".note-list").waitFor({ state: shown ? "visible" : "detached" });
}

describe("the editor toolbar at every window width", () => {
  it("keeps one row with Delete in it, folding its tools only when they do not fit", async () => {
    const seen = {};
    for (const noteList of [false, true]) {
      await showNoteList(noteList);
      for (const width of [1400, 1100, 900, 720]) {
        await page.setViewportSize({ width, height: 800 });
        const state = await settledInOneRow();
        const label = `${width} px, note list ${noteList ? "shown" : "hidden"}`;
        seen[label] = state.folded;
        assert.equal(state.rows, 1, `${label}: ${JSON.stringify(state)}`);
        assert.ok(state.deleteInFirstRow, `${label}: ${JSON.stringify(state)}`);
        assert.ok(state.deleteInside, `${label}: ${JSON.stringify(state)}`);
        await page.screenshot({ path: artifactPath(`toolbar-${width}${noteList ? "-notelist" : ""}.png`) });
      }
    }
    // Wide enough, everything stays in the bar; at the smallest width with the list, it folds.
    assert.equal(seen["1400 px, note list hidden"], false);
    assert.equal(seen["720 px, note list shown"], true);
  });

  it("folds when Delete's armed label would break the row, and unfolds when the window grows", async () => {
    await showNoteList(false);
    // The narrowest width at which the unfolded bar still fits in one row.
    let width = 1400;
    await page.setViewportSize({ width, height: 800 });
    // Unfolded first: the bar folded at the last test's narrow width unfolds once it has measured.
    await page.waitForFunction(() => document.querySelector(".editor-toolbar").className === "editor-toolbar");
    while (width > 720 && !(await toolbarState()).folded) {
      width -= 20;
      await page.setViewportSize({ width, height: 800 });
      await settledInOneRow();
    }
    width += 20;
    await page.setViewportSize({ width, height: 800 });
    await page.waitForFunction(() => document.querySelector(".editor-toolbar").className === "editor-toolbar");

    await page.locator(".delete-btn").click();
    assert.equal(await page.locator(".delete-btn").textContent(), "Click again to confirm");
    const armed = await settledInOneRow();
    assert.equal(armed.rows, 1, JSON.stringify(armed));
    assert.ok(armed.deleteInFirstRow && armed.deleteInside, JSON.stringify(armed));
    assert.equal(armed.folded, true, "the longer label folds the tools");

    await page.setViewportSize({ width: 1400, height: 800 });
    await page.waitForFunction(() => document.querySelector(".editor-toolbar").className === "editor-toolbar");
    // The armed delete times out on its own; nothing was deleted.
    await page.waitForFunction(() => document.querySelector(".delete-btn")?.textContent === "Delete", null, { timeout: 10_000 });
  });
});
