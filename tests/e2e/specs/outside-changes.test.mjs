// The note open in the editor changes underneath it: the folder watch imports an outside edit of
// its file, a web pull brings another device's edit, a manual import reads the folder. What the
// user typed meanwhile and the outside change both survive.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { ipc, openVaultSession, routeWebSyncTo, startBridge, startWebStandin, TEST_PHRASE } from "../support/harness.mjs";


let session;
let bridge;
let page;
let standin;
let folder;
before(async () => {
  standin = await startWebStandin();
  session = await openVaultSession("Outside", "outside-pass-1", {
    beforeLoad: async (page) => {
      await routeWebSyncTo(page, standin.url);
    },
  });
  ({ bridge, page } = session);
  await ipc(bridge, "identity_set_from_phrase", { mnemonic: TEST_PHRASE });
  folder = mkdtempSync(join(tmpdir(), "quorvel-outside-"));
});
after(async () => {
  await ipc(bridge, "watch_folder_stop", {}).catch(() => undefined);
  await session?.close();
  standin?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const bodyArea = () => page.locator(".md-textarea");
const load = (id) => ipc(bridge, "load_note", { id });

async function until(what, check, limit = 30_000) {
  const deadline = Date.now() + limit;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await page.waitForTimeout(100);
  }
  assert.fail(`${what} did not happen within ${limit} ms`);
}

/** A note written in the page and left open in the editor, once the core holds it as typed. */
async function openedNote(title, body) {
  await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
  await page.locator(".title-input").fill(title);
  if (!(await bodyArea().isVisible())) await page.locator(".note-editor").getByRole("button", { name: "Split", exact: true }).click();
  await bodyArea().fill(body);
  const id = await until(`the stored note ${title}`, async () => {
    const found = (await ipc(bridge, "list_notes", { folderId: null })).find((n) => n.title === title);
    return found && (await load(found.id)).body === body ? found.id : false;
  });
  // The draft's last save is back once the page shows no save under way.
  await page.locator(".editor-footer .status", { hasText: /saved/i }).waitFor();
  await page.waitForTimeout(1000);
  await page.locator(".editor-footer .status", { hasText: /saved/i }).waitFor();
  return id;
}

/** Holds the page's saves until `release` is called: typing then stays unsaved in the editor. */
async function holdSaves() {
  let release;
  const gate = new Promise((resolve) => (release = resolve));
  const held = [];
  await page.route("**/ipc/save_note", async (route) => {
    held.push(route);
    await gate;
    await route.continue();
  });
  return {
    held,
    async release() {
      release();
      await page.unroute("**/ipc/save_note");
    },
  };
}

async function typeAtEnd(text) {
  await bodyArea().focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
}

function fileOf(id) {
  for (const name of readdirSync(folder)) {
    if (!name.endsWith(".md")) continue;
    const path = join(folder, name);
    if (readFileSync(path, "utf8").includes(id)) return path;
  }
  assert.fail(`no exported file holds ${id}`);
}

function editFile(path, from, to) {
  const text = readFileSync(path, "utf8");
  assert.ok(text.includes(from), `${path} holds ${from}`);
  writeFileSync(path, text.replace(from, to));
}

describe("an open note changed outside the editor", () => {
  it("keeps the typing and the folder watch's import, and takes a later outside edit when nothing is typed", async () => {
    const id = await openedNote("Watched", "first line\nsecond line\n");
    await ipc(bridge, "export_vault_to_dir", { targetDir: folder });
    await ipc(bridge, "watch_folder_start", { path: folder });
    const path = fileOf(id);

    const saves = await holdSaves();
    await typeAtEnd("mine");
    await until("the typed save to be sent", () => saves.held.length > 0);
    const before = (await load(id)).rev;
    editFile(path, "first line", "FIRST LINE");
    await until("the watch's import", async () => (await load(id)).body.includes("FIRST LINE"));
    assert.ok((await load(id)).rev > before);
    await saves.release();

    const merged = "FIRST LINE\nsecond line\nmine";
    await until("the merged note", async () => (await load(id)).body === merged);
    await until("the editor showing the merged text", async () => (await bodyArea().inputValue()) === merged);

    // Nothing typed since: the next outside edit shows up in the editor as it is.
    editFile(path, "FIRST LINE", "First Line Again");
    await until("the editor taking the outside edit", async () => (await bodyArea().inputValue()).includes("Again"));
    assert.equal(await bodyArea().inputValue(), "First Line Again\nsecond line\nmine");
    // The editor's save of what it took writes nothing back over it.
    await page.waitForTimeout(1000);
    assert.equal((await load(id)).body, "First Line Again\nsecond line\nmine");
    await ipc(bridge, "watch_folder_stop", {});
  });

  it("leaves the caret, the selection and the scroll where the user was when an outside edit is taken in", async () => {
    const lines = Array.from({ length: 120 }, (_, i) => `line ${i + 1}`);
    const id = await openedNote("Caret kept", `${lines.join("\n")}\n`);
    await ipc(bridge, "export_vault_to_dir", { targetDir: folder });
    await ipc(bridge, "watch_folder_start", { path: folder });
    const path = fileOf(id);

    // The caret in line 80, after "line 8", the text area scrolled to show it.
    await bodyArea().focus();
    const caretAt = lines.slice(0, 79).join("\n").length + 1 + "line 8".length;
    await bodyArea().evaluate((area, at) => {
      area.setSelectionRange(at, at);
      area.scrollTop = area.scrollHeight / 2;
    }, caretAt);
    const scrolled = await bodyArea().evaluate((area) => area.scrollTop);
    assert.ok(scrolled > 0, "the text area scrolls");
    await page.keyboard.type("X");
    await until("the typed letter stored", async () => (await load(id)).body.includes("line 8X0"));
    await page.locator(".editor-footer .status", { hasText: /saved/i }).waitFor();

    // Outside: line 2 grows, and a line goes in above the caret.
    editFile(path, "line 2\n", "line 2, edited outside\nan added line\n");
    await until("the editor taking the outside edit", async () => (await bodyArea().inputValue()).includes("an added line"));
    const shift = ", edited outside\nan added line".length;
    const area = await bodyArea().evaluate((el) => ({ start: el.selectionStart, end: el.selectionEnd, top: el.scrollTop, focused: document.activeElement === el }));
    assert.deepEqual(area, { start: caretAt + 1 + shift, end: caretAt + 1 + shift, top: scrolled, focused: true });
    await page.keyboard.type("Y");
    await until("the next letter stored where the caret was", async () => (await load(id)).body.includes("line 8XY0"));
    assert.ok((await load(id)).body.includes("an added line"));

    // A selection keeps covering the same characters.
    const selected = (await bodyArea().inputValue()).indexOf("line 100");
    await bodyArea().evaluate((el, at) => el.setSelectionRange(at, at + "line 100".length), selected);
    await page.locator(".editor-footer .status", { hasText: /saved/i }).waitFor();
    editFile(path, "line 1\n", "");
    await until("the editor taking the removal", async () => !(await bodyArea().inputValue()).startsWith("line 1\n"));
    const kept = await bodyArea().evaluate((el) => el.value.slice(el.selectionStart, el.selectionEnd));
    assert.equal(kept, "line 100");
    await ipc(bridge, "watch_folder_stop", {});
  });

  it("keeps the typing and another device's edit brought by a pull", async () => {
    const id = await openedNote("Pulled", "alpha\nbeta\n");
    await ipc(bridge, "web_push_vault", { baseUrl: standin.url });
    // Another device with the same identity edits the note and pushes.
    const other = await startBridge();
    try {
      const vault = await ipc(other, "vaults_create_local", { name: "Other" });
      await ipc(other, "open_vault", { vaultId: vault.id, passphrase: "other-pass-1" });
      await ipc(other, "identity_set_from_phrase", { mnemonic: TEST_PHRASE });
      await ipc(other, "web_pull_vault", { baseUrl: standin.url });
      await ipc(other, "save_note", { id, title: "Pulled", body: "ALPHA\nbeta\n", folderId: null, tags: [] });
      await ipc(other, "web_push_vault", { baseUrl: standin.url });
    } finally {
      await other.stop();
      other.removeData();
    }

    const saves = await holdSaves();
    await typeAtEnd("gamma");
    await until("the typed save to be sent", () => saves.held.length > 0);
    await page.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Sync…" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("button", { name: "Pull ↓" }).click();
    await until("the pull", async () => (await load(id)).body.includes("ALPHA"));
    await dialog.getByRole("button", { name: "Close" }).click();
    await saves.release();

    const merged = "ALPHA\nbeta\ngamma";
    await until("the merged note", async () => (await load(id)).body === merged);
    await until("the editor showing the merged text", async () => (await bodyArea().inputValue()) === merged);
  });

  it("keeps the typing and a manual import's change, and shows a conflict where both changed one line", async () => {
    const importFolder = mkdtempSync(join(tmpdir(), "quorvel-import-"));
    try {
      const id = await openedNote("Imported", "same line\nother\n");
      await ipc(bridge, "export_vault_to_dir", { targetDir: importFolder });
      const saves = await holdSaves();
      await bodyArea().focus();
      await page.keyboard.press("Control+Home");
      await page.keyboard.press("End");
      await page.keyboard.type(" typed");
      await until("the typed save to be sent", () => saves.held.length > 0);

      for (const name of readdirSync(importFolder)) {
        const path = join(importFolder, name);
        if (name.endsWith(".md") && readFileSync(path, "utf8").includes(id)) editFile(path, "same line", "same line from the file");
      }
      await page.route("**/ipc/host/open_folder_dialog", (route) =>
        route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(importFolder) }),
      );
      page.once("dialog", (dialog) => void dialog.accept());
      await page.getByRole("button", { name: "More actions" }).click();
      await page.getByRole("menuitem", { name: "Import vault…" }).click();
      await until("the import", async () => (await load(id)).body.includes("from the file"));
      await page.unroute("**/ipc/host/open_folder_dialog");
      await saves.release();

      const stored = await until("the merged note", async () => {
        const body = (await load(id)).body;
        return body.includes("<<<<<<<") ? body : false;
      });
      assert.match(stored, /same line typed/);
      assert.match(stored, /same line from the file/);
      assert.match(stored, /other/);
      await until("the editor showing the conflict", async () => (await bodyArea().inputValue()) === stored);
    } finally {
      rmSync(importFolder, { recursive: true, force: true });
    }
  });
});
