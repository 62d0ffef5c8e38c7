import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { artifactPath, emit, ipc, openVaultSession, runFromPalette as run, TEST_PHRASE } from "../support/harness.mjs";

const ADDRESS = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";

let session;
let bridge;
let page;
/** Every question the page put to the desktop's message box, answered yes. */
let questions = [];

before(async () => {
  session = await openVaultSession("Palette", "palette-pass", {
    beforeLoad: async (page) => {
      await page.route("**/ipc/host/message_dialog", async (route) => {
        const args = JSON.parse(route.request().postData() ?? "{}");
        questions.push(args);
        await route.fulfill({ status: 200, contentType: "application/json", body: args.kind === "confirm" ? "true" : "null" });
      });
    },
  });
  ({ bridge, page } = session);
});
after(async () => {
  await session?.close();
});

const notesTitled = async (title) =>
  (await ipc(bridge, "list_notes", { folderId: null })).filter((note) => note.title === title);

async function waitFor(condition, what, limitMs = 10_000) {
  const deadline = Date.now() + limitMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

describe("command palette", () => {
  it("opens with Ctrl+Shift+P and runs New note by typing", async () => {
    const tabsBefore = await page.locator(".tab").count();
    await page.keyboard.press("Control+Shift+P");
    const input = page.getByPlaceholder("Run a command…");
    await input.waitFor();
    assert.equal(await input.evaluate((el) => el === document.activeElement), true);
    await input.pressSequentially("new");
    const rows = page.locator(".palette-row");
    assert.deepEqual((await rows.locator(".palette-label").allTextContents()).slice(0, 2), ["New note", "New tab"]);
    assert.equal(await rows.first().locator(".palette-hint").textContent(), "Ctrl+N");
    await page.keyboard.press("Enter");
    await page.locator(".palette").waitFor({ state: "detached" });
    await page.waitForFunction((n) => document.querySelectorAll(".tab").length === n + 1, tabsBefore);
    assert.equal(await page.locator(".tab.active .tab-title").textContent(), "New note");
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("quorvel-palette-recents"))), ["new-note"]);
  });

  it("is used by keys alone: arrows move, Escape closes, the last run comes first under Recent", async () => {
    await page.keyboard.press("Control+Shift+P");
    await page.locator(".palette").waitFor();
    assert.equal(await page.locator(".palette-heading").textContent(), "Recent");
    assert.equal(await page.locator(".palette-row.selected .palette-label").textContent(), "New note");
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.locator(".palette-row.selected .palette-label").textContent(), "New note");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.locator(".palette-row.selected .palette-label").textContent(), "New tab");
    await page.keyboard.type("zzzq");
    assert.equal(
      await page.locator(".palette-empty").textContent(),
      "No matches. Try removing words — fuzzy search matches any subset.",
    );
    await page.keyboard.press("Escape");
    await page.locator(".palette").waitFor({ state: "detached" });
  });

  it("cheat sheet names ⌘ and ⌥ Ctrl and Alt and keeps ⇧", async () => {
    await page.keyboard.press("Control+/");
    const sheet = page.getByRole("dialog", { name: "Keyboard shortcuts" });
    await sheet.waitFor();
    const text = await sheet.textContent();
    assert.ok(!/[⌘⌥]/.test(text), text);
    const caps = (label) => sheet.locator(".cs-row", { hasText: label }).first().locator("kbd").allTextContents();
    assert.equal((await caps("Command palette")).join(" "), "Ctrl ⇧ P");
    assert.equal((await caps("Toggle sidebar")).join(" "), "Alt Ctrl 1");
    assert.ok(text.includes("Quick capture (global)Ctrl⇧Space"), text);
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
  });
});

const runFromPalette = (label) => run(page, label);

