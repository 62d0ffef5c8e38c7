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
  const finished = [];
  const open = new Set();
  let lastActivity = Date.now();
  const command = (request) => /\/ipc\/([a-z_]+)$/.exec(new URL(request.url()).pathname)?.[1];
  const started = (request) => {
    lastActivity = Date.now();
    const name = command(request);
    if (!name) return;
    open.add(request);
    sent.push(name);
  };
  const ended = (request) => {
    lastActivity = Date.now();
    if (open.delete(request)) finished.push(command(request));
  };
  page.on("request", started);
  page.on("requestfinished", ended);
  page.on("requestfailed", ended);
  return {
    sent,
    reset: () => {
      sent.splice(0);
      finished.splice(0);
    },
    /**
     * Resolves once the page has seen every named command answered. The page's own request events
     * are the clock here: the core may be seen to change before they arrive on a loaded machine.
     */
    async answered(names, limitMs = 15_000) {
      const deadline = Date.now() + limitMs;
      while (!names.every((name) => finished.includes(name))) {
        if (Date.now() > deadline) throw new Error(`not answered within ${limitMs} ms: ${names.join(", ")}; sent: ${sent.join(", ")}`);
        await page.waitForTimeout(50);
      }
    },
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
        await watcher.answered(["save_note", "list_notes"]);
        await watcher.settled();

        const before = await storedRev(setup.note);
        watcher.reset();
        await page.locator(".md-textarea").press("End");
        await page.keyboard.type("x");
        await watcher.answered(["save_note", "list_notes"]);
        await watcher.settled();
        assert.ok((await storedRev(setup.note)) > before, "the keystroke was saved");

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
