import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { createLocalVault, ipc, openVaultSession, reloadWithStorage, unlockAgain, unlockWith } from "../support/harness.mjs";

const PASSPHRASE = "tabs-pass-1";
const tabKeys = (page) => page.locator(".tab").evaluateAll((tabs) => tabs.map((t) => t.dataset.tabKey));
const tabTitles = (page) => page.locator(".tab .tab-title").allTextContents();
const activeKey = (page) => page.locator(".tab.active").getAttribute("data-tab-key");
const storedTabIds = (page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("quorvel-tabs") ?? "[]").map((t) => t.id));

describe("tabs", () => {
  let session;
  let bridge;
  let page;
  // Real notes when the core serves the notes commands; otherwise ids of notes
  // that do not exist, whose tabs stay (untitled) because their load fails.
  let notes = false;
  const ids = {};

  before(async () => {
    session = await openVaultSession("Tabs", PASSPHRASE);
    ({ bridge, page } = session);
    notes = await ipc(bridge, "list_notes", { folderId: null }).then(
      () => true,
      (error) => !/not found/.test(error.message),
    );
    for (const title of ["Alpha", "Beta", "Gamma", "Delta"]) {
      ids[title] = notes
        ? await ipc(bridge, "save_note", { id: null, title, body: `body of ${title}`, folderId: null, tags: [] })
        : `missing-${title.toLowerCase()}`;
    }
  });
  after(async () => {
    await session?.close();
  });

  async function unlock() {
    await unlockWith(page, PASSPHRASE);
    await page.locator(".layout").waitFor();
  }

  async function reloadWithTabs(tabs, active) {
    await reloadWithStorage(page, bridge, { "quorvel-tabs": tabs, "quorvel-tabs-active": active });
    await unlock();
  }

  it("come back after a reload, with the active tab and, once notes load, their titles", async () => {
    const stored = ["Alpha", "Beta", "Gamma"].map((t) => ({ key: ids[t], id: ids[t] }));
    await reloadWithTabs(JSON.stringify(stored), ids.Beta);
    await page.locator(".tab").nth(2).waitFor();
    assert.deepEqual(await tabKeys(page), [ids.Alpha, ids.Beta, ids.Gamma]);
    assert.equal(await activeKey(page), ids.Beta);
    if (notes) {
      await page.locator(".tab", { hasText: "Gamma" }).waitFor();
      assert.deepEqual(await tabTitles(page), ["Alpha", "Beta", "Gamma"]);
      await page.locator(".title-text", { hasText: "Beta" }).waitFor();
      await page.locator(".breadcrumbs .bc-current", { hasText: "Beta" }).waitFor();
    } else {
      assert.deepEqual(await tabTitles(page), ["(untitled)", "(untitled)", "(untitled)"]);
    }
  });

  it("a dragged tab takes the place of the tab it is dropped on", async () => {
    await page.locator(`[data-tab-key="${ids.Alpha}"]`).dragTo(page.locator(`[data-tab-key="${ids.Gamma}"]`));
    assert.deepEqual(await tabKeys(page), [ids.Beta, ids.Gamma, ids.Alpha]);
    assert.deepEqual(await storedTabIds(page), [ids.Beta, ids.Gamma, ids.Alpha]);
    await page.locator(`[data-tab-key="${ids.Alpha}"]`).dragTo(page.locator(`[data-tab-key="${ids.Beta}"]`));
    assert.deepEqual(await tabKeys(page), [ids.Alpha, ids.Beta, ids.Gamma]);
  });

  it("closing the active tab hands over to its right neighbour, and Ctrl+Shift+T reopens it", async () => {
    await page.locator(`[data-tab-key="${ids.Beta}"]`).click();
    await page.keyboard.press("Control+w");
    assert.deepEqual(await tabKeys(page), [ids.Alpha, ids.Gamma]);
    assert.equal(await activeKey(page), ids.Gamma);
    if (!notes) return; // reopening loads the note first
    await page.keyboard.press("Control+Shift+T");
    await page.locator(`[data-tab-key="${ids.Beta}"]`).waitFor();
    assert.equal(await activeKey(page), ids.Beta);
  });

  it("Ctrl+digit picks a tab by position and leaves the key alone past the last tab", async () => {
    await page.keyboard.press("Control+1");
    assert.equal(await activeKey(page), ids.Alpha);
    const before = await activeKey(page);
    await page.keyboard.press("Control+9");
    assert.equal(await activeKey(page), before);
  });

  it("a draft is not stored, and its active key activates nothing after a reload", async () => {
    const countBefore = (await storedTabIds(page)).length;
    // The editor stores a draft 800 ms after it shows; held back here, the draft stays a draft.
    await page.route("**/ipc/save_note", (route) => route.abort());
    await page.keyboard.press("Control+n");
    await page.locator(".tab.active", { hasText: "New note" }).waitFor();
    // The caret waits in the new note's title, so typing names the note.
    await page.waitForFunction(() => document.activeElement?.classList.contains("title-input"));
    const stored = await page.evaluate(() => localStorage.getItem("quorvel-tabs-active"));
    assert.match(stored, /^draft-\d+-[0-9a-z]{6}$/);
    assert.equal((await storedTabIds(page)).length, countBefore);
    await unlockAgain(page, PASSPHRASE);
    await page.locator(".tab").nth(countBefore - 1).waitFor();
    assert.equal(await page.locator(".tab").count(), countBefore);
    assert.equal(await page.locator(".tab.active").count(), 0);
    await page.getByRole("heading", { name: "Start a new note" }).waitFor();
    await page.unroute("**/ipc/save_note");
  });

  it("the daily note opens once, in one tab", async (t) => {
    if (!notes) return t.skip("the core serves no notes commands yet");
    const count = await page.locator(".tab").count();
    await page.keyboard.press("Control+Shift+D");
    await page.waitForFunction((n) => document.querySelectorAll(".tab").length === n + 1, count);
    // The second reply must be in before the next test changes the stored tabs under the page.
    const second = page.waitForResponse((response) => response.url().endsWith("/get_or_create_daily_note"), { timeout: 30000 });
    await page.keyboard.press("Control+Shift+D");
    await second;
    await page.waitForTimeout(300);
    assert.equal(await page.locator(".tab").count(), count + 1);
  });

  it("a corrupted stored tab list is ignored", async () => {
    await reloadWithTabs("{not json", "whatever");
    await page.locator(".tab-bar.empty").waitFor();
    assert.equal(await page.locator(".tab").count(), 0);
    // The page still works: a new note opens a tab.
    await page.getByRole("button", { name: "+ New note" }).click();
    await page.locator(".tab.active", { hasText: "New note" }).waitFor();
  });

  it("a stored value that is not an array is ignored too", async () => {
    await reloadWithTabs(JSON.stringify({ key: ids.Delta, id: ids.Delta }), null);
    await page.locator(".tab-bar.empty").waitFor();
  });
  it("belong to the vault they were opened in: another vault shows none of them, the same vault all", async (t) => {
    if (!notes) return t.skip("the core serves no notes commands yet");
    const stored = ["Alpha", "Beta"].map((title) => ({ key: ids[title], id: ids[title] }));
    await reloadWithTabs(JSON.stringify(stored), ids.Beta);
    await page.locator(".tab", { hasText: "Beta" }).waitFor();

    const switchVault = async () => {
      await page.keyboard.press("Control+Shift+P");
      await page.getByPlaceholder("Run a command…").pressSequentially("switch vault");
      await page.keyboard.press("Enter");
      await page.locator(".unlock-gate").waitFor();
    };
    // Locking and unlocking the same vault keeps its tabs.
    await switchVault();
    await unlock();
    await page.locator(".tab", { hasText: "Beta" }).waitFor();
    assert.deepEqual(await tabKeys(page), [ids.Alpha, ids.Beta]);

    // Another vault: none of the first vault's tabs, and no empty page for one of them.
    await switchVault();
    await createLocalVault(page, "Other tabs", "other-tabs-pass");
    await page.locator(".tab-bar.empty").waitFor();
    assert.equal(await page.locator(".tab").count(), 0);
    assert.deepEqual(await storedTabIds(page), []);
  });
});
