import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { paletteRows, paletteScore, rememberRun, withRecent, type PaletteCommand } from "./palette";
import { KEYS, readPaletteRecents, useStoreForTesting, type KeyValueStore } from "./storage";

const command = (id: string, label: string, hint?: string): PaletteCommand => ({ id, label, hint, run: () => undefined });

describe("palette score", () => {
  it.each([
    ["", "anything", 1],
    ["gv", "Open graph view ", 2],
    ["graph", "Open graph view ", 95],
    ["new", "New note ⌘N", 100],
    ["NEW", "new tab", 100],
    ["ote", "New note", 95],
    ["xyz", "New note", 0],
    ["nn", "New note", 2],
    ["tn", "New note", 0],
    ["wn", "New note", 2],
  ])("%j against %j scores %i", (query, text, score) => {
    expect(paletteScore(query, text)).toBe(score);
  });

  it("a substring that starts at position 100 or later scores nothing", () => {
    expect(paletteScore("zz", `${"a".repeat(100)}zz`)).toBe(0);
    expect(paletteScore("zz", `${"a".repeat(99)}zz`)).toBe(1);
  });
});

describe("palette rows", () => {
  const commands = [
    command("new-note", "New note", "Ctrl+N"),
    command("new-tab", "New tab", "Ctrl+T"),
    command("zoom", "Editor text: bigger"),
    command("graph", "Open graph view"),
    command("graph-first", "graph first"),
    command("lock", "Lock vault"),
  ];
  const ids = (list: { rows: PaletteCommand[] }) => list.rows.map((row) => row.id);

  it.each([
    // "Open graph view" holds n, e and w in order: listed after both substrings.
    ["new", [], ["new-note", "new-tab", "graph"]],
    ["graph", [], ["graph-first", "graph"]],
    ["gv", [], ["graph"]],
    ["", [], ["new-note", "new-tab", "zoom", "graph", "graph-first", "lock"]],
    ["", ["lock", "gone", "zoom"], ["lock", "zoom", "new-note", "new-tab", "graph", "graph-first"]],
    ["qqq", [], []],
  ])("query %j with recents %j lists %j", (query, recents, expected) => {
    expect(ids(paletteRows(commands, query, recents))).toEqual(expected);
  });

  it("heads the list with Recent only for an empty query with a stored recent", () => {
    expect(paletteRows(commands, "", ["gone"]).recentHeading).toBe(true);
    expect(paletteRows(commands, "", []).recentHeading).toBe(false);
    expect(paletteRows(commands, "lock", ["lock"]).recentHeading).toBe(false);
  });

  it("matches the hint too, after a blank", () => {
    expect(ids(paletteRows(commands, "ctrl+t", []))).toEqual(["new-tab"]);
  });

  it("shows at most 30 rows", () => {
    const many = Array.from({ length: 45 }, (_, i) => command(`open-${i}`, `Open note: n${i}`));
    expect(paletteRows(many, "open", []).rows).toHaveLength(30);
    expect(paletteRows(many, "", []).rows).toHaveLength(30);
  });
});

describe("palette recents", () => {
  let items: Map<string, string>;
  beforeEach(() => {
    items = new Map();
    const store: KeyValueStore = {
      getItem: (key) => items.get(key) ?? null,
      setItem: (key, value) => void items.set(key, value),
      removeItem: (key) => void items.delete(key),
    };
    useStoreForTesting(store);
  });
  afterEach(() => useStoreForTesting(undefined));

  it.each([
    [[], "lock", ["lock"]],
    [["a", "b"], "b", ["b", "a"]],
    [["a", "b", "c", "d", "e", "f"], "g", ["g", "a", "b", "c", "d", "e"]],
    [["a", "a", "b", "a"], "c", ["c", "a", "b"]],
    [["a", "b", "c", "d", "e", "f"], "f", ["f", "a", "b", "c", "d", "e"]],
  ])("%j after running %s is %j", (before, id, after) => {
    expect(withRecent(before, id)).toEqual(after);
  });

  it("a run is stored first, and a broken stored value starts a new list", () => {
    items.set(KEYS.paletteRecents, "{broken");
    rememberRun("lock");
    rememberRun("new-note");
    rememberRun("lock");
    expect(readPaletteRecents()).toEqual(["lock", "new-note"]);
  });
});
