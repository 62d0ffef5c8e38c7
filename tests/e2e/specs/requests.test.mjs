import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { watchCommands } from "../support/commands.mjs";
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
      const watcher = watchCommands(page);
      try {
        await setup.prepare();
        await page.locator(setup.row, { hasText: setup.note }).first().click();
        await page.waitForFunction((t) => document.querySelector(".title-input")?.value === t, setup.note);
        // What showing the note loads is not the keystroke's.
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
