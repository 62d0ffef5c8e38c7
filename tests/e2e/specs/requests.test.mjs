import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { ipc, openVaultSession, unlockAgain } from "../support/harness.mjs";

let session;
let bridge;
let page;
let folderId;

before(async () => {
  session = await openVaultSession("Counting", "count-pass-1");
  ({ bridge, page } = session);
  folderId = await ipc(bridge, "create_folder", { name: "Counted", parentId: null });
  await ipc(bridge, "save_note", { id: null, title: "Loose", body: "", folderId: null, tags: ["t"] });
  await ipc(bridge, "save_note", { id: null, title: "Filed", body: "", folderId, tags: ["t"] });
  await unlockAgain(page, "count-pass-1");
});
after(async () => {
  await session?.close();
});

/** Commands the page sends to the core, and whether any of its requests is still open. */
function watchCommands() {
  const sent = [];
  const open = new Set();
  let lastActivity = Date.now();
  const started = (request) => {
    lastActivity = Date.now();
    const match = /\/ipc\/([a-z_]+)$/.exec(new URL(request.url()).pathname);
    if (!match) return;
    open.add(request);
    sent.push(match[1]);
  };
  const ended = (request) => {
    lastActivity = Date.now();
    open.delete(request);
  };
  page.on("request", started);
  page.on("requestfinished", ended);
  page.on("requestfailed", ended);
  return {
    sent,
    reset: () => sent.splice(0),
    /** Resolves once no request has been open or started for `quietMs`. */
    async settled(quietMs = 600, limitMs = 15_000) {
      const deadline = Date.now() + limitMs;
      while (open.size > 0 || Date.now() - lastActivity < quietMs) {
        if (Date.now() > deadline) throw new Error(`requests still open after ${limitMs} ms: ${sent.join(", ")}`);
        await page.waitForTimeout(50);
      }
    },
    stop() {
      page.off("request", started);
      page.off("requestfinished", ended);
      page.off("requestfailed", ended);
    },
  };
}

async function storedRev(title) {
  const found = (await ipc(bridge, "list_notes", { folderId: null })).find((n) => n.title === title);
  return (await ipc(bridge, "load_note", { id: found.id })).rev;
}

const SETUPS = [
  { name: "all notes in the sidebar", note: "Loose", row: ".sidebar .note-item", prepare: async () => undefined },
  {
    name: "a folder's notes in the note list",
    note: "Filed",
    row: ".note-list-item",
    prepare: async () => {
      await page.getByRole("button", { name: "Toggle note list" }).click();
      await page.locator(".sidebar .folder", { hasText: "Counted" }).dblclick();
      await page.locator(".note-list-scope-label", { hasText: "Counted" }).waitFor();
    },
  },
];

describe("requests to the core", () => {
  for (const setup of SETUPS) {
    it(`sends each command at most once, five at most, for one keystroke's autosave (${setup.name})`, async (t) => {
      const watcher = watchCommands();
      try {
        await setup.prepare();
        await page.locator(setup.row, { hasText: setup.note }).first().click();
        await page.waitForFunction((t) => document.querySelector(".title-input")?.value === t, setup.note);
        // A note shown for 800 ms is saved once; that save and its refresh are not the keystroke's.
        const shownRev = await storedRev(setup.note);
        for (let i = 0; i < 150 && (await storedRev(setup.note)) === shownRev; i++) await page.waitForTimeout(100);
        await watcher.settled();

        const before = await storedRev(setup.note);
        watcher.reset();
        await page.locator(".md-textarea").press("End");
        await page.keyboard.type("x");
        for (let i = 0; i < 150 && (await storedRev(setup.note)) === before; i++) await page.waitForTimeout(100);
        assert.ok((await storedRev(setup.note)) > before, "the keystroke was saved");
        await watcher.settled();

        const sent = [...watcher.sent];
        t.diagnostic(`sent: ${sent.join(", ")}`);
        const repeated = sent.filter((name, index) => sent.indexOf(name) !== index);
        assert.deepEqual(repeated, [], `commands sent twice: ${sent.join(", ")}`);
        assert.ok(sent.length <= 5, `more than five commands: ${sent.join(", ")}`);
        assert.ok(sent.includes("save_note") && sent.includes("list_notes"), `the save and the list refresh: ${sent.join(", ")}`);
      } finally {
        watcher.stop();
      }
    });
  }
});
