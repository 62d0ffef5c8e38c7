import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { artifactPath, ipc, openVaultSession, unlockAgain } from "../support/harness.mjs";
import { editorAction } from "../support/editor-actions.mjs";

let session;
let bridge;
let page;
const PASSPHRASE = "editor-pass-1";

before(async () => {
  session = await openVaultSession("Editing", PASSPHRASE);
  ({ bridge, page } = session);
});
after(async () => {
  await session?.close();
});

const editor = () => page.locator(".note-editor");
const bodyArea = () => page.locator(".md-textarea");
const titleField = () => page.locator(".title-input");
const notes = () => ipc(bridge, "list_notes", { folderId: null });
const loadByTitle = async (title) => {
  const found = (await notes()).filter((n) => n.title === title);
  assert.equal(found.length, 1, `one note titled ${title}, found ${found.length}`);
  return ipc(bridge, "load_note", { id: found[0].id });
};
/** Waits until the core holds a note with this title and body. */
async function waitForStored(title, body) {
  for (let i = 0; i < 150; i++) {
    const found = (await notes()).find((n) => n.title === title);
    if (found && (body === undefined || (await ipc(bridge, "load_note", { id: found.id })).body === body)) return found.id;
    await page.waitForTimeout(100);
  }
  throw new Error(`no stored note ${title}`);
}

async function waitForStoredMatching(title, pattern) {
  let body;
  for (let i = 0; i < 50; i++) {
    const found = (await notes()).find((n) => n.title === title);
    if (found && pattern.test((body = (await ipc(bridge, "load_note", { id: found.id })).body))) return found.id;
    await page.waitForTimeout(100);
  }
  assert.fail(`note ${title} never matched ${pattern}; last body ${JSON.stringify(body)}`);
}

/** Notes stored past the page reach its lists when the vault is opened again. */
const listStoredNotes = () => unlockAgain(page, PASSPHRASE);

async function openNote(title) {
  // The list reorders after each save; a click that lands on a moving row is tried again.
  for (let attempt = 0; ; attempt++) {
    await page.locator(".sidebar .note-item", { hasText: new RegExp(`^${title}$`) }).click();
    const opened = await page
      .waitForFunction((t) => document.querySelector(".title-input")?.value === t, title, { timeout: 3000 })
      .then(() => true, () => false);
    if (opened) return;
    if (attempt === 2) assert.fail(`note ${title} did not open`);
  }
}

async function openInRich(title) {
  await openNote(title);
  await editor().getByRole("button", { name: "Rich", exact: true }).click();
  await page.locator(".rich-editor").waitFor();
}

// A 1×1 PNG.
const PNG_1X1 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

const HOSTILE = [
  '<iframe srcdoc="<script>parent.__canary=1</script>"></iframe>',
  '<img src="nothing.png" onerror="window.__canary=1">',
  "<style>body{display:none}</style>",
  '<a href="javascript:window.__canary=1" id="js-link">click me</a>',
  "[md link](javascript:window.__canary=1)",
].join("\n\n");

/** Colours ease into a new theme; the picture is taken once they have settled. */
async function showTheme(theme) {
  await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
  await page.waitForTimeout(400);
}

async function newNote(title, body) {
  await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
  await titleField().fill(title);
  if (!(await bodyArea().isVisible())) await editor().getByRole("button", { name: "Split", exact: true }).click();
  if (body !== undefined) await bodyArea().fill(body);
}

/** Commands sent by the page from now on. */
function recordCommands() {
  const sent = [];
  const onRequest = (request) => {
    const match = /\/ipc\/([a-z_]+)/.exec(request.url());
    if (request.method() === "POST" || !match) sent.push(match ? match[1] : request.url());
  };
  page.on("request", onRequest);
  return { sent, stop: () => page.off("request", onRequest) };
}

