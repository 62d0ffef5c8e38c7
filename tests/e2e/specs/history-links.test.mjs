import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { artifactPath, ipc, openVaultSession, unlockAgain } from "../support/harness.mjs";
import { editorAction } from "../support/editor-actions.mjs";

let session;
let bridge;
let page;
const PASSPHRASE = "around-pass-1";
const ids = {};

const save = (id, title, body, tags = []) => ipc(bridge, "save_note", { id, title, body, folderId: null, tags });

before(async () => {
  session = await openVaultSession("Around", PASSPHRASE);
  ({ bridge, page } = session);
  // Three saves that change the body: revisions 1, 2 and 3 in the history.
  ids.diary = await save(null, "Diary", "one\ntwo\nthree");
  await save(ids.diary, "Diary", "one\n2\nthree");
  await save(ids.diary, "Diary", "one\n2\nthree\nfour");
  ids.target = await save(null, "Target", "The target note's own words.\nSecond line.", ["alpha"]);
  ids.source = await save(null, "Source", "See [[Target]] and [[Nowhere]].");
  await unlockAgain(page, PASSPHRASE);
});
after(async () => {
  await session?.close();
});

const editor = () => page.locator(".note-editor");
const dialog = () => page.getByRole("dialog", { name: "Revision history" });

async function openNote(title) {
  for (let attempt = 0; ; attempt++) {
    const titled = page.locator(".note-item-title", { hasText: new RegExp(`^${title}$`) });
    await page.locator(".sidebar .note-item", { has: titled }).click();
    const opened = await page
      .waitForFunction((t) => document.querySelector(".title-input")?.value === t, title, { timeout: 3000 })
      .then(() => true, () => false);
    if (opened) return;
    if (attempt === 2) assert.fail(`note ${title} did not open`);
  }
}

async function showSplit() {
  await editor().getByRole("button", { name: "Split", exact: true }).click();
  await page.locator(".md-preview").waitFor();
}

const rowTexts = (kind) => dialog().locator(`.hist-${kind}`).allTextContents();

describe("revision history", () => {
  it("compares revisions 1 and 3 of a note saved three times", async () => {
    await openNote("Diary");
    await (await editorAction(page, "History")).click();
    // It opens on the newest revision against the latest one that differs from it.
    await dialog().locator(".hist-add", { hasText: "+ four" }).waitFor();
    const [left, right] = [dialog().getByLabel("Left (older)"), dialog().getByLabel("Right (newer)")];
    assert.equal(await left.inputValue(), "2");
    assert.equal(await right.inputValue(), "3");
    assert.deepEqual(await rowTexts("del"), []);

    await left.selectOption("1");
    await dialog().locator(".hist-del", { hasText: "− two" }).waitFor();
    assert.deepEqual(await rowTexts("del"), ["− two"]);
    assert.deepEqual(await rowTexts("add"), ["+ 2", "+ four"]);
    assert.match(await dialog().locator(".hist-summary").textContent(), /^3 revs · \+2 −1$/);
    const options = await left.locator("option").allTextContents();
    assert.equal(options[0], "(none — empty)");
    assert.match(options[1], /^rev 3 · .+ · [0-9a-f]{6}…$/);
    await page.screenshot({ path: artifactPath("history-dialog.png") });

    await right.selectOption("1");
    await dialog().getByText("Same revision selected on both sides.").waitFor();
    // Against nothing, every line of the right side is added.
    await left.selectOption("");
    await dialog().locator(".hist-add", { hasText: "+ three" }).waitFor();
    assert.deepEqual(await rowTexts("add"), ["+ one", "+ two", "+ three"]);

    await dialog().getByRole("button", { name: "Close", exact: true }).click();
    await dialog().waitFor({ state: "detached" });
  });

  it("shows why a revision failed to load and keeps the other side", async () => {
    await page.route("**/ipc/load_note_at_rev", async (route) => {
      if (JSON.parse(route.request().postData()).rev === 2) {
        await route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify("note not found") });
      } else {
        await route.continue();
      }
    });
    try {
      await openNote("Diary");
      await (await editorAction(page, "History")).click();
      // Revision 2 is passed over while choosing: revision 1 becomes the left side.
      await dialog().locator(".hist-del", { hasText: "− two" }).waitFor();
      await dialog().getByLabel("Left (older)").selectOption("2");
      await dialog().locator(".hist-error", { hasText: "Left rev 2: note not found" }).waitFor();
      assert.deepEqual(await rowTexts("add"), ["+ one", "+ 2", "+ three", "+ four"]);
      assert.equal(await dialog().getByLabel("Right (newer)").inputValue(), "3");
      // A click beside the panel closes the dialog.
      await page.mouse.click(5, 400);
      await dialog().waitFor({ state: "detached" });
    } finally {
      await page.unrouteAll({ behavior: "wait" });
    }
  });
});

describe("links around a note", () => {
  it("lists the notes linking here and opens one on a click", async () => {
    await openNote("Target");
    const footer = page.locator(".backlinks");
    await footer.getByText("Linked from (1)").waitFor();
    await footer.getByRole("button", { name: "← Source" }).click();
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Source");
  });

  it("shows a card for a wikilink under the pointer, none for a broken one", async () => {
    await openNote("Source");
    await showSplit();
    const link = page.locator(".md-preview a.wikilink", { hasText: "Target" });
    const broken = page.locator(".md-preview a.wikilink.broken", { hasText: "Nowhere" });
    assert.equal(await link.getAttribute("title"), "Target");
    assert.equal(await broken.getAttribute("title"), 'No note named "Nowhere"');
    assert.equal(await broken.evaluate((a) => getComputedStyle(a).textDecorationLine), "line-through");

    await link.hover();
    const card = page.locator(".wikilink-preview");
    await card.locator(".wikilink-preview-title", { hasText: "Target" }).waitFor();
    assert.equal(await card.locator(".wikilink-preview-tags").textContent(), "#alpha");
    assert.match(await card.locator(".wikilink-preview-body").textContent(), /^The target note's own words\.\nSecond line\.$/);
    const [linkBox, cardBox] = [await link.boundingBox(), await card.boundingBox()];
    assert.ok(Math.abs(cardBox.y - (linkBox.y + linkBox.height + 6)) < 1.5, "the card sits 6 px below the link");
    await page.screenshot({ path: artifactPath("wikilink-card.png") });

    // Onto the card and back out: it stays while the pointer is on it, then goes. One move, so the
    // pointer leaves the link and enters the card in one event: a loaded machine cannot stretch the
    // crossing past the card's hide delay.
    await page.mouse.move(cardBox.x + 20, cardBox.y + 10, { steps: 1 });
    await page.waitForTimeout(300);
    assert.equal(await card.count(), 1);
    await page.mouse.move(5, 5);
    await card.waitFor({ state: "detached" });

    await broken.hover();
    await page.waitForTimeout(600);
    assert.equal(await card.count(), 0, "a broken link shows no card");

    await link.click();
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Target");
  });
});
