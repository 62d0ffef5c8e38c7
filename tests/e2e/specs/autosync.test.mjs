import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { artifactPath, ipc, openVaultSession, startWebStandin, TEST_PHRASE } from "../support/harness.mjs";



let session;
let bridge;
let page;
let standin;
let folder;
before(async () => {
  standin = await startWebStandin();
  // The bridge's timer reaches the stand-in, and its second lasts 40 ms: a 15 s interval
  // passes in 0.6 s.
  process.env.QUORVEL_BRIDGE_WEB_SERVICE = standin.url;
  process.env.QUORVEL_BRIDGE_TIMER_SECOND_MS = "40";
  session = await openVaultSession("Auto sync", "autosync-pass-1");
  ({ bridge, page } = session);
  await ipc(bridge, "identity_set_from_phrase", { mnemonic: TEST_PHRASE });
  folder = mkdtempSync(join(tmpdir(), "quorvel-watch-"));
});
after(async () => {
  await session?.close();
  standin?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

async function openSyncDialog() {
  await page.getByRole("button", { name: "More actions" }).click();
  await page.getByRole("menuitem", { name: "Sync…" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByText("This vault's identity").waitFor();
  return dialog;
}

describe("background sync in the sync dialog", () => {
  it("starts the timer, shows each run the core reports, and stops it", async () => {
    await ipc(bridge, "save_note", { id: null, title: "Timed", body: "pushed in the background\n", folderId: null, tags: [] });
    const dialog = await openSyncDialog();
    const cloudLine = dialog.locator(".auto-sync-line").filter({ hasText: "☁ Cloud poll:" });
    await cloudLine.getByText("off", { exact: true }).waitFor();
    assert.equal(await cloudLine.getByText(/^last: /).count(), 0);

    await dialog.getByLabel("Auto sync interval (seconds)").fill("5");
    assert.equal(await dialog.getByLabel("Auto sync interval (seconds)").inputValue(), "15");
    await dialog.getByRole("button", { name: "Start" }).click();
    await cloudLine.getByText("every 15s", { exact: true }).waitFor();
    // The run's event makes the dialog read the status again: the time of the run appears.
    await cloudLine.getByText(/^last: /).waitFor({ timeout: 30_000 });
    const status = await ipc(bridge, "auto_sync_status", {});
    assert.equal(status.cloud_running, true);
    assert.ok(status.last_cloud_sync_at > 0);

    await dialog.getByRole("button", { name: "Stop" }).first().click();
    await cloudLine.getByText("off", { exact: true }).waitFor();
    // The background push put the note into the web copy, which had none before.
    const pulled = await ipc(bridge, "web_pull_vault", { baseUrl: standin.url });
    assert.equal(pulled.imported_notes + pulled.skipped_unchanged, 1);
    await dialog.getByRole("button", { name: "Close" }).click();
  });

  it("watches a folder and lists what an outside editor writes there", async () => {
    await ipc(bridge, "export_vault_to_dir", { targetDir: folder });
    await page.route("**/ipc/host/open_folder_dialog", (route) =>
      route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(folder) }),
    );
    const dialog = await openSyncDialog();
    const watchLine = dialog.locator(".auto-sync-line").filter({ hasText: "📁 Watch folder:" });
    await watchLine.getByText("off", { exact: true }).waitFor();
    await dialog.getByRole("button", { name: "Pick folder" }).click();
    await watchLine.getByText(folder, { exact: true }).waitFor();

    writeFileSync(join(folder, "Written outside.md"), "an agent wrote this\n");
    // The import's event refreshes the lists while the dialog is open.
    await page.locator(".note-item", { hasText: "Written outside" }).waitFor({ timeout: 30_000 });
    const status = await ipc(bridge, "auto_sync_status", {});
    assert.ok(status.last_watch_event_at > 0);
    await page.screenshot({ path: artifactPath("auto-sync-dialog.png") });

    await dialog.getByRole("button", { name: "Stop" }).nth(1).click();
    await watchLine.getByText("off", { exact: true }).waitFor();
    await dialog.getByRole("button", { name: "Close" }).click();
  });

  it("shows a failed background run as an error, with the dialog closed and open, and dates only runs that went through", async () => {
    const before = (await ipc(bridge, "auto_sync_status", {})).last_cloud_sync_at;
    await ipc(bridge, "identity_forget", {});
    await ipc(bridge, "auto_sync_start", { intervalSec: 15 });
    const failed = "Auto sync: pull failed: No identity set — paste your 12-word phrase in Identity settings first.";
    await page.locator(".toast-error", { hasText: failed }).first().waitFor({ timeout: 30_000 });

    await page.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Sync…" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.locator(".auto-sync-failed", { hasText: failed }).waitFor({ timeout: 30_000 });
    await ipc(bridge, "auto_sync_stop", {});
    assert.equal((await ipc(bridge, "auto_sync_status", {})).last_cloud_sync_at, before);
    await dialog.getByRole("button", { name: "Close" }).click();
    await ipc(bridge, "identity_set_from_phrase", { mnemonic: TEST_PHRASE });
  });
});
