import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { watchCommands } from "../support/commands.mjs";
import { ipc, openVaultSession, unlockAgain } from "../support/harness.mjs";

let session;
let bridge;
let page;

const READINGS = [
  { name: "opened from the sidebar", read: async () => undefined },
  {
    name: "shown in every view",
    read: async () => {
      for (const view of ["Edit", "Preview", "Split"]) await editorButton(view).click();
    },
  },
  {
    name: "shown in rich mode and back",
    read: async () => {
      await editorButton("Rich").click();
      await page.locator(".rich-editor p").first().waitFor();
      await editorButton("MD").click();
      await page.locator(".md-textarea").waitFor();
    },
  },
];

const titleOf = (reading) => `Read ${reading.name}`;

before(async () => {
  session = await openVaultSession("Reading", "read-pass-1");
  ({ bridge, page } = session);
  await ipc(bridge, "save_note", { id: null, title: "Elsewhere", body: "another note", folderId: null, tags: [] });
  for (const reading of READINGS) {
    const body = "# Read me\n\nWith a [[Elsewhere]] link, *emphasis* and a list:\n\n- one\n- two";
    await ipc(bridge, "save_note", { id: null, title: titleOf(reading), body, folderId: null, tags: ["kept"] });
  }
  await unlockAgain(page, "read-pass-1");
});
after(async () => {
  await session?.close();
});

const editorButton = (name) => page.locator(".note-editor").getByRole("button", { name, exact: true });

async function stored(title) {
  const found = (await ipc(bridge, "list_notes", { folderId: null })).find((n) => n.title === title);
  return ipc(bridge, "load_note", { id: found.id });
}

async function show(title) {
  await page.locator(".sidebar .note-item", { hasText: title }).first().click();
  await page.waitForFunction((t) => document.querySelector(".title-input")?.value === t, title);
}

/** Longer than the autosave delay: a save that showing a note set going has been sent by then. */
const PAST_AUTOSAVE_MS = 2_000;

describe("reading a note", () => {
  for (const reading of READINGS) {
    it(`never writes a stored note that is only read (${reading.name})`, async () => {
      const title = titleOf(reading);
      const before = await stored(title);
      // Another note first, so that this one is shown afresh.
      await show("Elsewhere");
      const watcher = watchCommands(page);
      try {
        await show(title);
        await reading.read();
        await watcher.settled(PAST_AUTOSAVE_MS);
        assert.ok(!watcher.sent.includes("save_note"), `sent: ${watcher.sent.join(", ")}`);
        const after = await stored(title);
        assert.deepEqual([after.rev, after.updated_at], [before.rev, before.updated_at]);
      } finally {
        watcher.stop();
      }
    });
  }

  it("stores a draft shown for a while once, and does not write it again", async () => {
    const count = async () => (await ipc(bridge, "list_notes", { folderId: null })).length;
    const notesBefore = await count();
    const watcher = watchCommands(page);
    try {
      await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
      await watcher.answered(["save_note"]);
      await watcher.settled(PAST_AUTOSAVE_MS);
      assert.equal(watcher.sent.filter((name) => name === "save_note").length, 1, `sent: ${watcher.sent.join(", ")}`);
      assert.equal(await count(), notesBefore + 1);
    } finally {
      watcher.stop();
    }
  });
});
