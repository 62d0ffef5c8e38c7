import { describe, expect, it } from "vitest";
import type { NoteSummary } from "../records";
import { titleIndex } from "./titleIndex";

const note = (id: string, title: string, updated_at = 0): NoteSummary => ({ id, title, folder_id: null, tags: [], updated_at, pinned: false });

describe("title index", () => {
  const before = titleIndex([note("a", "Alpha"), note("b", "Beta")]);

  it.each([
    ["the same titles in another order and time", [note("b", "Beta", 9), note("a", "Alpha", 8)], true],
    ["a title changed", [note("a", "Alpha 2"), note("b", "Beta")], false],
    ["a note added", [note("a", "Alpha"), note("b", "Beta"), note("c", "Gamma")], false],
    ["a title now naming another note", [note("a", "Beta"), note("b", "Alpha")], false],
    ["a note gone", [note("a", "Alpha")], false],
  ])("%s keeps the previous index: %s", (_, notes, kept) => {
    expect(titleIndex(notes, before) === before).toBe(kept);
  });

  it("the later of two notes with one title wins, as the list orders them", () => {
    expect(titleIndex([note("a", "Same"), note("b", "Same")]).get("Same")).toBe("b");
  });
});
