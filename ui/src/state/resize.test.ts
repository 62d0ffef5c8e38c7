import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { notelistWidthAt, pixels, sidebarWidthAt, storeNotelistWidth, storeSidebarWidth } from "./resize";
import { KEYS, type KeyValueStore, useStoreForTesting } from "./storage";

describe("widths under the pointer", () => {
  it.each([
    [120, 200],
    [200, 200],
    [333.4, 333],
    [500, 500],
    [1400, 500],
    [-40, 200],
  ])("sidebar with the pointer at %d is %d px", (x, width) => {
    expect(sidebarWidthAt(x)).toBe(width);
  });

  it.each([
    // pointer x, sidebar column, note-list width
    [560, 260, 300],
    [300, 260, 160],
    [900, 260, 480],
    [300, 0, 300],
    [100, 0, 160],
    [700, 0, 480],
    [740.6, 500, 241],
  ])("note list with the pointer at %d and a %d px sidebar is %d px", (x, sidebar, width) => {
    expect(notelistWidthAt(x, sidebar)).toBe(width);
  });
});

describe("applied widths", () => {
  it.each([
    ["260px", 260],
    [" 312.5px ", 312.5],
    ["0px", 0],
    ["", 99],
    ["20em", 99],
    ["calc(100px + 2px)", 99],
    ["px", 99],
    ["12", 99],
  ])("%j reads as %d", (value, width) => {
    expect(pixels(value, 99)).toBe(width);
  });
});

describe("storing a dragged width", () => {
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

  it("changes only the sidebar width of the stored settings", () => {
    items.set(KEYS.settings, JSON.stringify({ theme: "light", auto_sync_interval: 120, sidebar_width: 300 }));
    storeSidebarWidth(412);
    expect(JSON.parse(items.get(KEYS.settings) ?? "")).toEqual({ theme: "light", auto_sync_interval: 120, sidebar_width: 412 });
  });

  it("starts from the default settings when the stored ones are unreadable", () => {
    items.set(KEYS.settings, "{oops");
    storeSidebarWidth(230);
    expect(JSON.parse(items.get(KEYS.settings) ?? "")).toEqual({ theme: "system", auto_sync_interval: 60, sidebar_width: 230 });
  });

  it("stores the note-list width in whole pixels within its bounds", () => {
    storeNotelistWidth(301.6);
    expect(items.get(KEYS.notelistWidth)).toBe("302");
    storeNotelistWidth(9000);
    expect(items.get(KEYS.notelistWidth)).toBe("480");
  });
});
