import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { ipc, openVaultSession } from "../support/harness.mjs";

let session;
let bridge;
let page;
let folder;
before(async () => {
  session = await openVaultSession("Exchange", "exchange-pass-1");
  ({ bridge, page } = session);
  folder = mkdtempSync(join(tmpdir(), "quorvel-exchange-"));
});
after(async () => {
  await session?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// Answers the folder chooser with `path` and records the titles it was opened with.
async function chooseFolder(path) {
  const titles = [];
  await page.route("**/ipc/host/open_folder_dialog", (route) => {
    titles.push(JSON.parse(route.request().postData()).title);
    return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(path) });
  });
  return titles;
}

// The next alert's text, accepted.
function nextAlert() {
  return new Promise((resolve) => {
    page.once("dialog", async (dialog) => {
      const text = dialog.message();
      await dialog.accept();
      resolve(text);
    });
  });
}

async function runMenuItem(name) {
  await page.getByRole("button", { name: "More actions" }).click();
  await page.getByRole("menuitem", { name }).click();
}

describe("vault folder export and import", () => {
  it("exports, shows the work while it runs, and imports an outside edit", async () => {
    const id = await ipc(bridge, "save_note", { id: null, title: "Outside", body: "first line\n", folderId: null, tags: ["x"] });
    const titles = await chooseFolder(folder);

    // Hold the export's command until the busy line has been seen.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route("**/ipc/export_vault_to_dir", async (route) => {
      await held;
      await route.continue();
    });
    const exported = nextAlert();
    await runMenuItem("Export vault…");
    await page.getByRole("status").filter({ hasText: "Exporting vault…" }).waitFor();
    release();
    assert.equal(await exported, `Exported 1 notes + 0 folders to:\n${folder}`);
    await page.unroute("**/ipc/export_vault_to_dir");
    await page.getByRole("status").filter({ hasText: "Exporting vault…" }).waitFor({ state: "detached" });
    const file = join(folder, "Outside.md");
    assert.ok(existsSync(join(folder, ".quorvel-export-manifest.json")));
    assert.match(readFileSync(file, "utf8"), /\n---\n\nfirst line\n$/);

    // An outside editor changes the file a little later.
    writeFileSync(file, readFileSync(file, "utf8").replace("first line", "edited outside"));
    const later = new Date(Date.now() + 5000);
    utimesSync(file, later, later);
    writeFileSync(join(folder, "Brand new.md"), "made by hand");

    const imported = nextAlert();
    await runMenuItem("Import vault…");
    assert.equal(await imported, "Updated: 1\nNew: 1\nUnchanged: 0\nVault newer: 0");
    assert.deepEqual(titles, ["Pick a folder to export the vault to", "Pick the folder Claude edited"]);
    const note = await ipc(bridge, "load_note", { id });
    assert.equal(note.body, "edited outside\n");
    // The lists reload: the new note shows in the sidebar.
    await page.locator(".note-item", { hasText: "Brand new" }).waitFor();
    await page.unroute("**/ipc/host/open_folder_dialog");
  });

  it("says nothing for a cancelled chooser and reports a failure", async () => {
    // Registered first: an alert from the cancelled import would arrive here before the failure's.
    const first = nextAlert();
    await chooseFolder(null);
    await runMenuItem("Import vault…");
    await page.getByRole("menuitem", { name: "Import vault…" }).waitFor({ state: "detached" });
    await page.unroute("**/ipc/host/open_folder_dialog");

    const missing = join(folder, "not-there");
    await chooseFolder(missing);
    await runMenuItem("Import vault…");
    assert.equal(await first, `Import failed: not a directory: ${missing}`);
    await page.unroute("**/ipc/host/open_folder_dialog");
  });
});
