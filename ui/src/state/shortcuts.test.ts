import { describe, expect, it } from "vitest";
import { matchShortcut, type KeyChord } from "./shortcuts";

const chord = (key: string, mods: Partial<KeyChord> = {}): KeyChord => ({
  key,
  metaKey: false,
  ctrlKey: true,
  shiftKey: false,
  altKey: false,
  ...mods,
});

describe("global chords", () => {
  it.each([
    [chord("n"), "new-note"],
    [chord("N", { shiftKey: true }), "template-picker"],
    [chord("P", { shiftKey: true }), "palette"],
    [chord("p", { shiftKey: true }), "palette"],
    [chord("T", { shiftKey: true }), "reopen-tab"],
    [chord("†", { altKey: true, metaKey: true, ctrlKey: false }), "toggle-typewriter"],
    [chord("t", { altKey: true }), "toggle-typewriter"],
    [chord("t"), "new-tab"],
    [chord("ß", { altKey: true }), "toggle-statusbar"],
    [chord("1", { altKey: true }), "toggle-sidebar"],
    [chord("1"), "tab"],
    [chord("+", { shiftKey: true }), "text-bigger"],
    [chord("_", { shiftKey: true }), "text-smaller"],
    [chord("0"), "text-reset"],
    [chord("."), "toggle-focus"],
    [chord("w"), "close-tab"],
  ])("%o is %s", (input, kind) => {
    expect(matchShortcut(input)?.kind).toBe(kind);
  });

  it("a capital letter without Shift matches nothing", () => {
    expect(matchShortcut(chord("N"))).toBeNull();
  });

  it("needs Ctrl or ⌘", () => {
    expect(matchShortcut(chord("n", { ctrlKey: false }))).toBeNull();
  });

  it("digits name the tab position", () => {
    expect(matchShortcut(chord("3"))).toEqual({ kind: "tab", index: 2 });
  });
});
