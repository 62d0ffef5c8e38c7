import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openVaultSession, unlockAgain } from "../support/harness.mjs";

let session;
let bridge;
let page;
const PASSPHRASE = "resize-pass";
const ACCENT = "rgb(94, 179, 134)";

before(async () => {
  session = await openVaultSession("Columns", PASSPHRASE);
  ({ bridge, page } = session);
  // Settings other than the width, which a resize must leave as they are.
  await page.evaluate(() =>
    localStorage.setItem("quorvel-settings", JSON.stringify({ theme: "light", auto_sync_interval: 90, sidebar_width: 260 })),
  );
  await unlockAgain(page, PASSPHRASE);
});
after(async () => {
  await session?.close();
});

const sidebarHandle = () => page.locator(".resizer-sidebar");
const notelistHandle = () => page.locator(".resizer-notelist");
const widthOf = async (selector) => (await page.locator(selector).boundingBox()).width;
const storedSettings = () => page.evaluate(() => JSON.parse(localStorage.getItem("quorvel-settings")));
const storedNotelistWidth = () => page.evaluate(() => localStorage.getItem("quorvel-notelist-w"));

/** Presses the handle, moves the pointer to x in a few steps and, unless told otherwise, releases it. */
async function drag(handle, toX, { release = true } = {}) {
  const box = await handle.boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width / 2, y);
  await page.mouse.down();
  await page.mouse.move(toX, y, { steps: 6 });
  if (release) await page.mouse.up();
}

async function handleCentre(handle) {
  const box = await handle.boundingBox();
  return box.x + box.width / 2;
}

describe("column resizers", () => {
  it("the sidebar follows its handle within 200 to 500 px and its width joins the stored settings", async () => {
    assert.equal(await widthOf(".sidebar"), 260);

    await drag(sidebarHandle(), 350, { release: false });
    assert.equal(await page.locator(".resizer-sidebar.dragging").count(), 1);
    await page.waitForFunction(
      (accent) => getComputedStyle(document.querySelector(".resizer-sidebar")).backgroundColor === accent,
      ACCENT,
    );
    assert.equal(await widthOf(".sidebar"), 350);
    assert.equal(await handleCentre(sidebarHandle()), 350);
    // Nothing is stored before the release.
    assert.equal((await storedSettings()).sidebar_width, 260);
    await page.mouse.up();
    assert.equal(await page.locator(".resizer.dragging").count(), 0);
    assert.deepEqual(await storedSettings(), { theme: "light", auto_sync_interval: 90, sidebar_width: 350 });

    for (const [toX, width] of [
      [40, 200],
      [1050, 500],
      [230, 230],
    ]) {
      await drag(sidebarHandle(), toX);
      assert.equal(await widthOf(".sidebar"), width, `pointer at ${toX}`);
      assert.deepEqual(await storedSettings(), { theme: "light", auto_sync_interval: 90, sidebar_width: width });
    }
  });

  it("a drag across the editor selects no text", async () => {
    await page.keyboard.press("Control+n");
    const body = page.locator(".md-textarea");
    if (!(await body.isVisible())) await page.locator(".note-editor").getByRole("button", { name: "Split", exact: true }).click();
    await body.fill("words that a drag over the editor must not select ".repeat(4));
    await body.evaluate((el) => el.setSelectionRange(0, 0));
    const box = await body.boundingBox();

    await drag(sidebarHandle(), box.x + box.width - 10);
    const selected = await body.evaluate((el) => ({
      inArea: el.value.slice(el.selectionStart, el.selectionEnd),
      inPage: String(window.getSelection()),
    }));
    assert.deepEqual(selected, { inArea: "", inPage: "" });
    await drag(sidebarHandle(), 230);
  });

  it("the note list takes the pointer's x less the sidebar column, within 160 to 480 px", async () => {
    assert.equal(await notelistHandle().count(), 0);
    await page.getByRole("button", { name: "Toggle note list" }).click();
    await notelistHandle().waitFor();
    assert.equal(await widthOf(".note-list"), 220);
    assert.equal(await handleCentre(notelistHandle()), 230 + 220);

    for (const [toX, width] of [
      [230 + 300, 300],
      [250, 160],
      [1090, 480],
      [230 + 275, 275],
    ]) {
      await drag(notelistHandle(), toX);
      assert.equal(await widthOf(".note-list"), width, `pointer at ${toX}`);
      assert.equal(await handleCentre(notelistHandle()), 230 + width);
      assert.equal(await storedNotelistWidth(), String(width));
    }
    // The sidebar's own width is not touched by the note list's handle.
    assert.equal((await storedSettings()).sidebar_width, 230);
  });

  it("with the sidebar hidden the note list starts at the window's edge and keeps its handle", async () => {
    await page.getByRole("button", { name: "Toggle sidebar" }).click();
    await page.locator(".sidebar").waitFor({ state: "detached" });
    assert.equal(await sidebarHandle().count(), 0);
    assert.equal(await handleCentre(notelistHandle()), 275);

    await drag(notelistHandle(), 190);
    assert.equal(await widthOf(".note-list"), 190);
    assert.equal((await page.locator(".note-list").boundingBox()).x, 0);
    assert.equal(await storedNotelistWidth(), "190");

    await page.getByRole("button", { name: "Toggle sidebar" }).click();
    await sidebarHandle().waitFor();
    assert.equal(await handleCentre(notelistHandle()), 230 + 190);
  });

  it("a column hidden in mid-drag keeps and stores the width it had", async () => {
    await drag(notelistHandle(), 230 + 350, { release: false });
    await page.keyboard.press("Control+Alt+2");
    await page.locator(".note-list").waitFor({ state: "detached" });
    await page.mouse.up();
    assert.equal(await storedNotelistWidth(), "350");

    await page.keyboard.press("Control+Alt+2");
    await notelistHandle().waitFor();
    assert.equal(await widthOf(".note-list"), 350);
    await drag(notelistHandle(), 230 + 190);
    assert.equal(await storedNotelistWidth(), "190");
  });

  it("focus mode hides both handles and brings them back", async () => {
    await page.keyboard.press("Control+.");
    await page.locator(".layout.focus-mode").waitFor();
    assert.equal(await sidebarHandle().isVisible(), false);
    assert.equal(await notelistHandle().isVisible(), false);
    await page.keyboard.press("Control+.");
    await sidebarHandle().waitFor({ state: "visible" });
    await notelistHandle().waitFor({ state: "visible" });
  });

  it("both widths come back after a reload", async () => {
    await unlockAgain(page, PASSPHRASE);
    assert.equal(await widthOf(".sidebar"), 230);
    if (!(await page.locator(".note-list").count())) await page.getByRole("button", { name: "Toggle note list" }).click();
    await notelistHandle().waitFor();
    assert.equal(await widthOf(".note-list"), 190);
    assert.equal(await handleCentre(notelistHandle()), 230 + 190);
    assert.deepEqual(await storedSettings(), { theme: "light", auto_sync_interval: 90, sidebar_width: 230 });
  });
});