describe("note editor", () => {
  it("saves a typed note on its own and finds it after a reload", async () => {
    await newNote("Typed note", "words typed by hand");
    await page.waitForFunction(
      () => document.querySelector(".editor-footer .status")?.textContent === "Auto-saved",
      null,
      { timeout: 5000 },
    );
    const stored = await loadByTitle("Typed note");
    assert.equal(stored.body, "words typed by hand");

    await unlockAgain(page, PASSPHRASE);
    await page.locator(".sidebar .note-item", { hasText: "Typed note" }).click();
    await assert.doesNotReject(bodyArea().waitFor());
    assert.equal(await bodyArea().inputValue(), "words typed by hand");
  });

  it("keeps each text in its own note when notes are switched within 800 ms", async () => {
    const a = await ipc(bridge, "save_note", { id: null, title: "Switch A", body: "", folderId: null, tags: [] });
    const b = await ipc(bridge, "save_note", { id: null, title: "Switch B", body: "", folderId: null, tags: [] });
    await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
    await page.locator(".sidebar .note-item", { hasText: "Switch A" }).click();
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Switch A");
    await bodyArea().fill("text of A");
    await page.locator(".sidebar .note-item", { hasText: "Switch B" }).click();
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Switch B");
    await bodyArea().fill("text of B");
    await page.locator(".sidebar .note-item", { hasText: "Switch A" }).click();
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Switch A");
    await page.waitForTimeout(1500);
    assert.equal((await ipc(bridge, "load_note", { id: a })).body, "text of A");
    assert.equal((await ipc(bridge, "load_note", { id: b })).body, "text of B");
    assert.equal(await bodyArea().inputValue(), "text of A");
  });

  it("opens the note clicked while the previous note's save comes back, and keeps each text in its note", async () => {
    const a = await ipc(bridge, "save_note", { id: null, title: "Race A", body: "alpha", folderId: null, tags: [] });
    const b = await ipc(bridge, "save_note", { id: null, title: "Race B", body: "beta", folderId: null, tags: [] });
    await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
    await page.locator(".sidebar .note-item", { hasText: "Race A" }).click();
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Race A");
    // B's first load is held back until A's save, its reload and the refresh after it have all come back.
    let held = false;
    let release;
    const released = new Promise((done) => (release = done));
    await page.route("**/ipc/load_note", async (route) => {
      if (!held && JSON.parse(route.request().postData()).id === b) {
        held = true;
        await new Promise((done) => setTimeout(done, 700));
        await route.continue();
        release();
        return;
      }
      await route.continue();
    });
    try {
      await bodyArea().fill("alpha one");
      await page.keyboard.press("Control+s");
      await page.locator(".sidebar .note-item", { hasText: "Race B" }).click();
      await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Race B", null, { timeout: 30000 });
      await Promise.race([released, page.waitForTimeout(30000)]);
      await bodyArea().fill("beta two");
      await page.keyboard.press("Control+s");
      await waitForStored("Race B", "beta two");
      await waitForStored("Race A", "alpha one");
    } finally {
      await page.unrouteAll({ behavior: "wait" });
    }
    const [storedA, storedB] = [await ipc(bridge, "load_note", { id: a }), await ipc(bridge, "load_note", { id: b })];
    assert.deepEqual([storedA.title, storedA.body], ["Race A", "alpha one"]);
    assert.deepEqual([storedB.title, storedB.body], ["Race B", "beta two"]);
  });

  it("saves a draft once even when a second save starts before the first returns", async () => {
    const before = (await notes()).length;
    await newNote("Draft twice");
    await page.keyboard.press("Control+s");
    await bodyArea().fill("more");
    await page.keyboard.press("Control+s");
    await page.waitForTimeout(1500);
    assert.equal((await notes()).length, before + 1);
    assert.equal((await loadByTitle("Draft twice")).body, "more");
  });

  it("pastes an image into a draft, saving the draft first, and shows it in the preview", async () => {
    await newNote("With picture");
    await page.evaluate(() => localStorage.setItem("quorvel-view-mode", "split"));
    await editor().getByRole("button", { name: "Split" }).click();
    // A 1×1 PNG.
    await bodyArea().focus();
    await page.evaluate((b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], "dot.png", { type: "image/png" }));
      const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
      document.querySelector(".md-textarea").dispatchEvent(event);
    }, PNG_1X1);
    await page.waitForFunction(() => document.querySelector(".md-preview img")?.getAttribute("src")?.startsWith("blob:"));
    await page.waitForFunction(() => document.querySelector(".md-preview img")?.naturalWidth === 1);
    await page.waitForTimeout(1000);
    const stored = await loadByTitle("With picture");
    assert.match(stored.body, /\n!\[dot\.png\]\(quorvel-attachment:[0-9a-f-]+\)\n/);
    const attachments = await ipc(bridge, "list_attachments", { noteId: stored.id });
    assert.equal(attachments.length, 1);
  });

  it("exports the note to the file chosen in the save dialog", async () => {
    await newNote("Exported: one/two", "# Out\n\nto a file");
    await waitForStored("Exported: one/two", "# Out\n\nto a file");
    const folder = mkdtempSync(join(tmpdir(), "quorvel-export-"));
    const target = join(folder, "chosen.md");
    let proposed;
    await page.route("**/ipc/host/save_file_dialog", (route) => {
      proposed = JSON.parse(route.request().postData()).defaultName;
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(target) });
    });
    try {
      await (await editorAction(page, "Export")).click();
      await page.locator(".toast", { hasText: `Exported to ${target}` }).waitFor();
      assert.equal(proposed, "Exported: one/two.md");
      // A save of the draft's taken-over tags may still land after the export and raise the
      // revision; the file holds the revision it was exported at.
      const written = readFileSync(target, "utf8");
      const exportedRev = Number(/\nrev: (\d+)\n/.exec(written)?.[1]);
      assert.ok(exportedRev >= 1 && exportedRev <= (await loadByTitle("Exported: one/two")).rev, written);
      assert.equal(written, `---\ntitle: Exported: one/two\nrev: ${exportedRev}\n---\n\n# Out\n\nto a file`);
    } finally {
      await page.unroute("**/ipc/host/save_file_dialog");
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("deletes with two clicks and brings the note back with undo", async () => {
    await newNote("Short lived", "soon gone");
    const id = await waitForStored("Short lived", "soon gone");
    const del = editor().locator(".delete-btn");
    await del.click();
    assert.equal(await del.textContent(), "Click again to confirm");
    await del.click();
    await page.locator(".toast", { hasText: "Note moved to trash" }).waitFor();
    assert.ok(!(await notes()).some((n) => n.id === id));
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await page.locator(".toast", { hasText: "Note restored" }).waitFor();
    assert.ok((await notes()).some((n) => n.id === id));
  });

  it("moves a note into a folder dropped on in the tree", async () => {
    const folderId = await ipc(bridge, "create_folder", { name: "Drop here", parentId: null });
    const id = await ipc(bridge, "save_note", { id: null, title: "Mover", body: "", folderId: null, tags: [] });
    await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
    await page.locator(".sidebar .folder", { hasText: "Drop here" }).waitFor();
    await page.locator(".sidebar .note-item", { hasText: "Mover" }).dragTo(page.locator(".sidebar .folder", { hasText: "Drop here" }));
    for (let i = 0; i < 20 && (await ipc(bridge, "load_note", { id })).folder_id !== folderId; i++) await page.waitForTimeout(100);
    assert.equal((await ipc(bridge, "load_note", { id })).folder_id, folderId);
  });

  it("finds a word typed a moment ago", async () => {
    await newNote("Searchable", "the zyzzogeton hides here");
    await waitForStored("Searchable", "the zyzzogeton hides here");
    await page.getByPlaceholder("Search all notes…").fill("zyzzogeton");
    const hit = page.locator(".search-hit", { hasText: "Searchable" });
    await hit.waitFor();
    assert.match(await hit.locator("mark").first().textContent(), /zyzzogeton/i);
    await hit.click();
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Searchable");
    // The open note is marked in the tree.
    await page.locator(".sidebar .note-item.active", { hasText: "Searchable" }).waitFor();
    // A search that finds nothing says so.
    await page.getByPlaceholder("Search all notes…").fill("qqxjzvnothing");
    await page.locator(".search-empty", { hasText: "No matching notes" }).waitFor();
    await page.getByPlaceholder("Search all notes…").fill("");
    assert.equal(await page.locator(".search-empty").count(), 0);
  });

  it("keeps a hostile body inert in the preview", async () => {
    const id = await ipc(bridge, "save_note", { id: null, title: "Hostile", body: HOSTILE, folderId: null, tags: [] });
    await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
    const recorder = recordCommands();
    await page.locator(".sidebar .note-item", { hasText: "Hostile" }).click();
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Hostile");
    await editor().getByRole("button", { name: "Preview" }).click();
    await page.locator(".md-preview").waitFor();
    for (const link of await page.locator(".md-preview a").all()) await link.click().catch(() => undefined);
    await page.waitForTimeout(1200);
    recorder.stop();
    assert.equal(await page.evaluate(() => window.__canary), undefined);
    assert.equal(await page.locator(".md-preview iframe, .md-preview style, .md-preview [onerror]").count(), 0);
    assert.notEqual(await page.evaluate(() => getComputedStyle(document.body).display), "none");
    // The broken image asks the bridge for nothing.png, a plain page request. The status bar's
    // periodic sync_status and identity_info reads may fall inside the recording; they read only.
    const unexpected = recorder.sent.filter((name) => !/\/nothing\.png$/.test(name) && !["load_note", "save_note", "list_notes", "list_folders", "list_tags", "vaults_current", "vaults_list", "identity_info", "sync_status", "load_proof", "list_backlinks"].includes(name));
    assert.deepEqual(unexpected, []);
    assert.ok((await ipc(bridge, "load_note", { id })).body.includes("iframe"));
    await editor().getByRole("button", { name: "Split" }).click();
  });

  it("shows the editor in both themes", async () => {
    await newNote("Screenshot", "# Heading\n\n- [ ] task\n- [x] done\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\nSee [[Typed note]].");
    await waitForStored("Screenshot");
    for (const theme of ["dark", "light"]) {
      await showTheme(theme);
      for (const view of ["Edit", "Split", "Preview"]) {
        await editor().getByRole("button", { name: view, exact: true }).click();
        await editor().locator(".seg-btn.active", { hasText: view }).waitFor();
        await page.screenshot({ path: artifactPath(`editor-${view.toLowerCase()}-${theme}.png`) });
      }
    }
    await editor().getByRole("button", { name: "Split", exact: true }).click();
  });
});