describe("trash", () => {
  it("restores a note, then empties two with one purge after another", async () => {
    const ids = [];
    for (const title of ["Trash one", "Trash two", "Trash three"]) {
      const id = await ipc(bridge, "save_note", { id: null, title, body: title, folderId: null, tags: ["bin"] });
      await ipc(bridge, "delete_note", { id });
      ids.push(id);
    }
    await runFromPalette("Open Trash");
    const dialog = page.getByRole("dialog", { name: "Trash" });
    await dialog.locator(".trash-row").nth(2).waitFor();
    const row = dialog.locator(".trash-row", { hasText: "Trash one" });
    assert.match(await row.locator(".trash-meta").textContent(), /^Deleted .+ · #bin$/);
    await row.getByRole("button", { name: "Restore" }).click();
    await page.locator(".toast", { hasText: "Restored" }).waitFor();
    // The list is asked for again after the restore: the third row goes once its reply is in.
    await dialog.locator(".trash-row").nth(2).waitFor({ state: "detached" });
    assert.equal(await dialog.locator(".trash-row").count(), 2);
    assert.equal((await notesTitled("Trash one")).length, 1);

    questions = [];
    await dialog.getByRole("button", { name: "Empty trash" }).click();
    await dialog.getByText("Trash is empty.").waitFor();
    assert.deepEqual(questions, [{ kind: "confirm", message: "Permanently delete all 2 notes in trash? Cannot be undone." }]);
    assert.deepEqual(await ipc(bridge, "list_trashed_notes"), []);
    assert.equal(await dialog.getByRole("button", { name: "Empty trash" }).isDisabled(), true);
    await dialog.getByRole("button", { name: "Close" }).click();
    await dialog.waitFor({ state: "detached" });
  });

  it("asks before deleting one for good, naming an untitled note so, and keeps it when refused", async () => {
    const id = await ipc(bridge, "save_note", { id: null, title: "", body: "nameless", folderId: null, tags: [] });
    await ipc(bridge, "delete_note", { id });
    // The click only starts the question: the refusal must have been given before the route goes.
    let refused;
    const answered = new Promise((resolve) => (refused = resolve));
    const refuse = async (route) => {
      await route.fulfill({ status: 200, contentType: "application/json", body: "false" });
      refused();
    };
    await page.route("**/ipc/host/message_dialog", refuse);
    await runFromPalette("Open Trash");
    const dialog = page.getByRole("dialog", { name: "Trash" });
    const row = dialog.locator(".trash-row", { hasText: "(untitled)" });
    await row.getByRole("button", { name: "Delete forever" }).click();
    await answered;
    await page.unroute("**/ipc/host/message_dialog", refuse);
    assert.equal((await ipc(bridge, "list_trashed_notes")).length, 1);

    questions = [];
    await row.getByRole("button", { name: "Delete forever" }).click();
    await dialog.getByText("Trash is empty.").waitFor();
    assert.deepEqual(questions, [{ kind: "confirm", message: 'Permanently delete "(untitled)"? This cannot be undone.' }]);
    await dialog.getByRole("button", { name: "Close" }).click();
  });
});

describe("diagnostics", () => {
  it("a run passes and leaves its test note, with its attachment, in the trash", async () => {
    const trashedBefore = await ipc(bridge, "list_trashed_notes");
    await runFromPalette("Run diagnostics");
    const panel = page.getByRole("dialog", { name: "Diagnostics" });
    await panel.locator(".diag-row", { hasText: "Cleanup" }).waitFor();
    await panel.getByRole("button", { name: "Re-run" }).and(page.locator(":enabled")).waitFor();
    assert.deepEqual(await panel.locator(".diag-row b.diag-fail").allTextContents(), []);
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });

    const trashed = await ipc(bridge, "list_trashed_notes");
    const added = trashed.filter((note) => !trashedBefore.some((before) => before.id === note.id));
    assert.deepEqual(
      added.map((note) => [note.title, note.tags]),
      [["__diag_test_note__", ["_diag"]]],
    );
    const attachments = await ipc(bridge, "list_attachments", { noteId: added[0].id });
    assert.deepEqual(
      attachments.map((attachment) => [attachment.filename, attachment.mime, attachment.size]),
      [["diag-test.png", "image/png", 70]],
    );
  });
});

