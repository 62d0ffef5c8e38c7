import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { artifactPath, createLocalVault, emit, ipc, launchBrowser, openPage, startBridge, unlockWith } from "../support/harness.mjs";

// The standard BIP39 test phrase: valid checksum, no funds.
const VALID_PHRASE = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
// Twelve words whose checksum does not hold.
const BAD_PHRASE = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function withBridge(work) {
  const bridge = await startBridge();
  const { context, page } = await openPage(browser, bridge);
  try {
    await work(bridge, page);
  } finally {
    await context.close();
    await bridge.stop();
    bridge.removeData();
  }
}

describe("vault gate", () => {
  it("creates a local vault, locks on the tray event and refuses a wrong passphrase", async () => {
    await withBridge(async (bridge, page) => {
      await page.goto(bridge.url);
      // An empty registry opens straight into the local-vault form, with no way back.
      await page.getByRole("heading", { name: "New local vault" }).waitFor();
      assert.equal(await page.getByRole("button", { name: "← Back to vault list" }).count(), 0);

      for (const theme of ["dark", "light"]) {
        await page.emulateMedia({ colorScheme: theme });
        await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
        await page.screenshot({ path: artifactPath(`gate-${theme}.png`) });
      }
      await page.emulateMedia({ colorScheme: "dark" });

      await page.getByPlaceholder("Passphrase (≥ 4 chars)").fill("abc");
      await page.getByPlaceholder("Vault name (e.g. Personal, Work)").fill("Work");
      await page.getByRole("button", { name: "Create vault" }).click();
      await page.getByText("Passphrase ≥ 4 chars").waitFor();

      await createLocalVault(page, "  Work  ", "correct horse");
      await page.locator(".title-text", { hasText: "Quorvel — Work" }).waitFor();
      await page.locator(".status-bar .sb-chip", { hasText: "Work" }).waitFor();
      await page.getByRole("heading", { name: "Start a new note" }).waitFor();
      for (const theme of ["dark", "light"]) {
        await page.emulateMedia({ colorScheme: theme });
        await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
        const tokens = await page.evaluate(() =>
          ["--bg", "--surface", "--text", "--danger"].map((t) =>
            getComputedStyle(document.documentElement).getPropertyValue(t).trim(),
          ),
        );
        assert.deepEqual(
          tokens,
          theme === "light" ? ["#f6f6f7", "#ffffff", "#1a1a1c", "#d23b60"] : ["#0f0f10", "#181819", "#e8e8ea", "#ff5c7c"],
        );
        await page.screenshot({ path: artifactPath(`vault-empty-${theme}.png`) });
      }

      await emit(bridge, "tray:lock");
      await page.getByText("Pick a vault to unlock.").waitFor();
      assert.equal(await ipc(bridge, "vaults_current"), null);
      // The one vault is preselected.
      assert.equal(await page.getByRole("radio", { name: "Work" }).isChecked(), true);

      await unlockWith(page, "wrong horse");
      await page.locator(".ug-error", { hasText: "wrong passphrase" }).waitFor();
      await unlockWith(page, "correct horse");
      await page.locator(".layout").waitFor();
    });
  });

  it("events from the tray do nothing while locked", async () => {
    await withBridge(async (bridge, page) => {
      await page.goto(bridge.url);
      await createLocalVault(page, "Home", "pass-1234");
      await emit(bridge, "tray:lock");
      await page.getByText("Pick a vault to unlock.").waitFor();
      await emit(bridge, "tray:new-note");
      await emit(bridge, "tray:lock");
      await page.waitForTimeout(300);
      assert.equal(await page.locator(".layout").count(), 0);
      assert.equal(await page.getByText("Pick a vault to unlock.").isVisible(), true);
    });
  });

  it("a second Enter while creating makes no second vault", async () => {
    await withBridge(async (bridge, page) => {
      await page.goto(bridge.url);
      await page.getByPlaceholder("Vault name (e.g. Personal, Work)").fill("Once");
      const passphrase = page.getByPlaceholder("Passphrase (≥ 4 chars)");
      await passphrase.fill("pass-1234");
      // Three presses before the first reply can arrive.
      await passphrase.evaluate((input) => {
        for (let i = 0; i < 3; i++) {
          input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
        }
      });
      await page.locator(".layout").waitFor();
      const vaults = await ipc(bridge, "vaults_list");
      assert.deepEqual(
        vaults.map((v) => v.name),
        ["Once"],
      );
    });
  });

  it("a vault from a phrase that failed at the identity step is reused on retry", async () => {
    await withBridge(async (bridge, page) => {
      await ipc(bridge, "vaults_create_local", { name: "First" });
      await page.goto(bridge.url);
      await page.getByRole("button", { name: "+ Use online vault" }).click();
      await page.getByPlaceholder("Vault name on this device").fill("Phone");
      await page.getByPlaceholder("Paste 12-word phrase…").fill("only eleven words here a b c d e f g");
      await page.getByPlaceholder("Local passphrase (protects this device's copy)").fill("pass-5678");
      await page.getByRole("button", { name: "Create vault from phrase" }).click();
      await page.getByText("Paste your 12-word phrase from the web app / Solana wallet").waitFor();

      await page.getByPlaceholder("Paste 12-word phrase…").fill(BAD_PHRASE);
      await page.getByRole("button", { name: "Create vault from phrase" }).click();
      await page.locator(".ug-error", { hasText: "bip39" }).waitFor();

      await page.getByPlaceholder("Paste 12-word phrase…").fill(VALID_PHRASE);
      await page.getByRole("button", { name: "Create vault from phrase" }).click();
      await page.locator(".layout").waitFor();

      const online = (await ipc(bridge, "vaults_list")).filter((v) => v.kind === "online");
      assert.deepEqual(
        online.map((v) => v.name),
        ["Phone"],
      );
      assert.equal((await ipc(bridge, "identity_info")).configured, true);
    });
  });

  it("deletes a vault only after DELETE is typed exactly", async () => {
    await withBridge(async (bridge, page) => {
      await ipc(bridge, "vaults_create_local", { name: "Keep" });
      await ipc(bridge, "vaults_create_local", { name: "Drop" });
      await page.goto(bridge.url);
      // The last vault in registry order is preselected.
      await page.getByRole("radio", { name: "Drop" }).waitFor();
      assert.equal(await page.getByRole("radio", { name: "Drop" }).isChecked(), true);

      await page.getByRole("button", { name: "Delete vault Drop" }).click();
      const dialog = page.getByRole("dialog");
      const confirm = dialog.getByRole("button", { name: "Delete vault" });
      const field = dialog.getByPlaceholder("DELETE");
      for (const text of ["delete", "DELETE ", " DELETE", "DELET"]) {
        await field.fill(text);
        assert.equal(await confirm.isDisabled(), true, `"${text}" must not arm the button`);
        await field.press("Enter");
      }
      assert.equal((await ipc(bridge, "vaults_list")).length, 2);

      await field.fill("DELETE");
      assert.equal(await confirm.isEnabled(), true);
      await field.press("Enter");
      await dialog.waitFor({ state: "detached" });
      assert.deepEqual(
        (await ipc(bridge, "vaults_list")).map((v) => v.name),
        ["Keep"],
      );
      // The deleted vault was selected: nothing is selected now and Unlock waits for a pick.
      assert.equal(await page.getByRole("radio", { name: "Keep" }).isChecked(), false);
      assert.equal(await page.getByRole("button", { name: "Unlock" }).isDisabled(), true);

      await page.getByRole("button", { name: "Delete vault Keep" }).click();
      await page.getByRole("dialog").getByPlaceholder("DELETE").fill("DELETE");
      await page.getByRole("dialog").getByRole("button", { name: "Delete vault" }).click();
      await page.getByRole("heading", { name: "New local vault" }).waitFor();
    });
  });

  it("switches every animation off when reduced motion is asked for", async () => {
    await withBridge(async (bridge, page) => {
      await page.emulateMedia({ reducedMotion: "reduce" });
      await page.goto(bridge.url);
      const dot = page.locator(".ug-badge-dot");
      await dot.waitFor();
      assert.equal(await dot.evaluate((el) => getComputedStyle(el).animationName), "none");
      await page.emulateMedia({ reducedMotion: "no-preference" });
      assert.notEqual(await dot.evaluate((el) => getComputedStyle(el).animationName), "none");
    });
  });

  it("a vault open in another window is refused with what to do, for unlock and delete alike", async () => {
    await withBridge(async (bridge, page) => {
      const entry = await ipc(bridge, "vaults_create_local", { name: "Shared" });
      // A second process over the same data folder holds the vault, as a second window does.
      const other = await startBridge(bridge.dataDir);
      try {
        await ipc(other, "open_vault", { vaultId: entry.id, passphrase: "shared pass" });
        await page.goto(bridge.url);
        await unlockWith(page, "shared pass");
        const refusal = "This vault is open in another Quorvel window. Switch to that window, or close it there and try again.";
        const line = page.locator(".ug-error");
        await line.getByText(refusal, { exact: true }).waitFor();
        await page.reload();
        await page.getByRole("radio", { name: "Shared" }).waitFor();
        assert.equal(await line.count(), 0);
        await page.getByRole("button", { name: "Delete vault Shared" }).click();
        const dialog = page.getByRole("dialog");
        await dialog.getByPlaceholder("DELETE").fill("DELETE");
        await dialog.getByRole("button", { name: "Delete vault" }).click();
        await line.getByText(refusal, { exact: true }).waitFor();
        assert.equal((await ipc(bridge, "vaults_list")).length, 1, "the held vault is not deleted");
      } finally {
        await other.stop();
      }
    });
  });

  it("tells that a damaged vault list was rebuilt from the vault folders and where the old one lies", async () => {
    const dataDir = mkdtempSync(join(tmpdir(), "quorvel-e2e-"));
    let bridge = await startBridge(dataDir);
    const created = await ipc(bridge, "vaults_create_local", { name: "Work" });
    await ipc(bridge, "open_vault", { vaultId: created.id, passphrase: "correct horse" });
    await ipc(bridge, "lock_vault");
    await bridge.stop();
    const damaged = readFileSync(join(dataDir, "vaults.json"), "utf8").slice(0, 40);
    writeFileSync(join(dataDir, "vaults.json"), damaged);

    bridge = await startBridge(dataDir);
    const { context, page } = await openPage(browser, bridge);
    try {
      await page.goto(bridge.url);
      const notice = page.locator(".ug-notice");
      await notice.waitFor();
      const text = await notice.textContent();
      const kept = /kept at (.+)\.$/.exec(text ?? "")?.[1];
      assert.match(text ?? "", /^The vault list was damaged\. The vaults found in their folders are listed again;/);
      assert.equal(readFileSync(kept, "utf8"), damaged);
      // The vault is back under the name the damaged text still gave, and opens.
      await page.getByRole("radio", { name: "Recovered vault" }).waitFor();
      await unlockWith(page, "correct horse");
      await page.locator(".layout").waitFor();
    } finally {
      await context.close();
      await bridge.stop();
      bridge.removeData();
    }
  });
});
