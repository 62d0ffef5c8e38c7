import { describe, expect, it } from "vitest";
import type { NoteFull } from "../records";
import { cardContent, cardNote, placeCard, wikilinkTooltip } from "./wikilinkCard";

const note = (body: string, title = "Alpha", tags: string[] = []) => ({ title, body, tags });

describe("wikilink card content", () => {
  it.each([
    ["a short body, trimmed", note("  hello\nworld  "), "hello\nworld"],
    ["a blank body", note(" \n "), null],
    ["exactly 400 characters", note("x".repeat(400)), "x".repeat(400)],
    ["longer than 400 characters", note("y".repeat(401)), `${"y".repeat(400)}…`],
    ["a pair of surrogates at the cut", note(`${"z".repeat(399)}😀tail`), `${"z".repeat(399)}…`],
  ])("%s", (_, given, excerpt) => expect(cardContent(given).excerpt).toBe(excerpt));

  it("names an untitled note and shows at most five tags", () => {
    expect(cardContent(note("b", "", ["1", "2", "3", "4", "5", "6"]))).toMatchObject({ title: "(untitled)", tags: ["1", "2", "3", "4", "5"] });
  });

  it("tooltips", () => {
    expect(wikilinkTooltip("Alpha", false)).toBe("Alpha");
    expect(wikilinkTooltip("Gone", true)).toBe('No note named "Gone"');
  });

  it("loads a note once and keeps the first copy", async () => {
    let loads = 0;
    const load = async (id: string): Promise<NoteFull> => ({ id, title: `T${++loads}`, body: "", folder_id: null, tags: [], rev: 1 });
    expect((await cardNote("card-test", load)).title).toBe("T1");
    expect((await cardNote("card-test", load)).title).toBe("T1");
    expect(loads).toBe(1);
  });

  it("a failed load is tried again next time", async () => {
    const failing = () => Promise.reject("note not found");
    await expect(cardNote("card-fail", failing)).rejects.toBe("note not found");
    const note = await cardNote("card-fail", async (id) => ({ id, title: "Back", body: "", folder_id: null, tags: [], rev: 1 }));
    expect(note.title).toBe("Back");
  });
});

describe("wikilink card place", () => {
  const card = { width: 360, height: 200 };
  const view = { width: 720, height: 480 };
  const link = (left: number, top: number, width = 60) => ({ left, top, right: left + width, bottom: top + 18 });
  it.each([
    ["room below and to the right: under the link, from its left edge", link(100, 100), { left: 100, top: 124 }],
    ["near the right edge: ends at the link's right edge", link(600, 100), { left: 300, top: 124 }],
    ["a link wider than the room: kept inside the window", link(500, 100, 210), { left: 348, top: 124 }],
    ["near the bottom: above the link", link(100, 400), { left: 100, top: 194 }],
    ["near the bottom right corner: above and to the left", link(640, 430), { left: 340, top: 224 }],
    ["no room above or below: kept inside, from the bottom edge", link(100, 150), { left: 100, top: 174 }],
  ])("%s", (_, at, expected) => {
    expect(placeCard(at, card, view)).toEqual(expected);
  });

  it("a window lower than the card shows its top", () => {
    expect(placeCard(link(100, 50), card, { width: 720, height: 150 })).toEqual({ left: 100, top: 12 });
  });
});
