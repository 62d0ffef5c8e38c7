import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { createLocalVault, emit, ipc, launchBrowser, openPage, startBridge } from "../support/harness.mjs";

let browser;
let bridge;
before(async () => {
  browser = await launchBrowser();
  bridge = await startBridge();
});
after(async () => {
  await browser?.close();
  await bridge?.stop();
  bridge?.removeData();
});

describe("quick unlock", () => {
  it("a remembered passphrase opens the vault at the next start, and only then", async () => {
    const first = await openPage(browser, bridge);
    await first.page.goto(bridge.url);
    await createLocalVault(first.page, "Remembered", "remember-me", { remember: true });
    const vaultId = await ipc(bridge, "vaults_current");
    assert.equal(await ipc(bridge, "quick_unlock_available", { vaultId }), true);
    await first.context.close();

    await ipc(bridge, "lock_vault");

    // The next start of the page: locked at first, then opened by the start attempt, with no
    // passphrase field shown meanwhile.
    const second = await openPage(browser, bridge);
    await second.page.addInitScript(() => {
      window.__fieldShown = false;
      new MutationObserver(() => {
        if (!document.querySelector(".layout") && document.querySelector(".ug-input")) window.__fieldShown = true;
      }).observe(document, { childList: true, subtree: true });
    });
    await second.page.goto(bridge.url);
    await second.page.locator(".title-text", { hasText: "Quorvel — Remembered" }).waitFor();
    assert.equal(await second.page.evaluate(() => window.__fieldShown), false);
    assert.equal(await ipc(bridge, "vaults_current"), vaultId);

    // After a lock the gate waits: the remembered passphrase is used once per start.
    await emit(bridge, "tray:lock");
    await second.page.getByText("Pick a vault to unlock.").waitFor();
    await second.page.waitForTimeout(500);
    assert.equal(await second.page.locator(".layout").count(), 0);
    assert.equal(await ipc(bridge, "vaults_current"), null);
    await second.context.close();
  });

  it("the first vault in registry order with a remembered passphrase is opened", async () => {
    const plain = await ipc(bridge, "vaults_create_local", { name: "Plain" });
    const later = await ipc(bridge, "vaults_create_local", { name: "Later" });
    await ipc(bridge, "open_vault", { vaultId: later.id, passphrase: "later-pass" });
    await ipc(bridge, "save_quick_unlock", { vaultId: later.id, passphrase: "later-pass" });
    await ipc(bridge, "lock_vault");

    const { context, page } = await openPage(browser, bridge);
    await page.goto(bridge.url);
    // "Remembered" precedes "Later" in the registry; "Plain" has nothing remembered.
    await page.locator(".title-text", { hasText: "Quorvel — Remembered" }).waitFor();
    assert.notEqual(await ipc(bridge, "vaults_current"), plain.id);
    await context.close();
  });
});
