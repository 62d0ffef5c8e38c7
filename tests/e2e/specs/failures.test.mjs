// The page against a core that refuses: the vault is locked behind the page's back, so every
// command of the unlocked page fails with the core's "vault locked". Each failure must be told
// as such, never shown as an empty answer or as done.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { artifactPath, ipc, openVaultSession } from "../support/harness.mjs";

const PASSPHRASE = "failure-pass";
let session;
let bridge;
let page;
/** The text of each alert, prompt or confirm, answered as `answers` says (yes by default). */
const asked = [];
const answers = { prompt: "Renamed" };

before(async () => {
  session = await openVaultSession("Failures", PASSPHRASE);
  ({ bridge, page } = session);
  await ipc(bridge, "create_folder", { name: "Plans", parentId: null });
  await ipc(bridge, "save_note", { id: null, folderId: null, title: "Launch plan", body: "The plan for the launch.", tags: [] });
  await page.reload();
  await page.getByPlaceholder("Passphrase", { exact: true }).fill(PASSPHRASE);
  await page.getByRole("button", { name: "Unlock" }).click();
  await page.locator(".note-item-title", { hasText: "Launch plan" }).waitFor();
  page.on("dialog", (dialog) => {
    asked.push(`${dialog.type()}: ${dialog.message()}`);
    void (dialog.type() === "prompt" ? dialog.accept(answers.prompt) : dialog.accept());
  });
  await ipc(bridge, "lock_vault");
});
after(async () => {
  await session?.close();
});

const toastSaying = (text) => page.locator(".toast .toast-msg", { hasText: text });

describe("a core that refuses every command", () => {
  it("a search tells its failure instead of finding nothing", async () => {
    await page.getByPlaceholder("Search all notes…").fill("plan");
    await page.locator(".search-error", { hasText: "Search failed: vault locked" }).waitFor();
    assert.equal(await page.locator(".search-empty").count(), 0);
    await page.screenshot({ path: artifactPath("failed-search.png") });
    await page.getByPlaceholder("Search all notes…").fill("");
    await page.locator(".search-error").waitFor({ state: "detached" });
  });

  it("a note that does not open is told, and no tab takes its place", async () => {
    await page.locator(".note-item-title", { hasText: "Launch plan" }).click();
    await toastSaying("Could not open the note: vault locked").waitFor();
    assert.equal(await page.locator(".tab", { hasText: "Launch plan" }).count(), 0);
  });

  it("a note of the selection that could not be deleted stays selected and is told", async () => {
    await page.locator(".note-item-title", { hasText: "Launch plan" }).click({ modifiers: ["Control"] });
    await page.getByRole("button", { name: "Delete all" }).click();
    await toastSaying("Could not delete the note: vault locked").waitFor();
    assert.equal(await page.locator(".sb-selection-bar span").textContent(), "1 selected");
    assert.equal(asked.at(-1), "confirm: Delete 1 note?");
    await page.getByRole("button", { name: "Clear" }).click();
  });

  it("a folder that could not be renamed says so", async () => {
    await page.locator(".folder-name", { hasText: "Plans" }).click({ button: "right" });
    await page.getByRole("menu").getByRole("button", { name: "Rename" }).click();
    const deadline = Date.now() + 20_000;
    while (!asked.includes("alert: Rename failed: vault locked") && Date.now() < deadline) await page.waitForTimeout(100);
    assert.ok(asked.includes("alert: Rename failed: vault locked"), asked.join(" | "));
    assert.equal(await page.locator(".folder-name", { hasText: "Plans" }).count(), 1);
  });

  it("a graph that could not be built is told, not drawn as a vault without notes", async () => {
    await page.locator(".sb-footer-btn[aria-label='Graph view']").click();
    await page.locator(".gv-error", { hasText: "The graph could not be loaded: vault locked" }).waitFor();
    assert.equal(await page.locator(".gv-empty", { hasText: "No notes yet" }).count(), 0);
    assert.equal(await page.locator(".gv-status").textContent(), "not loaded");
    await page.screenshot({ path: artifactPath("failed-graph.png") });
  });
});
