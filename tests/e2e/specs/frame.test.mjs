import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { editorAction } from "../support/editor-actions.mjs";
import { ipc, openVaultSession, runFromPalette } from "../support/harness.mjs";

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
  it("the status bar shows the vault, the sync chip and the palette's chord", async () => {
    await page.locator(".status-bar .sb-chip", { hasText: "Frame" }).waitFor();
    await page.locator(".status-bar .sb-sync", { hasText: "Not signed in" }).waitFor();
    assert.equal(await page.locator(".status-bar .sb-chip", { hasText: "Ctrl+⇧P" }).getAttribute("title"), "Command palette (Ctrl+⇧P)");
  });

  it("names ⌘ and ⌥ Ctrl and Alt off macOS wherever it shows a key, and keeps ⇧", async () => {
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
    assert.deepEqual(texts.filter((text) => /[⌘⌥]|Shift/.test(text)), []);
    for (const expected of ["Ctrl+N", "Hide sidebar (Alt+Ctrl+1)", "Alt+Ctrl+T", "Ctrl+.", "Save (Ctrl+S)", "Ctrl+⇧P"]) {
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

describe("Escape", () => {
  const closesOnEscape = async (opened, what) => {
    await opened.waitFor();
    await page.keyboard.press("Escape");
    await opened.waitFor({ state: "detached" });
    assert.equal(await opened.count(), 0, `${what} stays open`);
  };
  const moreActions = async (item) => {
    await page.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: item }).click();
  };

  it("closes every dialog, whatever holds the focus", async () => {
    await page.keyboard.press("Control+n");
    await page.locator(".title-input").fill("Escapes");
    const history = await editorAction(page, "History");
    await page.waitForFunction(() => !document.querySelector(".delete-btn")?.disabled);
    await history.click();
    await closesOnEscape(page.getByRole("dialog", { name: "Revision history" }), "history");

    await runFromPalette(page, "Open Trash");
    await closesOnEscape(page.getByRole("dialog", { name: "Trash" }), "trash");
    await moreActions("Identity…");
    await closesOnEscape(page.getByRole("dialog", { name: "Identity & proof of authorship" }), "identity");
    await moreActions("Sync…");
    await closesOnEscape(page.locator(".sync-panel"), "sync");
    await page.keyboard.press("Control+Shift+N");
    await closesOnEscape(page.getByRole("dialog", { name: "Pick a template" }), "templates");
    await page.keyboard.press("Control+/");
    await closesOnEscape(page.getByRole("dialog", { name: "Keyboard shortcuts" }), "cheat sheet");
    await page.keyboard.press("Control+Shift+P");
    await closesOnEscape(page.getByRole("dialog", { name: "Command palette" }), "palette");
  });

  it("closes only the dialog on top", async () => {
    await runFromPalette(page, "Open Trash");
    const trash = page.getByRole("dialog", { name: "Trash" });
    await trash.waitFor();
    await page.keyboard.press("Control+Shift+P");
    const palette = page.getByRole("dialog", { name: "Command palette" });
    await closesOnEscape(palette, "palette");
    assert.equal(await trash.isVisible(), true);
    await closesOnEscape(trash, "trash");
  });

  it("closes the context menus and the view-mode menu", async () => {
    await ipc(bridge, "create_folder", { name: "Menus", parentId: null });
    await page.reload();
    await page.getByPlaceholder("Passphrase", { exact: true }).fill("frame-pass");
    await page.getByRole("button", { name: "Unlock" }).click();
    await page.locator(".folder-name", { hasText: "Menus" }).click({ button: "right" });
    await closesOnEscape(page.locator(".context-menu"), "folder menu");
    await page.locator(".note-item-title", { hasText: "Escapes" }).click({ button: "right" });
    await closesOnEscape(page.locator(".context-menu"), "note menu");
    await page.getByRole("button", { name: "More actions" }).click();
    await closesOnEscape(page.locator(".more-actions-menu"), "more actions");
    await page.locator(".tb-mode-button").click();
    await closesOnEscape(page.getByRole("menu"), "view-mode menu");
  });
});
