// A save that fails (a full disk) keeps the vault open: locking and switching vaults ask whether
// to try again or leave without the changes, the status bar keeps saying the text is not stored,
// and the application's quit and close hooks answer with the question instead of going on.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { ipc, openVaultSession, unlockWith } from "../support/harness.mjs";

const PASSPHRASE = "full-pass-1";
let session;
let page;
let bridge;
before(async () => {
  session = await openVaultSession("Full disk", PASSPHRASE);
  ({ page, bridge } = session);
});
after(async () => {
  await ipc(bridge, "test_fail_saves", { fail: false }).catch(() => undefined);
  await session?.close();
});

const bodyArea = () => page.locator(".md-textarea");
const saveChip = () => page.locator(".status-bar .sb-chip", { hasText: /^Save/ });
const vaultOpen = () => page.locator(".layout").isVisible();

async function until(what, check, limit = 30_000) {
  const deadline = Date.now() + limit;
  while (Date.now() < deadline) {
    const value = await check();
    if (value) return value;
    await page.waitForTimeout(100);
  }
  assert.fail(`${what} did not happen within ${limit} ms`);
}

/** Answers the page's message boxes with `answers` in turn, and records their texts. */
async function answerQuestions(answers) {
  const asked = [];
  await page.route("**/ipc/host/message_dialog", async (route) => {
    const args = JSON.parse(route.request().postData() ?? "{}");
    asked.push(args);
    const answer = answers.shift() ?? false;
    await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(answer) });
  });
  return {
    asked,
    done: () => page.unroute("**/ipc/host/message_dialog"),
  };
}

async function storedBody(title) {
  const note = (await ipc(bridge, "list_notes", { folderId: null })).find((n) => n.title === title);
  return note ? (await ipc(bridge, "load_note", { id: note.id })).body : null;
}

/** A stored note open in the editor, then typing on it while the disk is full. */
async function typedWhileFull(title, stored, typed) {
  await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
  await page.locator(".title-input").fill(title);
  if (!(await bodyArea().isVisible())) await page.locator(".note-editor").getByRole("button", { name: "Split", exact: true }).click();
  await bodyArea().fill(stored);
  await until(`the stored note ${title}`, async () => (await storedBody(title)) === stored);
  await saveChip().filter({ hasText: "Saved" }).waitFor();
  await ipc(bridge, "test_fail_saves", { fail: true });
  await bodyArea().focus();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(typed);
  await page.locator(".editor-footer .status", { hasText: /^Save failed: .*database or disk is full/ }).waitFor();
  await saveChip().filter({ hasText: "Save failed" }).waitFor();
}

/** Locks, answering the one question with `leave`; then the note's stored body, read with the vault opened behind the page. */
async function lockAnswering(leave, title) {
  const questions = await answerQuestions([leave]);
  await page.getByRole("button", { name: "Lock vault" }).click();
  await page.locator(".unlock-gate").waitFor();
  assert.equal(questions.asked.length, 1);
  await questions.done();
  await ipc(bridge, "open_vault", { vaultId: (await ipc(bridge, "vaults_list", {}))[0].id, passphrase: PASSPHRASE });
  const body = await storedBody(title);
  await ipc(bridge, "lock_vault", {});
  return body;
}

async function switchVault() {
  await page.keyboard.press("Control+Shift+P");
  await page.getByPlaceholder("Run a command…").pressSequentially("switch vault");
  await page.keyboard.press("Enter");
}

describe("a save that failed", () => {
  it("keeps the vault open on lock and switch, and stores the text once trying again succeeds", async () => {
    await typedWhileFull("Kept", "stored line\n", "typed on a full disk");
    const questions = await answerQuestions([false, false]);
    await page.getByRole("button", { name: "Lock vault" }).click();
    await until("the question", () => questions.asked.length === 1);
    await page.waitForTimeout(500);
    assert.ok(await vaultOpen(), "the vault stays open after a lock");
    assert.equal(questions.asked[0].kind, "confirm");
    assert.match(questions.asked[0].message, /database or disk is full/);
    assert.deepEqual([questions.asked[0].accept, questions.asked[0].decline], ["Leave Without Saving", "Try Again"]);

    await switchVault();
    await until("the second question", () => questions.asked.length === 2);
    await page.waitForTimeout(500);
    assert.ok(await vaultOpen(), "the vault stays open after a switch");
    assert.equal(await bodyArea().inputValue(), "stored line\ntyped on a full disk");
    await saveChip().filter({ hasText: "Save failed" }).waitFor();
    assert.equal(await storedBody("Kept"), "stored line\n");

    // The application's quit and close ask the same before they go on.
    const question = await page.evaluate(() => window.__quorvelFinishSaves());
    assert.match(question, /database or disk is full/);

    await ipc(bridge, "test_fail_saves", { fail: false });
    assert.equal(await page.evaluate(() => window.__quorvelRetrySaves()), "");
    assert.equal(await storedBody("Kept"), "stored line\ntyped on a full disk");
    await saveChip().filter({ hasText: "Saved" }).waitFor();
    await page.getByRole("button", { name: "Lock vault" }).click();
    await page.locator(".unlock-gate").waitFor();
    assert.equal(questions.asked.length, 2, "nothing left to ask about");
    await questions.done();
  });

  it("locks on try again once the disk has room, and on leave without the changes", async () => {
    await unlockWith(page, PASSPHRASE);
    await page.locator(".layout").waitFor();
    await typedWhileFull("Retried", "first\n", "second");
    await ipc(bridge, "test_fail_saves", { fail: false });
    assert.equal(await lockAnswering(false, "Retried"), "first\nsecond");

    await page.reload();
    await unlockWith(page, PASSPHRASE);
    await page.locator(".layout").waitFor();
    await typedWhileFull("Left", "kept\n", "let go");
    assert.equal(await lockAnswering(true, "Left"), "kept\n");
  });
});
