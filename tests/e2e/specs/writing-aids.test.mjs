import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { artifactPath, ipc, openVaultSession, typedValue, unlockAgain } from "../support/harness.mjs";

let session;
let bridge;
let page;
const PASSPHRASE = "aids-pass-1";

before(async () => {
  session = await openVaultSession("Aids", PASSPHRASE);
  ({ bridge, page } = session);
  for (const [title, tags] of [["Project plan", ["work", "q3", "extra"]], ["Prose", []], ["Groceries", []]]) {
    await ipc(bridge, "save_note", { id: null, title, body: "", folderId: null, tags });
  }
  await unlockAgain(page, PASSPHRASE);
});
after(async () => {
  await session?.close();
});

const editor = () => page.locator(".note-editor");
const bodyArea = () => page.locator(".md-textarea");
const popup = () => page.getByRole("listbox");

async function freshNote(title) {
  await page.locator(".sidebar").getByRole("button", { name: "Note", exact: true }).click();
  await page.locator(".title-input").fill(title);
  if (!(await bodyArea().isVisible())) await editor().getByRole("button", { name: "Edit", exact: true }).click();
  await bodyArea().click();
}

async function storedBody(title, expected) {
  let body;
  for (let i = 0; i < 100; i++) {
    const found = (await ipc(bridge, "list_notes", { folderId: null })).find((n) => n.title === title);
    if (found && (body = (await ipc(bridge, "load_note", { id: found.id })).body) === expected) return;
    await page.waitForTimeout(100);
  }
  assert.fail(`note ${title} never stored ${JSON.stringify(expected)}; last ${JSON.stringify(body)}`);
}

const selection = () => bodyArea().evaluate((area) => [area.selectionStart, area.selectionEnd]);

