import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { createLocalVault, ipc, launchBrowser, openPage, startBridge } from "../support/harness.mjs";

let browser;
let bridge;
let context;
let page;
before(async () => {
  browser = await launchBrowser();
  bridge = await startBridge();
  ({ context, page } = await openPage(browser, bridge));
  await page.goto(bridge.url);
  await createLocalVault(page, "Listing", "list-pass-1");
  for (const title of ["Cherry", "apple", "Banana"]) {
    await ipc(bridge, "save_note", { id: null, title, body: "", folderId: null, tags: ["a", "b", "c", "d", "e"] });
  }
});
after(async () => {
  await context?.close();
  await browser?.close();
  await bridge?.stop();
  bridge?.removeData();
});

const titles = () => page.locator(".note-list-item .note-list-title").allTextContents();

describe("note list", () => {
  it("sorts, pins at once, walks with j/k and opens with Enter", async () => {
    await page.getByRole("button", { name: "Toggle note list" }).click();
    await page.locator(".note-list-item").nth(2).waitFor();
    assert.deepEqual(await titles(), ["Banana", "apple", "Cherry"]);
    assert.deepEqual(await page.locator(".note-list-item").first().locator(".note-list-tag").allTextContents(), ["#a", "#b", "#c", "+2"]);

    await page.locator(".note-list-header").getByTitle("Sort by title").click();
    assert.deepEqual(await titles(), ["apple", "Banana", "Cherry"]);

    await page.locator(".note-list-item", { hasText: "Cherry" }).getByRole("button", { name: "Pin" }).click();
    assert.deepEqual(await titles(), ["Cherry", "apple", "Banana"]);
    const cherryPinned = async () => (await ipc(bridge, "list_notes", { folderId: null })).find((n) => n.title === "Cherry").pinned;
    for (let i = 0; i < 20 && !(await cherryPinned()); i++) await page.waitForTimeout(50);
    assert.equal(await cherryPinned(), true);

    await page.locator(".note-list-header").click();
    await page.keyboard.press("k");
    await page.keyboard.press("j");
    await page.keyboard.press("j");
    assert.equal(await page.locator(".note-list-item.kb-focus .note-list-title").textContent(), "Banana");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Banana");

    // Keys typed in the editor stay in the editor.
    await page.locator(".md-textarea").click();
    await page.keyboard.type("jk");
    assert.equal(await page.locator(".note-list-item.kb-focus .note-list-title").textContent(), "Banana");
    assert.equal(await page.locator(".md-textarea").inputValue(), "jk");
  });
});
