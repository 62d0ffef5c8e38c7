import { describe, expect, it } from "vitest";
import { differingRange, positionMapper } from "./outsideText";

/** A text with "|" marking a position, without the mark, and the position. */
const marked = (text: string) => ({ text: text.replace("|", ""), at: text.indexOf("|") });

describe("a text from elsewhere", () => {
  it("differs in one range, the same around it", () => {
    expect(differingRange("one\ntwo\nthree", "ONE\ntwo\nthree")).toEqual({ from: 0, to: 3, insert: "ONE" });
    expect(differingRange("ab", "ab")).toEqual({ from: 2, to: 2, insert: "" });
    expect(differingRange("aaa", "aaaa")).toEqual({ from: 3, to: 3, insert: "a" });
    expect(differingRange("line\n", "")).toEqual({ from: 0, to: 5, insert: "" });
  });

  it.each([
    ["a line edited above the caret", "first\nsec|ond", "FIRST LINE\nsec|ond"],
    ["a line inserted above the caret", "one\n|two", "one\nnew\n|two"],
    ["a line removed above the caret", "one\nold\ntw|o", "one\ntw|o"],
    ["a line edited below the caret", "on|e\ntwo", "on|e\nTWO"],
    ["a word changed before the caret on its line", "say hello wor|ld", "say goodbye wor|ld"],
    ["the caret's own text removed", "keep\ngo|ne\nkeep", "keep\n|keep"],
    ["edits above and below at once", "a\nb|b\nc", "A\nb|b\nC"],
  ])("keeps the caret among its characters: %s", (_what, old, merged) => {
    const from = marked(old);
    const to = marked(merged);
    expect(positionMapper(from.text, to.text)(from.at)).toBe(to.at);
  });
});
