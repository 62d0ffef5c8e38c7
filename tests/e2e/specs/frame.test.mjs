import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openVaultSession } from "../support/harness.mjs";

let session;
let bridge;
let page;
before(async () => {
  session = await openVaultSession("Frame", "frame-pass");
  ({ bridge, page } = session);
});
after(async () => {
  await session?.close();
});

const modeButton = () => page.getByRole("button", { name: /^(Default|Focus|Typewriter)/ });

async function chooseMode(label) {
  await page.locator(".tb-mode-button").click();
  await page.getByRole("menuitemcheckbox", { name: new RegExp(`^${label}`) }).click();
}

describe("window frame", () => {
  it("the status bar shows the vault, the palette's chord and nothing of a sync the page does not have", async () => {
    await page.locator(".status-bar .sb-chip", { hasText: "Frame" }).waitFor();
    assert.deepEqual(await page.locator(".status-bar .sb-chip", { hasText: /sync|signed in|⌘/i }).allTextContents(), []);
    assert.equal(await page.locator(".status-bar .sb-chip", { hasText: "Ctrl+Shift+P" }).getAttribute("title"), "Command palette (Ctrl+Shift+P)");
  });

  it("names keys Ctrl, Alt and Shift off macOS wherever it shows one", async () => {
    const shownTexts = () =>
      page.evaluate(() =>
        [...document.querySelectorAll("[title], [placeholder], kbd, .tb-hint, button")].flatMap((el) => [
          el.getAttribute("title") ?? "",
          el.getAttribute("placeholder") ?? "",
          el.textContent ?? "",
        ]),
      );
    await page.locator(".empty-state kbd").first().waitFor();
    await page.locator(".tb-mode-button").click();
    await page.getByRole("menu").waitFor();
    const texts = await shownTexts();
    await page.locator(".title-text").click();
    await page.keyboard.press("Control+n");
    await page.locator(".note-editor").waitFor();
    texts.push(...(await shownTexts()));
    assert.deepEqual(texts.filter((text) => /[⌘⌥⇧]/.test(text)), []);
    for (const expected of ["Ctrl+N", "Hide sidebar (Ctrl+Alt+1)", "Ctrl+Alt+T", "Ctrl+.", "Save (Ctrl+S)"]) {
      assert.ok(texts.some((text) => text.includes(expected)), `${expected} is shown`);
    }
    assert.ok(texts.some((text) => text.includes("Type / for commands")), "the text area names its slash menu");
    const save = page.locator(".editor-action-btn.primary");
    assert.ok(await save.evaluate((button) => button.scrollWidth <= button.clientWidth), "the save button's keys are not cut off");
    await page.keyboard.press("Control+w");
    await page.locator(".empty-state").waitFor();
  });

  it("focus mode hides the chrome, wins over typewriter mode in the button, and the pill restores it", async () => {
    await chooseMode("Typewriter mode");
    assert.match(await modeButton().textContent(), /Typewriter/);
    await chooseMode("Focus mode");
    assert.match(await modeButton().textContent(), /Focus/);
    assert.equal(await page.locator(".layout.focus-mode").count(), 1);
    assert.equal(await page.locator(".tab-bar").isVisible(), false);
    assert.equal(await page.locator(".status-bar").count(), 0);

    await page.getByRole("button", { name: "✕ Exit focus" }).click();
    assert.equal(await page.locator(".layout.focus-mode").count(), 0);
    await page.locator(".status-bar").waitFor();
    assert.match(await modeButton().textContent(), /Typewriter/);
    await chooseMode("Default");
    assert.match(await modeButton().textContent(), /Default/);
  });

  it("a press on the title bar moves the window, a double click maximises, buttons do neither", async () => {
    const hostCalls = [];
    const record = (request) => {
      const match = /\/ipc\/host\/(\w+)/.exec(request.url());
      if (match) hostCalls.push(match[1]);
    };
    page.on("request", record);
    try {
      await page.locator(".title-text").click();
      await page.waitForFunction(() => true);
      await page.locator(".title-text").dblclick();
      await page.locator(".tb-mode-button").dblclick();
      await page.keyboard.press("Escape");
      await page.waitForTimeout(300);
    } finally {
      page.off("request", record);
    }
    // click: one press; double click: a press that starts a move, then the second press maximises.
    assert.deepEqual(hostCalls, ["start_drag", "start_drag", "toggle_maximize"]);
    if (await page.getByRole("menu").count()) await page.locator(".title-text").click();
  });

  it("a press outside the menu closes it", async () => {
    await page.locator(".tb-mode-button").click();
    await page.getByRole("menu").waitFor();
    await page.locator(".title-text").click();
    await page.getByRole("menu").waitFor({ state: "detached" });
  });

  it("Ctrl+Alt+S hides the status bar and the ▲ button brings it back", async () => {
    await page.keyboard.press("Control+Alt+s");
    await page.locator(".status-bar").waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => localStorage.getItem("quorvel-show-statusbar")), "0");
    await page.getByRole("button", { name: "Show status bar" }).click();
    await page.locator(".status-bar").waitFor();
  });

  it("editor text size stays within 11 and 22 px and resets to 14.5", async () => {
    const size = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--editor-font-size").trim());
    for (let i = 0; i < 12; i++) await page.keyboard.press("Control+=");
    assert.equal(await size(), "22px");
    for (let i = 0; i < 15; i++) await page.keyboard.press("Control+-");
    assert.equal(await size(), "11px");
    await page.keyboard.press("Control+0");
    assert.equal(await size(), "14.5px");
    assert.equal(await page.evaluate(() => localStorage.getItem("quorvel-editor-font-size")), "14.5");
  });

  it("a long title ends in an ellipsis instead of widening the title bar", async () => {
    await page.keyboard.press("Control+n");
    const overflow = await page.locator(".title-text").evaluate((el) => {
      el.textContent = "A very long title ".repeat(40);
      const style = getComputedStyle(el);
      return { ellipsis: style.textOverflow, fits: el.getBoundingClientRect().width <= window.innerWidth };
    });
    assert.deepEqual(overflow, { ellipsis: "ellipsis", fits: true });
  });
});
