import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { ipc, openVaultSession, startCloudStandin, TEST_PHRASE } from "../support/harness.mjs";

const POLL_MS = 30_000;

let session;
let bridge;
let page;
let cloud;

before(async () => {
  cloud = await startCloudStandin();
  // The page's clock, so that a test moves it on to the next poll instead of waiting 30 s.
  session = await openVaultSession("Chip", "chip-pass", { beforeLoad: (page) => page.clock.install() });
  ({ bridge, page } = session);
});
after(async () => {
  await session?.close();
  await cloud?.stop();
});

const chip = () => page.locator(".status-bar .sb-sync");

/** The next poll's answer, by the page's clock. */
async function nextPollReads(text) {
  await page.clock.runFor(POLL_MS);
  await chip().filter({ hasText: new RegExp(`^${text}$`) }).waitFor();
}

const chipStyle = () => chip().evaluate((el) => ["success", "error"].filter((style) => el.classList.contains(style)));

describe("status bar sync chip", () => {
  it("reads Not signed in with nothing set up and no identity", async () => {
    await chip().filter({ hasText: /^Not signed in$/ }).waitFor();
    assert.equal(await chip().getAttribute("title"), "Cloud sync settings");
    assert.deepEqual(await chipStyle(), []);
  });

  it("reads Offline once a backend is set up and nobody signed in", async () => {
    await ipc(bridge, "sync_save_config", { url: cloud.url, anonKey: cloud.anonKey });
    await nextPollReads("Offline");
    assert.deepEqual(await chipStyle(), []);
  });

  it("reads Linked and the shortened address with the standard test identity", async () => {
    await ipc(bridge, "identity_set_from_phrase", { mnemonic: TEST_PHRASE });
    await nextPollReads("Linked HAgk…Kpqk");
    assert.deepEqual(await chipStyle(), ["success"]);
  });

  it("reads Synced once signed in to the backend and pushed", async () => {
    await ipc(bridge, "sync_sign_up", { email: "chip@example.org", password: "chip password 1" });
    await ipc(bridge, "sync_sign_in", { email: "chip@example.org", password: "chip password 1" });
    await ipc(bridge, "save_note", { id: null, title: "Pushed", body: "to the backend", folderId: null, tags: [] });
    assert.ok((await ipc(bridge, "sync_push_now")) > 0);
    // The core records no push time, so the chip names none.
    assert.equal((await ipc(bridge, "sync_status")).last_push_at, null);
    await nextPollReads("Synced");
    assert.deepEqual(await chipStyle(), ["success"]);
  });

  it("reads Sync error when the poll cannot read its answer, and recovers on the next one", async () => {
    const unreadable = (route) => route.fulfill({ status: 200, contentType: "application/json", body: "[]" });
    await page.route("**/ipc/sync_status", unreadable);
    try {
      await nextPollReads("Sync error");
      assert.deepEqual(await chipStyle(), ["error"]);
    } finally {
      await page.unroute("**/ipc/sync_status", unreadable);
    }
    await nextPollReads("Synced");
  });

  it("a click opens the inspector on its sync tab", async () => {
    await chip().click();
    const inspector = page.locator(".inspector");
    await inspector.getByRole("tab", { name: "Sync", selected: true }).waitFor();
    await inspector.getByRole("button", { name: "Pull" }).waitFor();
    await inspector.getByText("chip@example.org").waitFor();
  });
});
