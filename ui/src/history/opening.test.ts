import { describe, expect, it } from "vitest";
import type { HistoryEntry } from "../records";
import { chooseOpening, sameContentText, type HistorySource } from "./opening";

const entry = (rev: number): HistoryEntry => ({ id: `u${rev}`, rev, created_at: rev * 1000, device_id: "device-1" });

/** Revisions newest first, as the core lists them; a text of null fails to load. */
function source(texts: Record<number, string | null>, listError?: string) {
  const loaded: number[] = [];
  const revs = Object.keys(texts).map(Number).sort((a, b) => b - a);
  const api: HistorySource = {
    listNoteHistory: async () => {
      if (listError) throw listError;
      return revs.map(entry);
    },
    loadNoteAtRev: async (_id, rev) => {
      loaded.push(rev);
      const text = texts[rev];
      if (text === null || text === undefined) throw "note not found";
      return text;
    },
  };
  return { api, loaded };
}

describe("the revisions compared when the history opens", () => {
  it("no revisions: nothing chosen", async () => {
    expect(await chooseOpening(source({}).api, "n")).toMatchObject({ entries: [], left: null, right: null, error: null });
  });

  it("one revision: the left side is empty and the right side is that revision", async () => {
    const { api, loaded } = source({ 1: "only" });
    expect(await chooseOpening(api, "n")).toMatchObject({ left: null, right: 1, error: null });
    expect(loaded).toEqual([]);
  });

  it("the newest against the first older revision that differs", async () => {
    const { api, loaded } = source({ 1: "a", 2: "b", 3: "c", 4: "c" });
    expect(await chooseOpening(api, "n")).toMatchObject({ left: 2, right: 4 });
    expect(loaded).toEqual([4, 3, 2]);
  });

  it("an older revision that fails to load is passed over", async () => {
    const { api } = source({ 1: "a", 2: null, 3: "c" });
    expect(await chooseOpening(api, "n")).toMatchObject({ left: 1, right: 3, error: null });
  });

  it("when the twenty newest all hold one text the oldest of the whole list is the left side", async () => {
    const texts: Record<number, string> = {};
    for (let rev = 1; rev <= 30; rev++) texts[rev] = rev <= 5 ? "old" : "same";
    const { api, loaded } = source(texts);
    expect(await chooseOpening(api, "n")).toMatchObject({ left: 1, right: 30 });
    expect(loaded).toHaveLength(20);
  });

  it.each([
    ["the list", "vault locked", { 1: "a", 2: "b" }],
    ["the newest text", undefined, { 1: "a", 2: null }],
  ])("a failure to load %s empties the entries and sets the error", async (_, listError, texts) => {
    const opening = await chooseOpening(source(texts, listError).api, "n");
    expect(opening.entries).toEqual([]);
    expect(opening.error).toBe(`Load history: ${listError ?? "note not found"}`);
  });
});

describe("the diff area's text when the sides do not differ", () => {
  it.each([
    [3, 3, "Same revision selected on both sides."],
    [null, 3, "Select a left revision to compare."],
    [2, 3, "These revisions have identical content. Pick different ones above."],
    [2, null, "These revisions have identical content. Pick different ones above."],
  ])("left %s, right %s", (left, right, text) => expect(sameContentText(left, right)).toBe(text));
});
