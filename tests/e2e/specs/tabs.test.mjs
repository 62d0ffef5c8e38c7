import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { createLocalVault, ipc, launchBrowser, openPage, startBridge, unlockWith } from "../support/harness.mjs";

let browser;
let bridge;
before(async () => {
  browser = await launchBrowser();
  bridge = await startBridge();
});
after(async () => {
  await browser?.close();
  await bridge?.stop();
  bridge?.removeData();
});

const PASSPHRASE = "tabs-pass-1";
const tabTitles = (page) => page.locator(".tab .tab-title").allTextContents();
const activeTitle = (page) => page.locator(".tab.active .tab-title").textContent();

async function saveNote(title) {
  return ipc(bridge, "save_note", { id: null, title, body: `body of ${title}`, folderId: null, tags: [] });
}

describe("tabs", () => {
  let page;
  let context;
  const ids = {};

  before(async () => {
    ({ context, page } = await openPage(browser, bridge));
    await page.goto(bridge.url);
    await createLocalVault(page, "Tabs", PASSPHRASE);
    for (const title of ["Alpha", "Beta", "Gamma", "Delta"]) ids[title] = await saveNote(title);
  });
  after(async () => {
    await context?.close();
  });

  async function reloadAndUnlock() {
    await page.reload();
    await unlockWith(page, PASSPHRASE);
    await page.locator(".layout").waitFor();
  }

  it("come back after a reload with their titles and the active tab", async () => {
    const stored = ["Alpha", "Beta", "Gamma"].map((t) => ({ key: ids[t], id: ids[t] }));
    await page.evaluate(
      ([tabs, active]) => {
        localStorage.setItem("quorvel-tabs", JSON.stringify(tabs));
        localStorage.setItem("quorvel-tabs-active", active);
      },
      [stored, ids.Beta],
    );
    await reloadAndUnlock();
    await page.locator(".tab", { hasText: "Gamma" }).waitFor();
    assert.deepEqual(await tabTitles(page), ["Alpha", "Beta", "Gamma"]);
    assert.equal(await activeTitle(page), "Beta");
    await page.locator(".title-text", { hasText: "Beta" }).waitFor();
    await page.locator(".breadcrumbs .bc-current", { hasText: "Beta" }).waitFor();
  });

  it("a dragged tab takes the place of the tab it is dropped on", async () => {
    await page.locator(".tab", { hasText: "Alpha" }).dragTo(page.locator(".tab", { hasText: "Gamma" }));
    assert.deepEqual(await tabTitles(page), ["Beta", "Gamma", "Alpha"]);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quorvel-tabs")));
    assert.deepEqual(
      stored.map((t) => t.id),
      [ids.Beta, ids.Gamma, ids.Alpha],
    );
  });

  it("closing the active tab hands over to its right neighbour, and Ctrl+Shift+T reopens it", async () => {
    await page.locator(".tab", { hasText: "Gamma" }).click();
    await page.locator(".title-text", { hasText: "Gamma" }).waitFor();
    await page.keyboard.press("Control+w");
    assert.deepEqual(await tabTitles(page), ["Beta", "Alpha"]);
    assert.equal(await activeTitle(page), "Alpha");
    await page.locator(".title-text", { hasText: "Alpha" }).waitFor();
    await page.keyboard.press("Control+Shift+T");
    await page.locator(".tab", { hasText: "Gamma" }).waitFor();
    assert.equal(await activeTitle(page), "Gamma");
  });

  it("a draft is not stored, and its active key activates nothing after a reload", async () => {
    await page.keyboard.press("Control+n");
    await page.locator(".tab.active", { hasText: "New note" }).waitFor();
    const stored = await page.evaluate(() => ({
      tabs: JSON.parse(localStorage.getItem("quorvel-tabs")),
      active: localStorage.getItem("quorvel-tabs-active"),
    }));
    assert.equal(stored.tabs.length, 3);
    assert.match(stored.active, /^draft-\d+-[0-9a-z]{6}$/);
    await reloadAndUnlock();
    await page.locator(".tab", { hasText: "Gamma" }).waitFor();
    assert.equal(await page.locator(".tab.active").count(), 0);
    await page.getByRole("heading", { name: "Start a new note" }).waitFor();
  });

  it("the daily note opens once, in one tab", async () => {
    await page.keyboard.press("Control+Shift+D");
    await page.waitForFunction(() => document.querySelectorAll(".tab").length === 4);
    await page.keyboard.press("Control+Shift+D");
    await page.waitForTimeout(300);
    assert.equal(await page.locator(".tab").count(), 4);
  });

  it("a corrupted stored tab list is ignored", async () => {
    await page.evaluate(() => {
      localStorage.setItem("quorvel-tabs", "{not json");
      localStorage.setItem("quorvel-tabs-active", "whatever");
    });
    await reloadAndUnlock();
    await page.locator(".tab-bar.empty").waitFor();
    assert.equal(await page.locator(".tab").count(), 0);
    // The page still works: a new note opens a tab.
    await page.getByRole("button", { name: "+ New note" }).click();
    await page.locator(".tab.active", { hasText: "New note" }).waitFor();
  });

  it("a non-array value is ignored too", async () => {
    await page.evaluate((id) => localStorage.setItem("quorvel-tabs", JSON.stringify({ key: id, id })), ids.Delta);
    await reloadAndUnlock();
    await page.locator(".tab-bar.empty").waitFor();
  });
});
