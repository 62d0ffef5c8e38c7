import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  KEYS,
  readActiveTabKey,
  readEditorFontSize,
  readNotelistDensity,
  readNotelistWidth,
  readPaletteRecents,
  readSettings,
  readShowSidebar,
  readShowStatusbar,
  readStoredTabs,
  readTagsExpanded,
  readTypewriter,
  readViewMode,
  useStoreForTesting,
  writeActiveTabKey,
  writeStoredTabs,
  writeTagsExpanded,
  type KeyValueStore,
} from "./storage";

class MemoryStore implements KeyValueStore {
  items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
}

const refusing: KeyValueStore = {
  getItem() {
    throw new Error("SecurityError");
  },
  setItem() {
    throw new Error("QuotaExceededError");
  },
  removeItem() {
    throw new Error("SecurityError");
  },
};

let store: MemoryStore;
beforeEach(() => {
  store = new MemoryStore();
  useStoreForTesting(store);
});
afterEach(() => useStoreForTesting(undefined));

describe("stored tabs", () => {
  it.each([
    ["not JSON", "{oops"],
    ["an object", '{"key":"a","id":"a"}'],
    ["a string", '"a"'],
    ["null", "null"],
  ])("a value that is %s restores no tabs", (_, raw) => {
    store.setItem(KEYS.tabs, raw);
    expect(readStoredTabs()).toEqual([]);
  });

  it("drops entries without a text key and a text id, empty ids and repeated keys", () => {
    store.setItem(
      KEYS.tabs,
      JSON.stringify([
        { key: "a", id: "a" },
        { key: "b" },
        { key: 3, id: "c" },
        null,
        "d",
        { key: "e", id: "" },
        { key: "a", id: "x" },
        { key: "f", id: "f", title: "ignored" },
      ]),
    );
    expect(readStoredTabs()).toEqual([
      { key: "a", id: "a" },
      { key: "f", id: "f" },
    ]);
  });

  it("stores only tabs with a note id, without titles", () => {
    writeStoredTabs([
      { key: "n1", id: "n1", title: "Secret title" } as { key: string; id: string },
      { key: "draft-1-abcdef", id: "" },
    ]);
    expect(store.getItem(KEYS.tabs)).toBe('[{"key":"n1","id":"n1"}]');
  });

  it("removes the active key when no tab is active", () => {
    writeActiveTabKey("n1");
    expect(readActiveTabKey()).toBe("n1");
    writeActiveTabKey(null);
    expect(store.items.has(KEYS.tabsActive)).toBe(false);
  });
});

describe("pane flags", () => {
  it.each([
    [null, true, true, false],
    ["1", true, true, true],
    ["0", false, false, false],
    ["yes", true, true, false],
  ])("stored %s reads sidebar %s, status bar %s, typewriter %s", (raw, sidebar, statusbar, typewriter) => {
    if (raw !== null) {
      store.setItem(KEYS.showSidebar, raw);
      store.setItem(KEYS.showStatusbar, raw);
      store.setItem(KEYS.typewriter, raw);
    }
    expect([readShowSidebar(), readShowStatusbar(), readTypewriter()]).toEqual([sidebar, statusbar, typewriter]);
  });
});

describe("sizes are clamped", () => {
  it.each([
    [null, null],
    ["", null],
    ["abc", null],
    ["Infinity", null],
    ["100", 160],
    ["300.6", 301],
    ["9000", 480],
  ])("note-list width %s reads %s", (raw, expected) => {
    if (raw !== null) store.setItem(KEYS.notelistWidth, raw);
    expect(readNotelistWidth()).toBe(expected);
  });

  it.each([
    [null, null],
    ["big", null],
    ["5", 11],
    ["15.5", 15.5],
    ["40", 22],
  ])("editor text size %s reads %s", (raw, expected) => {
    if (raw !== null) store.setItem(KEYS.editorFontSize, raw);
    expect(readEditorFontSize()).toBe(expected);
  });
});

describe("interface settings", () => {
  it.each([
    ["absent", null, { theme: "system", auto_sync_interval: 60, sidebar_width: 260 }],
    ["unparsable", "{", { theme: "system", auto_sync_interval: 60, sidebar_width: 260 }],
    ["an array", "[1]", { theme: "system", auto_sync_interval: 60, sidebar_width: 260 }],
    [
      "partly valid",
      '{"theme":"light","auto_sync_interval":"fast","sidebar_width":320}',
      { theme: "light", auto_sync_interval: 60, sidebar_width: 320 },
    ],
    [
      "out of bounds",
      '{"theme":"neon","auto_sync_interval":3,"sidebar_width":9999}',
      { theme: "system", auto_sync_interval: 15, sidebar_width: 500 },
    ],
    ["too narrow", '{"sidebar_width":10}', { theme: "system", auto_sync_interval: 60, sidebar_width: 200 }],
    ["only a theme", '{"theme":"light"}', { theme: "light", auto_sync_interval: 60, sidebar_width: 260 }],
    ["of the wrong types", '{"theme":1,"auto_sync_interval":null,"sidebar_width":"300"}', { theme: "system", auto_sync_interval: 60, sidebar_width: 260 }],
  ])("%s", (_, raw, expected) => {
    if (raw !== null) store.setItem(KEYS.settings, raw);
    expect(readSettings()).toEqual(expected);
  });
});

describe("choices and lists", () => {
  it("falls back to the default on an unknown choice", () => {
    store.setItem(KEYS.notelistDensity, "huge");
    store.setItem(KEYS.viewMode, "preview");
    expect(readNotelistDensity()).toBe("compact");
    expect(readViewMode()).toBe("preview");
  });

  it("keeps at most six palette recents and only texts", () => {
    store.setItem(KEYS.paletteRecents, JSON.stringify(["a", 1, "b", "c", "d", "e", "f", "g"]));
    expect(readPaletteRecents()).toEqual(["a", "b", "c", "d", "e", "f"]);
  });
});

describe("expanded tags", () => {
  it("are never written to storage and a stored value is removed", () => {
    store.setItem(KEYS.tagsExpanded, '["medical","salary"]');
    expect(readTagsExpanded()).toEqual([]);
    expect(store.items.has(KEYS.tagsExpanded)).toBe(false);
    writeTagsExpanded(["medical"]);
    expect(readTagsExpanded()).toEqual(["medical"]);
    expect([...store.items.values()].some((value) => value.includes("medical"))).toBe(false);
  });
});

describe("storage that refuses access", () => {
  it("reads defaults and swallows write failures", () => {
    useStoreForTesting(refusing);
    expect(readStoredTabs()).toEqual([]);
    expect(readShowSidebar()).toBe(true);
    expect(readSettings().theme).toBe("system");
    expect(() => writeStoredTabs([{ key: "a", id: "a" }])).not.toThrow();
    expect(() => writeActiveTabKey(null)).not.toThrow();
  });
});
