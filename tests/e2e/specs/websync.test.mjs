import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { artifactPath, ipc, openVaultSession, routeWebSyncTo, startWebStandin, TEST_PHRASE } from "../support/harness.mjs";
import { editorAction } from "../support/editor-actions.mjs";



let session;
let bridge;
let page;
let standin;
before(async () => {
  standin = await startWebStandin();
  session = await openVaultSession("Web sync", "websync-pass-1", {
    beforeLoad: async (page) => {
      await routeWebSyncTo(page, standin.url);
      await page.route("**/ipc/open_prove_on_web", (route) =>
        route.fulfill({ status: 200, contentType: "application/json", body: "null" }),
      );
    },
  });
  ({ bridge, page } = session);
  await ipc(bridge, "identity_set_from_phrase", { mnemonic: TEST_PHRASE });
});
after(async () => {
  await session?.close();
  standin?.stop();
});

describe("web sync", () => {
  it("pushes and pulls from the sync dialog and shows the summaries", async () => {
    await ipc(bridge, "save_note", { id: null, title: "Synced", body: "to the web\n", folderId: null, tags: [] });
    await page.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Sync…" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("This vault's identity").waitFor();
    await dialog.getByRole("button", { name: "Push ↑" }).click();
    await dialog.getByRole("status").filter({ hasText: "Pushed 1 · auto-merged 0 · 0 unchanged skipped." }).waitFor();
    await dialog.getByRole("button", { name: "Pull ↓" }).click();
    await dialog
      .getByRole("status")
      .filter({ hasText: "Pulled 1 new/changed · 0 unchanged · 0 folders · auto-merged 0 (skipped 0 deleted, 0 decrypt errors)" })
      .waitFor();
    await dialog.getByRole("button", { name: "Pull ↓" }).click();
    await dialog.getByRole("status").filter({ hasText: "Pulled 0 new/changed · 1 unchanged" }).waitFor();
    await page.screenshot({ path: artifactPath("web-sync-dialog.png") });
    await dialog.getByRole("button", { name: "Close" }).click();
    await dialog.waitFor({ state: "detached" });
  });

  it("turns the proof button from prove to pending to on-chain", async () => {
    await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
    await page.locator(".title-input").fill("Proved");
    // The draft becomes a stored note at its first save, which enables the button.
    await page.waitForFunction(() => {
      const b = [...document.querySelectorAll(".note-editor button")].find((e) => e.textContent === "Prove on Solana ↗");
      return b && !b.disabled;
    }, undefined, { timeout: 15_000 });
    const listed = await ipc(bridge, "list_notes", { folderId: null });
    const id = listed.find((n) => n.title === "Proved").id;
    await (await editorAction(page, "Prove on Solana ↗")).click();
    await page.locator(".note-editor").getByRole("button", { name: "⏳ Waiting for Phantom…" }).waitFor();
    // The user finalises the transaction in the browser; the next poll brings it back.
    const finalised = await fetch(`${standin.url}/control/finalise`, {
      method: "POST",
      body: JSON.stringify({ phrase: TEST_PHRASE, noteId: id, tx: "5SolanaTxSignatureForTheProof" }),
    });
    assert.equal(finalised.status, 200);
    await page.locator(".note-editor").getByRole("button", { name: "✓ On-chain" }).waitFor({ timeout: 30_000 });
    await page.locator(".onchain-line", { hasText: "tx 5SolanaTxSig…" }).waitFor();
    const proof = await ipc(bridge, "load_proof", { noteId: id });
    assert.equal(proof.onchain_tx, "5SolanaTxSignatureForTheProof");
  });

  it("keeps polling unseen once the editor gives way to the graph, and the status bar follows the proof", async () => {
    await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
    // The new draft's empty title, not the last note's, takes the typing.
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "", undefined, { timeout: 15_000 });
    await page.locator(".title-input").fill("Proved in the background");
    await page.waitForFunction(() => {
      const b = [...document.querySelectorAll(".note-editor button")].find((e) => e.textContent === "Prove on Solana ↗");
      return b && !b.disabled;
    }, undefined, { timeout: 15_000 });
    // The enabled button only says the draft is stored; the note is looked up under its title.
    let id;
    const saved = Date.now() + 15_000;
    while (!(id = (await ipc(bridge, "list_notes", { folderId: null })).find((n) => n.title === "Proved in the background")?.id)) {
      assert.ok(Date.now() < saved, "the note was saved under its title");
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await (await editorAction(page, "Prove on Solana ↗")).click();
    await page.locator(".status-bar .sb-chip", { hasText: "Proof pending" }).waitFor();

    await page.locator(".sidebar").getByRole("button", { name: "Graph view" }).click();
    await page.locator(".note-editor").waitFor({ state: "detached" });
    assert.equal(await page.locator(".status-bar .sb-chip", { hasText: "Proof pending" }).count(), 0);
    const finalised = await fetch(`${standin.url}/control/finalise`, {
      method: "POST",
      body: JSON.stringify({ phrase: TEST_PHRASE, noteId: id, tx: "5BackgroundTx" }),
    });
    assert.equal(finalised.status, 200);
    // Only the page's poll pulls; the transaction reaching the vault shows that it went on.
    const deadline = Date.now() + 30_000;
    while ((await ipc(bridge, "load_proof", { noteId: id })).onchain_tx !== "5BackgroundTx") {
      assert.ok(Date.now() < deadline, "the background poll brought the transaction back");
      await new Promise((resolve) => setTimeout(resolve, 250));
    }

    await page.locator(".gv-close").click();
    await (await editorAction(page, "✓ On-chain")).waitFor();
    await page.locator(".status-bar .sb-chip", { hasText: "Proof verified" }).waitFor();
  });
});
