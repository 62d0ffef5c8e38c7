import { describe, expect, it } from "vitest";
import {
  addDraftTab,
  closeTab,
  closeTabsOfNotes,
  draftKey,
  fillTitles,
  moveTab,
  noteSaved,
  openNoteTab,
  popRecentlyClosed,
  restoreTabs,
  type TabEntry,
  type TabsState,
} from "./tabs";

const tab = (id: string): TabEntry => ({ key: id, id, title: id.toUpperCase() });
const state = (ids: string[], activeKey: string | null, recentlyClosed: string[] = []): TabsState => ({
  tabs: ids.map(tab),
  activeKey,
  recentlyClosed,
});
const keys = (s: TabsState) => s.tabs.map((t) => t.key);

describe("closing hands over", () => {
  it.each([
    ["the active middle tab to the tab on its right", ["a", "b", "c"], "b", "b", "c"],
    ["the active last tab to the one on its left", ["a", "b", "c"], "c", "c", "b"],
    ["the only tab to none", ["a"], "a", "a", null],
    ["nothing when another tab closes", ["a", "b", "c"], "a", "c", "a"],
  ])("%s", (_, ids, active, closing, expected) => {
    expect(closeTab(state(ids, active), closing).activeKey).toBe(expected);
  });

  it("ignores a key that names no tab", () => {
    const before = state(["a"], "a");
    expect(closeTab(before, "zzz")).toBe(before);
  });

  it("remembers the last 20 closed notes and not drafts", () => {
    let s = state(
      Array.from({ length: 21 }, (_, i) => `n${i}`),
      null,
    );
    for (let i = 0; i < 21; i++) s = closeTab(s, `n${i}`);
    expect(s.recentlyClosed).toHaveLength(20);
    expect(s.recentlyClosed[0]).toBe("n1");
    s = addDraftTab(s, "draft-1-aaaaaa");
    s = closeTab(s, "draft-1-aaaaaa");
    expect(s.recentlyClosed.at(-1)).toBe("n20");
  });

  it("reopens the most recent first, and nothing when none is left", () => {
    const first = popRecentlyClosed(state([], null, ["x", "y"]));
    expect(first.id).toBe("y");
    expect(first.state.recentlyClosed).toEqual(["x"]);
    expect(popRecentlyClosed(state([], null)).id).toBeNull();
  });

  it("a bulk delete closes exactly the tabs of the deleted notes", () => {
    const s = closeTabsOfNotes(state(["a", "b", "c", "d"], "c"), ["b", "c"]);
    expect(keys(s)).toEqual(["a", "d"]);
    expect(s.activeKey).toBe("d");
    const kept = closeTabsOfNotes(state(["a", "b"], "a"), ["b"]);
    expect(kept.activeKey).toBe("a");
  });
});

describe("reordering by drag and drop", () => {
  it.each([
    ["first onto third", 0, 2, ["b", "c", "a", "d"]],
    ["fourth onto second", 3, 1, ["a", "d", "b", "c"]],
    ["a tab onto itself", 1, 1, ["a", "b", "c", "d"]],
    ["out of range", 7, 1, ["a", "b", "c", "d"]],
  ])("%s", (_, from, to, expected) => {
    expect(moveTab(state(["a", "b", "c", "d"], null).tabs, from, to).map((t) => t.key)).toEqual(expected);
  });
});

describe("opening and saving", () => {
  it("opening a note that has a tab activates it instead of adding one", () => {
    const s = openNoteTab(state(["a", "b"], "a"), "b", "B");
    expect(keys(s)).toEqual(["a", "b"]);
    expect(s.activeKey).toBe("b");
  });

  it("saving a draft turns its key into the note id; closing then remembers it", () => {
    let s = addDraftTab(state(["a"], "a"), "draft-5-abcdef");
    s = noteSaved(s, "n9", "Plan");
    expect(s.tabs[1]).toEqual({ key: "n9", id: "n9", title: "Plan" });
    expect(s.activeKey).toBe("n9");
    s = closeTab(s, "n9");
    expect(s.recentlyClosed).toEqual(["n9"]);
  });

  it("a saved note without a title shows (untitled)", () => {
    expect(noteSaved(state(["a"], "a"), "a", "  ").tabs[0]!.title).toBe("(untitled)");
  });

  it("draft keys carry the time and six base-36 characters", () => {
    expect(draftKey(1700000000000, () => 0.123456789)).toMatch(/^draft-1700000000000-[0-9a-z]{6}$/);
    expect(draftKey(1, () => 0)).toMatch(/^draft-1-[0-9a-z]{6}$/);
  });
});

describe("restoring", () => {
  it("an active key that belonged to a draft activates nothing", () => {
    expect(restoreTabs([{ key: "a", id: "a" }], "draft-1-xxxxxx").activeKey).toBeNull();
    expect(restoreTabs([{ key: "a", id: "a" }], "a").activeKey).toBe("a");
  });

  it("restored tabs take titles from the note list; unknown notes stay untitled", () => {
    const restored = restoreTabs(
      [
        { key: "a", id: "a" },
        { key: "b", id: "b" },
      ],
      null,
    ).tabs;
    const filled = fillTitles(restored, [{ id: "a", title: "Alpha" }]);
    expect(filled.map((t) => t.title)).toEqual(["Alpha", ""]);
  });
});
