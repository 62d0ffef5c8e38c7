import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { artifactPath, ipc, openVaultSession, unlockAgain } from "../support/harness.mjs";

let session;
let bridge;
let page;
const PASSPHRASE = "sidebar-pass-1";

before(async () => {
  session = await openVaultSession("Sidebar", PASSPHRASE);
  ({ bridge, page } = session);
  // Saved oldest first: the core lists them newest first.
  for (const [title, tags] of [
    ["Oldest", []],
    ["Merge during renamed", ["work", "café", "quarterly-planning", "follow-up"]],
    ["Middle", ["x"]],
    ["A title long enough to be cut by the sidebar's width on any screen", ["tagged"]],
    ["Newest", []],
  ]) {
    await ipc(bridge, "save_note", { id: null, title, body: "", folderId: null, tags });
  }
  await unlockAgain(page, PASSPHRASE);
});
after(async () => {
  await session?.close();
});

const treeTitles = () => page.locator(".sidebar .note-item .note-item-title").allTextContents();

describe("sidebar folder tree", () => {
  it("draws each note row on one line, its title and tags inside it, rows never overlapping", async () => {
    await page.locator(".sidebar .note-item", { hasText: "Merge during renamed" }).waitFor();
    const rows = await page.locator(".sidebar .note-item").evaluateAll((items) =>
      items.map((item) => {
        const box = item.getBoundingClientRect();
        const parts = [...item.children].map((child) => child.getBoundingClientRect());
        return {
          title: item.querySelector(".note-item-title").textContent,
          top: box.top,
          bottom: box.bottom,
          right: box.right,
          partsInside: parts.every((part) => part.top >= box.top - 0.5 && part.bottom <= box.bottom + 0.5 && part.right <= box.right + 0.5),
          tagLines: (() => {
            const tags = item.querySelector(".note-item-tags");
            return tags ? Math.round(tags.getBoundingClientRect().height / parseFloat(getComputedStyle(tags).lineHeight || "14")) : 0;
          })(),
        };
      }),
    );
    await page.locator(".sidebar").screenshot({ path: artifactPath("sidebar-rows.png") });
    assert.equal(rows.length, 5);
    const height = rows[0].bottom - rows[0].top;
    for (const [index, row] of rows.entries()) {
      assert.ok(row.partsInside, `${row.title}: its title, tags and star stay inside the row`);
      assert.ok(Math.abs(row.bottom - row.top - height) < 0.5, `${row.title}: ${row.bottom - row.top} px high, the others ${height}`);
      assert.ok(row.tagLines <= 1, `${row.title}: tags on ${row.tagLines} lines`);
      if (index > 0) assert.ok(row.top >= rows[index - 1].bottom - 0.5, `${row.title} is drawn over the row above`);
    }
  });

  it("a note pinned from its menu moves to the top at once, and back when unpinned", async () => {
    const newestFirst = ["Newest", "A title long enough to be cut by the sidebar's width on any screen", "Middle", "Merge during renamed", "Oldest"];
    assert.deepEqual(await treeTitles(), newestFirst);
    for (const [item, expected] of [
      ["★ Pin note", ["Oldest", ...newestFirst.slice(0, 4)]],
      ["☆ Unpin note", newestFirst],
    ]) {
      await page.locator(".sidebar .note-item", { hasText: "Oldest" }).click({ button: "right" });
      // The order is read in the same turn as the star: no list read from the core comes between.
      const seen = page.waitForFunction(
        (pinned) =>
          [...document.querySelectorAll(".sidebar .note-item")].some(
            (row) => row.textContent.startsWith("Oldest") && row.classList.contains("pinned") === pinned,
          ) && [...document.querySelectorAll(".sidebar .note-item .note-item-title")].map((t) => t.textContent),
        item === "★ Pin note",
      );
      await page.getByRole("button", { name: item }).click();
      assert.deepEqual(await (await seen).jsonValue(), expected, item);
    }
    // The core agrees with what the page showed.
    assert.deepEqual(
      (await ipc(bridge, "list_notes", { folderId: null })).map((note) => note.title),
      newestFirst,
    );
  });
});
