import { describe, expect, it } from "vitest";
import type { NoteFull } from "../records";
import { cardContent, cardNote, wikilinkTooltip } from "./wikilinkCard";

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