// Bodies in the stored forms: an edit in rich mode writes each back unchanged.
const RICH_FIXTURES = [
  "Plain paragraph",
  "# Heading\n\nText under it",
  "_soft_ and **loud** and ~gone~ and `code`",
  "-   one\n-   two\n-   three",
  "-   one\n    \n-   two",
  "1.  first\n2.  second",
  "-   [ ] open\n-   [x] done",
  "| a | b |\n| --- | --- |\n| 1 | 2 |",
  "| l | r |\n| :-- | --: |\n| x | y |",
  "```ts\nconst a = 1;\n```",
  "> quoted",
  "see [[Typed note]] and [[Paris (France)|the city]]",
  "[site](https://example.com) and [wiki](<https://e.org/Foo_(bar)>)",
  "![a\\]b.png](quorvel-attachment:0f8fa3c2-1b2c-4d5e-8f90-1234567890ab)",
  "above\n\n* * *\n\nbelow",
  "-   one\n    -   inner\n-   two",
  "-   [x] done\n-   plain",
  "| a | b |\n| --- | --- |\n| x \\| y | `p \\| q` |",
  "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>",
  "line  \nnext",
];

describe("rich mode", () => {
  it("writes back every fixture body byte for byte after an edit", async () => {
    const ids = [];
    for (const [i, body] of RICH_FIXTURES.entries()) {
      ids.push(await ipc(bridge, "save_note", { id: null, title: `Rich ${i}`, body, folderId: null, tags: [] }));
    }
    await unlockAgain(page, PASSPHRASE);
    await page.locator(".sidebar .note-item", { hasText: "Rich 0" }).click();
    await editor().getByRole("button", { name: "Rich", exact: true }).click();
    for (const [i, body] of RICH_FIXTURES.entries()) {
      await openNote(`Rich ${i}`);
      const rich = page.locator(".rich-editor");
      await rich.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("x");
      await page.keyboard.press("Backspace");
      await page.keyboard.press("Control+s");
      let stored;
      for (let n = 0; n < 30; n++) {
        stored = (await ipc(bridge, "load_note", { id: ids[i] })).body;
        if ((await ipc(bridge, "load_note", { id: ids[i] })).rev > 1) break;
        await page.waitForTimeout(100);
      }
      assert.equal(stored, body, `fixture ${i}`);
    }
    await editor().getByRole("button", { name: "MD", exact: true }).click();
  });

  it("stores words typed in rich mode into their note when another note is opened right after", async () => {
    await ipc(bridge, "save_note", { id: null, title: "Rich typed", body: "first line", folderId: null, tags: [] });
    await ipc(bridge, "save_note", { id: null, title: "Rich other", body: "other line", folderId: null, tags: [] });
    await listStoredNotes();
    await openInRich("Rich typed");
    await page.locator(".rich-editor p", { hasText: "first line" }).click();
    await page.keyboard.press("End");
    await page.keyboard.type(" and more words");
    await openNote("Rich other");
    await waitForStoredMatching("Rich typed", /^first line and more words$/);
    const other = (await notes()).find((n) => n.title === "Rich other");
    assert.equal((await ipc(bridge, "load_note", { id: other.id })).body, "other line");
    assert.equal(await page.locator(".rich-editor").textContent(), "other line");
    await editor().getByRole("button", { name: "MD", exact: true }).click();
  });

  it("puts an image pasted in rich mode at the caret", async () => {
    await ipc(bridge, "save_note", { id: null, title: "Rich picture", body: "before\n\nafter", folderId: null, tags: [] });
    await listStoredNotes();
    await openInRich("Rich picture");
    await page.locator(".rich-editor p", { hasText: "before" }).click();
    await page.keyboard.press("End");
    await page.evaluate((b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], "dot.png", { type: "image/png" }));
      document.querySelector(".rich-editor").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, PNG_1X1);
    await page.waitForFunction(() => document.querySelector(".rich-editor img")?.naturalWidth === 1);
    const id = await waitForStoredMatching("Rich picture", /^before\n\n!\[dot\.png\]\(quorvel-attachment:[0-9a-f-]+\)\n\nafter$/);
    assert.equal((await ipc(bridge, "list_attachments", { noteId: id })).length, 1);
    await editor().getByRole("button", { name: "MD", exact: true }).click();
  });

  it("ticks a task box and follows a wikilink in rich mode", async () => {
    await ipc(bridge, "save_note", { id: null, title: "Rich target", body: "", folderId: null, tags: [] });
    await ipc(bridge, "save_note", { id: null, title: "Rich tasks", body: "-   [ ] open\n\nsee [[Rich target]]", folderId: null, tags: [] });
    await listStoredNotes();
    await openInRich("Rich tasks");
    await page.locator(".rich-editor .task-box").click();
    await waitForStoredMatching("Rich tasks", /^-   \[x\] open\n\nsee \[\[Rich target\]\]$/);
    await page.locator(".rich-editor a", { hasText: "Rich target" }).click();
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Rich target");
    await editor().getByRole("button", { name: "MD", exact: true }).click();
  });

  it("keeps a hostile body inert", async () => {
    await ipc(bridge, "save_note", { id: null, title: "Rich hostile", body: HOSTILE, folderId: null, tags: [] });
    await listStoredNotes();
    await openInRich("Rich hostile");
    await page.waitForTimeout(1200);
    assert.equal(await page.evaluate(() => window.__canary), undefined);
    assert.equal(await page.locator(".rich-editor iframe, .rich-editor style, .rich-editor [onerror]").count(), 0);
    assert.equal(await page.locator('.rich-editor a[href^="javascript:"]').count(), 0);
    await editor().getByRole("button", { name: "MD", exact: true }).click();
  });

  it("shows the rich editor in both themes", async () => {
    await openInRich("Screenshot");
    for (const theme of ["dark", "light"]) {
      await showTheme(theme);
      await page.screenshot({ path: artifactPath(`editor-rich-${theme}.png`) });
    }
    await editor().getByRole("button", { name: "MD", exact: true }).click();
  });
});
