import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { emit, ipc, openVaultSession, typedValue, unlockWith } from "../support/harness.mjs";

let session;
let bridge;
let page;
before(async () => {
  session = await openVaultSession("Listing", "list-pass-1");
  ({ bridge, page } = session);
  for (const title of ["Cherry", "apple", "Banana"]) {
    await ipc(bridge, "save_note", { id: null, title, body: "", folderId: null, tags: ["a", "b", "c", "d", "e"] });
  }
});
after(async () => {
  await session?.close();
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
    assert.equal(await typedValue(page.locator(".md-textarea"), "jk"), "jk");
  });

  it("opens long lists with only the rows in sight and walks past the viewport", async () => {
    const size = 2000;
    const target = 40;
    const title = (i) => `Row ${String(i).padStart(4, "0")}`;
    // Only the row that Enter opens is stored in the core: storing two thousand takes too long.
    const realId = await ipc(bridge, "save_note", { id: null, title: title(target), body: "deep", folderId: null, tags: [] });
    const now = Date.now();
    const reply = JSON.stringify(
      Array.from({ length: size }, (_, i) => ({
        id: i === target ? realId : `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
        title: title(i),
        folder_id: null,
        // Only rows far from the top carry a full tag line: were they taller than the rows
        // measured first, the end would move away once scrolled to.
        tags: i < 100 ? [] : ["architecture", "engineering", "documentation", "planning"],
        updated_at: now - i * 60_000,
        pinned: false,
      })),
    );
    await page.route("**/ipc/list_notes", (route) => route.fulfill({ status: 200, contentType: "application/json", body: reply }));
    try {
      const toggle = page.getByRole("button", { name: "Toggle note list" });
      await toggle.click();
      await page.locator(".note-list").waitFor({ state: "detached" });
      await toggle.click();
      await page.waitForFunction((n) => document.querySelector(".note-list-count")?.textContent === String(n), size);
      await page.locator(".note-list-item", { hasText: title(0) }).waitFor();
      assert.ok((await page.locator(".note-list-item").count()) < 200, "rows far out of sight are not in the page");

      // Rows are placed after the key or scroll that needs them, so give them a few frames.
      const inView = (text) =>
        page
          .waitForFunction(
            (t) => {
              const box = document.querySelector(".note-list-scroll").getBoundingClientRect();
              const row = [...document.querySelectorAll(".note-list-item")].find((r) => r.querySelector(".note-list-title")?.textContent === t);
              if (!row) return false;
              const at = row.getBoundingClientRect();
              return at.top >= box.top - 0.5 && at.bottom <= box.bottom + 0.5;
            },
            text,
            { timeout: 2000 },
          )
          .then(
            () => true,
            () => false,
          );

      await page.locator(".note-list-scroll").evaluate((el) => (el.scrollTop = el.scrollHeight));
      assert.ok(await inView(title(size - 1)), "the last note is in sight at the bottom");

      await page.locator(".note-list-header").click();
      for (let i = 0; i <= target; i++) {
        await page.keyboard.press("j");
        const focused = page.locator(".note-list-item.kb-focus .note-list-title");
        await focused.waitFor();
        assert.equal(await focused.textContent(), title(i));
        assert.ok(await inView(title(i)), `the cursor's row ${title(i)} is in sight`);
      }
      await page.keyboard.press("Enter");
      await page.waitForFunction((t) => document.querySelector(".title-input")?.value === t, title(target));
    } finally {
      await page.unroute("**/ipc/list_notes");
    }
  });

  it("draws the tree's first notes while a long list arrives at unlock, and all of it once it is in", async () => {
    const folderId = await ipc(bridge, "create_folder", { name: "Projects", parentId: null });
    await ipc(bridge, "save_note", { id: null, title: "Filed", body: "", folderId, tags: [] });
    // Beside the note list the tree shows folders only.
    const listToggle = page.getByRole("button", { name: "Toggle note list" });
    await listToggle.click();
    await page.locator(".note-list").waitFor({ state: "detached" });
    await emit(bridge, "tray:lock");
    await page.getByText("Pick a vault to unlock.").waitFor();

    // The core's list, then two thousand more notes outside any folder, sent without a length:
    // its first 48 KiB at once, the rest when the test lets it through.
    const extra = 2000;
    await page.evaluate((count) => {
      const fetchFromCore = window.fetch;
      window.fetch = async (input, init) => {
        const response = await fetchFromCore(input, init);
        if (!String(input).endsWith("/ipc/list_notes")) return response;
        window.fetch = fetchFromCore;
        const stored = await response.json();
        const loose = Array.from({ length: count }, (_, i) => ({
          id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
          title: `Loose ${String(i).padStart(4, "0")}`,
          folder_id: null,
          tags: ["architecture", "engineering"],
          updated_at: 1_000_000 - i,
          pinned: false,
        }));
        const bytes = new TextEncoder().encode(JSON.stringify([...stored, ...loose]));
        const cut = 48 * 1024;
        const held = new Promise((release) => (window.__releaseList = release));
        const body = new ReadableStream({
          start: (controller) => controller.enqueue(bytes.slice(0, cut)),
          pull: (controller) => held.then(() => (controller.enqueue(bytes.slice(cut)), controller.close())),
        });
        return new Response(body, { status: 200, headers: { "Content-Type": "application/json" } });
      };
    }, extra);
    await unlockWith(page, "list-pass-1");

    const tree = page.locator(".sidebar .folder-tree");
    const projects = tree.locator(".folder", { hasText: "Projects" });
    await tree.locator(".note-item", { hasText: "Loose 0000" }).waitFor();
    assert.equal(await tree.getAttribute("aria-busy"), "true");
    assert.equal(await projects.locator(".count").textContent(), "", "no count before all of the folder's notes are in");
    assert.equal(await tree.locator(".note-item", { hasText: "Filed" }).count(), 0, "a filed note stays in its closed folder");
    // By title (as the first test left it), the note list waits for all of them; newest first, its
    // first rows are those notes too. Its count waits for the rest either way.
    await listToggle.click();
    await page.locator(".note-list-empty", { hasText: "Loading…" }).waitFor();
    await page.locator(".note-list-header").getByTitle("Sort by updated time").click();
    await page.locator(".note-list-item", { hasText: "Loose 0000" }).waitFor();
    assert.equal(await page.locator(".note-list-count").textContent(), "");
    await listToggle.click();
    await page.locator(".note-list").waitFor({ state: "detached" });

    await page.evaluate(() => window.__releaseList());
    await page.locator(".sidebar .folder-tree:not([aria-busy])").waitFor();
    assert.equal(await projects.locator(".count").textContent(), "1");
  });
});