describe("Markdown writing aids", () => {
  it('"/tab" and Enter insert a table, which is saved as the body', async () => {
    await freshNote("Slash");
    await page.keyboard.type("/");
    await popup().getByText("Insert…").waitFor();
    assert.equal(await popup().getByRole("option").count(), 10);
    await page.keyboard.type("tab");
    await popup().getByRole("option", { name: /Table \(2×3\)/ }).waitFor();
    assert.equal(await popup().getByRole("option").count(), 1);
    await page.screenshot({ path: artifactPath("slash-menu.png") });
    await page.keyboard.press("Enter");
    const table = "| Col 1 | Col 2 |\n| --- | --- |\n|  |  |\n";
    assert.equal(await bodyArea().inputValue(), table);
    assert.deepEqual(await selection(), [table.length, table.length]);
    assert.equal(await popup().count(), 0);
    await storedBody("Slash", table);
  });

  it('"[[Pro" offers the matching titles and Enter completes the link', async () => {
    await freshNote("Linking");
    await page.keyboard.type("[[Pro");
    await popup().getByText("Wikilink: Pro").waitFor();
    assert.deepEqual(await popup().getByRole("option").allTextContents(), ["Project plan#work #q3", "Prose"]);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    // The pick takes the closing brackets that the pairing put after the caret.
    assert.equal(await bodyArea().inputValue(), "[[Project plan]]");
    assert.deepEqual(await selection(), [16, 16]);
    await storedBody("Linking", "[[Project plan]]");
    // The browser's undo takes the completion back.
    await page.keyboard.press("Control+z");
    assert.equal(await bodyArea().inputValue(), "[[Pro]]");
  });

  // Each way of picking a row, inside a sentence: the link ends in one pair of brackets, the text
  // after it stays, the caret follows the link and the text area keeps the focus.
  for (const [how, pickRow] of [
    ["Tab", () => page.keyboard.press("Tab")],
    ["a click on the row", () => popup().getByRole("option", { name: /Groceries/ }).click()],
  ]) {
    it(`${how} picks the row and leaves one pair of closing brackets`, async () => {
      await freshNote(`Picked by ${how}`);
      await page.keyboard.type("buy  today");
      for (let i = 0; i < " today".length; i++) await page.keyboard.press("ArrowLeft");
      const areaTop = await bodyArea().evaluate((area) => area.getBoundingClientRect().top);
      await page.keyboard.type("[[Gro");
      await popup().getByText("Wikilink: Gro").waitFor();
      // The menu floats over the text: the text area stays where it was.
      assert.equal(await bodyArea().evaluate((area) => area.getBoundingClientRect().top), areaTop);
      await editor().screenshot({ path: artifactPath(`wikilink-menu-${how === "Tab" ? "tab" : "click"}.png`) });
      await pickRow();
      const expected = "buy [[Groceries]] today";
      assert.equal(await bodyArea().inputValue(), expected);
      assert.deepEqual(await selection(), [17, 17]);
      assert.equal(await popup().count(), 0);
      assert.equal(await bodyArea().evaluate((area) => area === document.activeElement), true);
      await storedBody(`Picked by ${how}`, expected);
    });
  }

  it("pairs brackets, continues lists and reports the caret", async () => {
    await freshNote("Lists");
    await page.keyboard.type("- (first");
    await page.keyboard.type(")");
    await page.keyboard.press("Enter");
    await page.keyboard.type("second");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await page.keyboard.type("3. three");
    await page.keyboard.press("Enter");
    assert.equal(await bodyArea().inputValue(), "- (first)\n- second\n\n3. three\n4. ");
    await page.locator(".status-bar").getByText("Ln 5, Col 4").waitFor();
    await page.keyboard.press("Escape");
  });

  it("Ctrl+F finds the matches, counts them and wraps", async () => {
    await freshNote("Finding");
    await bodyArea().fill("alpha beta Alpha gamma alpha");
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("Control+f");
    const input = page.getByPlaceholder("Find in note…");
    await input.waitFor();
    assert.equal(await input.evaluate((el) => el === document.activeElement), true);
    assert.equal(await page.locator(".find-bar").getByRole("button", { name: "Previous" }).getAttribute("title"), "Previous (⇧⏎)");
    await input.fill("alpha");
    await page.locator(".find-bar-count").getByText("3 matches").waitFor();
    await page.keyboard.press("Enter");
    assert.deepEqual(await selection(), [0, 5]);
    await page.locator(".find-bar").getByRole("button", { name: "Next" }).click();
    assert.deepEqual(await selection(), [11, 16]);
    await page.locator(".find-bar").getByRole("button", { name: "Next" }).click();
    await page.locator(".find-bar").getByRole("button", { name: "Next" }).click();
    assert.deepEqual(await selection(), [0, 5], "Next wraps to the first match");
    await page.locator(".find-bar").getByRole("button", { name: "Previous" }).click();
    assert.deepEqual(await selection(), [23, 28], "Previous wraps to the last match");
    await input.fill("zeta");
    await page.locator(".find-bar-count").getByText("no matches").waitFor();
    await input.press("Escape");
    await page.locator(".find-bar").waitFor({ state: "detached" });
  });

  it("the find bar's keys and buttons step through matches without editing the note", async () => {
    const text = "- Decision 1: ship version 1\n" + "- filler\n".repeat(80) + "- ship it";
    await freshNote("Shipping");
    await bodyArea().fill(text);
    await storedBody("Shipping", text);
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("Control+f");
    const input = page.getByPlaceholder("Find in note…");
    await input.fill("ship");
    await page.locator(".find-bar-count").getByText("2 matches").waitFor();
    const inputFocused = () => input.evaluate((el) => el === document.activeElement);
    const mark = page.locator(".find-highlight-match");
    const last = text.lastIndexOf("ship");
    const inView = () =>
      bodyArea().evaluate((area) => {
        const box = document.querySelector(".find-highlight-match").getBoundingClientRect();
        const view = area.getBoundingClientRect();
        return box.height > 0 && box.top >= view.top && box.bottom <= view.bottom;
      });
    for (const [step, expected] of [
      [() => page.keyboard.press("Enter"), 14],
      [() => page.keyboard.press("Enter"), last],
      [() => page.keyboard.press("Shift+Enter"), 14],
      [() => page.locator(".find-bar").getByRole("button", { name: "Next" }).click(), last],
      [() => page.locator(".find-bar").getByRole("button", { name: "Previous" }).click(), 14],
      [() => page.locator(".find-bar").getByRole("button", { name: "Next" }).click(), last],
    ]) {
      await step();
      assert.deepEqual(await selection(), [expected, expected + 4]);
      assert.equal(await inputFocused(), true, "the focus stays in the find input");
      assert.equal(await bodyArea().inputValue(), text, "the find bar's keys never edit the note");
      // The text area draws no selection without the focus: the match is marked over it, in view.
      assert.equal(await mark.textContent(), "ship");
      assert.equal(await inView(), true, `the match at ${expected} is scrolled into view`);
    }
    await page.locator(".status-bar").getByText("Ln 82, Col 3").waitFor();
    await page.screenshot({ path: artifactPath("find-bar-match.png") });
    await page.keyboard.press("Escape");
    await page.locator(".find-bar").waitFor({ state: "detached" });
    assert.equal(await bodyArea().evaluate((area) => area === document.activeElement), true);
    assert.deepEqual(await selection(), [last, last + 4], "Escape leaves the match selected in the text area");
    assert.equal(await mark.count(), 0);
    await page.keyboard.type("sail");
    const sailed = text.slice(0, last) + "sail it";
    assert.equal(await typedValue(bodyArea(), sailed), sailed);
    await storedBody("Shipping", sailed);
  });

  it("typewriter mode keeps the caret's line in the middle of the text area", async () => {
    await freshNote("Typewriter");
    await page.keyboard.press("Control+Alt+t");
    await page.locator(".md-textarea.typewriter").waitFor();
    await bodyArea().fill(Array.from({ length: 60 }, (_, i) => `line ${i + 1}`).join("\n"));
    await page.keyboard.press("Control+End");
    await page.keyboard.type("!");
    const { scrollTop, expected } = await bodyArea().evaluate((area) => {
      const style = getComputedStyle(area);
      const line = parseFloat(style.lineHeight);
      return { scrollTop: area.scrollTop, expected: parseFloat(style.paddingTop) + 59 * line - area.clientHeight / 2 + line / 2 };
    });
    assert.ok(Math.abs(scrollTop - expected) <= 2, `scrolled to ${scrollTop}, the middle is ${expected}`);
    await page.keyboard.press("Control+Alt+t");
    await page.locator(".md-textarea:not(.typewriter)").waitFor();
  });
});
