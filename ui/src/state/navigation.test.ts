import { describe, expect, it } from "vitest";
import type { FolderOut, NoteSummary } from "../records";
import {
  buildFolderTree,
  dropEdge,
  groupHits,
  rangeSelection,
  relativeTime,
  reorderValue,
  snippetParts,
  sortNotes,
  visibleTags,
} from "./navigation";

const folder = (id: string, sort_order: number, parent_id: string | null = null, name = id): FolderOut => ({
  id,
  name,
  parent_id,
  sort_order,
  updated_at: 0,
});
const note = (id: string, over: Partial<NoteSummary> = {}): NoteSummary => ({
  id,
  title: id,
  folder_id: null,
  tags: [],
  updated_at: 0,
  pinned: false,
  ...over,
});

describe("folder reorder", () => {
  const P = folder("P", 0.5);
  const A = folder("A", 1);
  const C = folder("C", 3);
  const B = folder("B", 2);
  const all = [P, A, B, C];
  it.each([
    ["before A, after P", A, "before", 0.75],
    ["after the last sibling", C, "after", 4],
    ["before the first sibling", P, "before", -0.5],
  ] as const)("%s", (_name, target, edge, expected) => {
    expect(reorderValue(B, target, edge, all)).toBe(expected);
  });
  it("counts siblings only under the target's parent", () => {
    const inner = [folder("X", 1, "A"), folder("Y", 5, "A")];
    expect(reorderValue(B, inner[0]!, "before", [...all, ...inner])).toBe(0);
  });
  it.each([
    [10, 100, "before"],
    [50, 100, null],
    [80, 100, "after"],
  ] as const)("edge at %i of %i is %s", (y, h, edge) => expect(dropEdge(y, h)).toBe(edge));
});

describe("folder tree", () => {
  it("hangs children under parents, orphans and loops at the top, ordered by sort order then name", () => {
    const tree = buildFolderTree([folder("b", 1), folder("a", 1), folder("c", 0, "a"), folder("o", 2, "gone")]);
    expect(tree.map((n) => n.folder.id)).toEqual(["a", "b", "o"]);
    expect(tree[0]!.children.map((n) => n.folder.id)).toEqual(["c"]);
  });
});

describe("search hits", () => {
  it("group by the folder of the note in order of first appearance", () => {
    const groups = groupHits(
      [
        { note_id: "1", title: "", snippet: "" },
        { note_id: "2", title: "", snippet: "" },
        { note_id: "3", title: "", snippet: "" },
      ],
      [note("1", { folder_id: "f" }), note("2"), note("3", { folder_id: "gone" })],
      [folder("f", 0, null, "Work")],
    );
    expect(groups.map((g) => [g.label, g.hits.length])).toEqual([
      ["Work", 1],
      ["Root", 1],
      ["Folder", 1],
    ]);
  });
  it("read only <mark> from a snippet; other markup stays text", () => {
    expect(snippetParts("a <b>x</b> <mark>hit</mark> <img src=x onerror=y>")).toEqual([
      { text: "a <b>x</b> ", marked: false },
      { text: "hit", marked: true },
      { text: " <img src=x onerror=y>", marked: false },
    ]);
  });
});

describe("selection", () => {
  it.each([
    [["a", "b", "c", "d"], "b", "d", ["b", "c", "d"]],
    [["a", "b", "c", "d"], "d", "b", ["b", "c", "d"]],
    [["a", "b"], null, "b", ["b"]],
    [["a", "b"], "gone", "b", ["b"]],
  ] as const)("%j from %s to %s", (order, anchor, clicked, expected) => {
    expect(rangeSelection(order, anchor, clicked)).toEqual(expected);
  });
});

describe("note list", () => {
  it("puts pinned notes first, then newest or by title", () => {
    const notes = [note("old", { updated_at: 1 }), note("new", { updated_at: 5 }), note("pin", { updated_at: 0, pinned: true })];
    expect(sortNotes(notes, "updated").map((n) => n.id)).toEqual(["pin", "new", "old"]);
    expect(sortNotes(notes, "title").map((n) => n.id)).toEqual(["pin", "new", "old"]);
    expect(notes.map((n) => n.id)).toEqual(["old", "new", "pin"]);
    // A list already in order, as the core sends it, is kept as it is: its readers see no change.
    const ordered = sortNotes(notes, "updated");
    expect(sortNotes(ordered, "updated")).toBe(ordered);
  });
  const now = Date.UTC(2026, 0, 20, 12);
  it.each([
    [59_000, "just now"],
    [5 * 60_000, "5m ago"],
    [61 * 60_000, "1h ago"],
    [3 * 86_400_000, "3d ago"],
  ])("%i ms ago reads %s", (ago, text) => expect(relativeTime(now - ago, now)).toBe(text));
  it("shows a date after a week", () => {
    expect(relativeTime(now - 8 * 86_400_000, now, "en-US")).toBe(new Date(now - 8 * 86_400_000).toLocaleDateString("en-US"));
  });
  it("shows three tags and the count of the rest", () => {
    expect(visibleTags(["a", "b", "c", "d", "e"])).toEqual({ shown: ["a", "b", "c"], more: 2 });
  });
});
