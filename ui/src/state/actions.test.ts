import { describe, expect, it } from "vitest";
import { actionForKey, ACTIONS, bindActions, runAction, shownKeys, type ActionId } from "./actions";
import { formatChord, isMacPlatform, keyHint, type KeyPress } from "./keys";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  metaKey: false,
  ctrlKey: true,
  shiftKey: false,
  altKey: false,
  ...mods,
});

const ran: string[] = [];
const actions = bindActions(
  Object.fromEntries(ACTIONS.map((action) => [action.id, () => void ran.push(action.id)])) as Record<ActionId, () => void>,
);

describe("chords", () => {
  it.each([
    [press("n"), "new-note"],
    [press("T", { shiftKey: true }), "reopen-tab"],
    [press("t", { shiftKey: true }), "reopen-tab"],
    [press("D", { shiftKey: true }), "daily-note"],
    [press("†", { altKey: true, metaKey: true, ctrlKey: false }), "typewriter-mode"],
    [press("t", { altKey: true }), "typewriter-mode"],
    [press("T", { altKey: true }), "typewriter-mode"],
    [press("t"), "new-tab"],
    [press("ß", { altKey: true }), "toggle-statusbar"],
    [press("1", { altKey: true }), "toggle-sidebar"],
    [press("¡", { altKey: true, metaKey: true, ctrlKey: false }), "toggle-sidebar"],
    [press("™", { altKey: true }), "toggle-notelist"],
    [press("1"), "tab-1"],
    [press("9"), "tab-9"],
    [press("+", { shiftKey: true }), "zoom-in"],
    [press("="), "zoom-in"],
    [press("_", { shiftKey: true }), "zoom-out"],
    [press("0"), "zoom-reset"],
    [press("."), "focus-mode"],
    [press("w"), "close-tab"],
    [press("k", { metaKey: true, ctrlKey: false }), "focus-search"],
    [press("P", { shiftKey: true }), "palette"],
    [press("/"), "cheat-sheet"],
    [press("ˆ", { altKey: true, metaKey: true, ctrlKey: false }), "inspector"],
    [press("I", { altKey: true }), "inspector"],
    [press("N", { shiftKey: true }), "templates"],
    [press(","), "settings"],
  ])("%o runs %s", (key, id) => {
    expect(actionForKey(actions, key)?.id).toBe(id);
  });

  it.each([
    ["a capital letter without Shift", press("N")],
    ["no Ctrl or ⌘", press("n", { ctrlKey: false })],
    ["Shift+P without Shift", press("p")],
  ])("%s runs nothing", (_, key) => {
    expect(actionForKey(actions, key)).toBeNull();
  });

  it("runs an action by its name and reports one with nothing to act on", () => {
    ran.length = 0;
    expect(runAction(actions, "lock")).toBe(true);
    expect(ran).toEqual(["lock"]);
    const refusing = bindActions({ ...Object.fromEntries(actions.map((a) => [a.id, a.run])), "tab-3": () => false } as Record<ActionId, () => boolean>);
    expect(runAction(refusing, "tab-3")).toBe(false);
  });
});

describe("shown keys", () => {
  it.each([
    [{ key: "n" }, "⌘N", "Ctrl+N"],
    [{ key: "t", shift: true }, "⌘⇧T", "Ctrl+⇧T"],
    [{ key: "1", alt: true }, "⌥⌘1", "Alt+Ctrl+1"],
    [{ key: "-", label: "−" }, "⌘−", "Ctrl+−"],
    [{ key: "." }, "⌘.", "Ctrl+."],
  ])("%o is %s on macOS and %s elsewhere", (chord, mac, other) => {
    expect(formatChord(chord, true)).toBe(mac);
    expect(formatChord(chord, false)).toBe(other);
  });

  // Every hint the page shows, as written with the macOS glyphs: off macOS only ⌘ and ⌥ become words.
  it.each([
    ["⌘⇧P", "Ctrl+⇧P"],
    ["⌥⌘T", "Alt+Ctrl+T"],
    ["⌥⌘I", "Alt+Ctrl+I"],
    ["⌘.", "Ctrl+."],
    ["⌘+", "Ctrl++"],
    ["⌘−", "Ctrl+−"],
    ["⌘⇧Space · ⌘⏎ save · Esc close", "Ctrl+⇧Space · Ctrl+⏎ save · Esc close"],
    ["⇧⏎", "⇧⏎"],
    ["⏎", "⏎"],
    ["⌘", "Ctrl"],
    ["⌘ / to reopen", "Ctrl / to reopen"],
    ["⌥", "Alt"],
    ["⇧", "⇧"],
    ["1–9", "1–9"],
    ["", ""],
  ])("hint %j reads %j off macOS and stays on macOS", (glyphs, other) => {
    expect(keyHint(glyphs, false)).toBe(other);
    expect(keyHint(glyphs, true)).toBe(glyphs);
  });

  it.each([
    // The desktop web view's user agent claims macOS; the platform its shell declares wins.
    ["linux", "MacIntel", false],
    ["macos", "Linux x86_64", true],
    [undefined, "Linux x86_64", false],
    [undefined, "MacIntel", true],
    [undefined, "", false],
  ])("declared %s with platform %s is macOS: %s", (declared, platform, mac) => {
    expect(isMacPlatform(declared, platform)).toBe(mac);
  });

  it("names no key for an action without one", () => {
    expect(shownKeys("lock")).toBe("");
  });
});