describe("templates", () => {
  it("Ctrl+Shift+N picks Meeting: a draft with its body and tag, saved as a note", async () => {
    await page.keyboard.press("Control+Shift+N");
    const picker = page.getByRole("dialog", { name: "Pick a template" });
    await picker.waitFor();
    assert.deepEqual(await picker.locator(".tmpl-name").allTextContents(), [
      "Blank",
      "Meeting",
      "Daily journal",
      "Research note",
      "Project plan",
    ]);
    await picker.getByRole("button", { name: /Meeting/ }).click();
    await picker.waitFor({ state: "detached" });
    assert.equal(await page.locator(".tab.active .tab-title").textContent(), "Meeting");
    let saved;
    await waitFor(async () => {
      const notes = await ipc(bridge, "list_notes", { folderId: null });
      saved = notes.find((note) => note.tags.includes("meeting"));
      return saved !== undefined;
    }, "the template's note to be saved");
    const note = await ipc(bridge, "load_note", { id: saved.id });
    assert.match(note.body, /^# Meeting — \d{4}-\d{2}-\d{2}\n\n\*\*Attendees:\*\*\n-\n/);
    assert.ok(note.body.endsWith("## Action items\n- [ ]\n"), JSON.stringify(note.body));
  });
});

describe("identity dialog", () => {
  it("refuses a phrase with a wrong checksum without echoing its words", async () => {
    await page.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Identity…" }).click();
    const dialog = page.getByRole("dialog", { name: "Identity & proof of authorship" });
    await dialog.getByText("Not connected").waitFor();
    await dialog.getByPlaceholder("word1 word2 word3 … (12 words)").fill(TEST_PHRASE.replace(/about$/, "abandon"));
    await dialog.getByRole("button", { name: "Import" }).click();
    const message = dialog.locator(".dialog-message.err");
    await message.waitFor();
    const text = await message.textContent();
    assert.match(text, /checksum/);
    assert.ok(!text.includes("abandon"), text);
  });

  it("imports the standard test phrase, shows its address, and forgets it", async () => {
    const dialog = page.getByRole("dialog", { name: "Identity & proof of authorship" });
    const field = dialog.getByPlaceholder("word1 word2 word3 … (12 words)");
    await field.fill(`  ${TEST_PHRASE}\n`);
    await dialog.getByRole("button", { name: "Import" }).click();
    await dialog.getByText(`Identity set. Solana address: ${ADDRESS}`).waitFor();
    await dialog.locator(".identity-address", { hasText: ADDRESS }).waitFor();
    assert.equal(await field.inputValue(), "");
    assert.deepEqual(await ipc(bridge, "identity_info"), { configured: true, solana_address: ADDRESS });
    await page.screenshot({ path: artifactPath("identity-dialog.png") });

    questions = [];
    await dialog.getByRole("button", { name: "Forget identity" }).click();
    await dialog.getByText("Identity removed.").waitFor();
    assert.equal(questions[0]?.message, "Forget identity on this device? Note proofs already signed remain valid.");
    assert.equal((await ipc(bridge, "identity_info")).configured, false);
    await dialog.getByRole("button", { name: "Close" }).click();
  });
});

describe("notes made outside the page", () => {
  it("show in the palette even while an older list is on its way", async () => {
    // With no note open, nothing saved on the way asks for the list again.
    await run(page, "Go to: All notes");
    await page.locator(".editor-pane").waitFor({ state: "detached" });
    // The list asked before the note was stored comes back only after the palette has opened.
    let release;
    const released = new Promise((done) => (release = done));
    let asked;
    const askedOnce = new Promise((done) => (asked = done));
    await page.route(
      "**/ipc/list_notes",
      async (route) => {
        const stale = await route.fetch();
        asked();
        await released;
        await route.fulfill({ response: stale });
      },
      { times: 1 },
    );
    const toggle = page.getByRole("button", { name: "Toggle note list" });
    await toggle.click();
    await askedOnce;
    await ipc(bridge, "save_note", { id: null, title: "Made meanwhile", body: "", folderId: null, tags: [] });
    await page.keyboard.press("Control+Shift+P");
    await page.getByPlaceholder("Run a command…").fill("Open note: Made meanwhile");
    release();
    await page.locator(".palette-row", { hasText: "Open note: Made meanwhile" }).first().waitFor();
    await page.keyboard.press("Escape");
    await page.locator(".palette").waitFor({ state: "detached" });
    await toggle.click();
    await page.locator(".note-list").waitFor({ state: "detached" });
  });
});

describe("inspector", () => {
  it("Ctrl+Alt+I shows the open note's details, links and identity", async () => {
    const target = await ipc(bridge, "save_note", { id: null, title: "Target", body: "t", folderId: null, tags: ["x", "y"] });
    await ipc(bridge, "save_note", { id: null, title: "Source", body: "see [[Target]]", folderId: null, tags: [] });
    await runFromPalette("Open note: Target");
    await page.locator(".tab.active", { hasText: "Target" }).waitFor();
    await page.keyboard.press("Control+Alt+I");
    const inspector = page.locator(".inspector");
    await inspector.waitFor();
    await inspector.locator(".insp-row", { hasText: "Note ID" }).getByText(target).waitFor();
    assert.equal(await inspector.locator(".insp-row", { hasText: "Tags" }).locator(".insp-value").textContent(), "#x #y");
    await inspector.getByRole("tab", { name: "Links" }).click();
    await inspector.getByRole("button", { name: "← Source" }).waitFor();
    await inspector.getByRole("tab", { name: "Sync" }).click();
    await inspector.getByRole("button", { name: "Pull" }).waitFor();
    await inspector.getByRole("button", { name: "Push" }).waitFor();
    await inspector.getByRole("tab", { name: "ID" }).click();
    await inspector.getByText("not connected").waitFor();
    assert.equal(await inspector.getByRole("button", { name: "Link" }).isDisabled(), true);
    await inspector.getByPlaceholder("word1 word2 word3 …").fill(TEST_PHRASE);
    await inspector.getByRole("button", { name: "Link" }).click();
    await inspector.getByText(`Linked: ${ADDRESS.slice(0, 8)}…${ADDRESS.slice(-6)}`).waitFor();
    await inspector.getByRole("button", { name: ADDRESS }).waitFor();

    await inspector.getByRole("tab", { name: "Proof" }).click();
    await inspector.getByText("Not yet proved.").waitFor();
    const proof = await ipc(bridge, "prove_note", { noteId: target });
    await inspector.getByRole("tab", { name: "Info" }).click();
    await inspector.getByRole("tab", { name: "Proof" }).click();
    await inspector.getByText("Signed locally").waitFor();
    const value = (label) => inspector.locator(".insp-row", { hasText: label }).locator(".insp-value").textContent();
    assert.equal(await value("Signer"), ADDRESS);
    assert.equal(await value("Hash"), proof.note_hash_hex);
    assert.equal(await value("Verified"), "yes");
    await inspector.getByRole("button", { name: "Close inspector" }).click();
    await inspector.waitFor({ state: "detached" });
    await ipc(bridge, "identity_forget");
  });
});

describe("settings", () => {
  it("Ctrl+, opens it; the theme follows the system while it is System", async () => {
    await page.emulateMedia({ colorScheme: "dark" });
    await page.keyboard.press("Control+,");
    await page.getByRole("heading", { name: "Settings" }).waitFor();
    await page.getByRole("button", { name: "☀ Light" }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
    await page.getByRole("button", { name: "🖥 System" }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem("quorvel-settings")).theme), "system");
    await page.getByLabel("Auto sync interval (seconds)").fill("5");
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem("quorvel-settings")).auto_sync_interval), 15);
    await page.keyboard.press("Escape");
    await page.getByRole("heading", { name: "Settings" }).waitFor({ state: "detached" });
    await page.emulateMedia({ colorScheme: "dark" });
  });
});

describe("quick capture", () => {
  it("opens on the global shortcut's event and saves the typed text as a note", async () => {
    await emit(bridge, "shortcut:quick-capture");
    const dialog = page.getByRole("dialog", { name: "Quick capture" });
    const field = dialog.getByPlaceholder("Write, paste, think aloud…");
    await field.waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains("capture-text"));
    await field.fill("\n\nCaptured\nsecond line");
    await page.keyboard.press("Control+Enter");
    await dialog.waitFor({ state: "detached" });
    const [note] = await notesTitled("Captured");
    assert.ok(note, "no note titled Captured");
    assert.equal((await ipc(bridge, "load_note", { id: note.id })).body, "\n\nCaptured\nsecond line");
    await page.locator(".sidebar .note-item", { hasText: "Captured" }).first().waitFor();
  });

  it("Escape closes it without saving", async () => {
    await emit(bridge, "shortcut:quick-capture");
    const field = page.getByPlaceholder("Write, paste, think aloud…");
    await field.waitFor();
    await field.fill("never saved");
    await page.keyboard.press("Escape");
    await field.waitFor({ state: "detached" });
    assert.equal((await notesTitled("never saved")).length, 0);
  });
});
