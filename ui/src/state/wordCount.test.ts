import { describe, expect, it } from "vitest";
import { wordCount } from "./wordCount";

/** What the status bar counted before: the trimmed body split at runs of white space. */
const bySplit = (body: string) => (body.trim() === "" ? 0 : body.trim().split(/\s+/).length);

describe("wordCount", () => {
  it.each([
    ["", 0],
    ["   \n\t ", 0],
    ["one", 1],
    ["  two words  ", 2],
    ["line\nbreaks\r\nand\ttabs", 4],
    ["no\u00a0break\u2003em\u3000ideographic\ufeffbom", 5],
    ["**bold** [[Link]] - a list", 5],
    ["emoji 😀 count", 3],
  ])("%j has %i words, as a split at white space counts them", (body, words) => {
    expect(wordCount(body)).toBe(words);
    expect(wordCount(body)).toBe(bySplit(body));
  });

  it("agrees with the split on every white space a regular expression knows", () => {
    const disagreeing: string[] = [];
    for (let code = 0; code <= 0xffff; code++) {
      const body = `a${String.fromCharCode(code)}b`;
      if (wordCount(body) !== bySplit(body)) disagreeing.push(`U+${code.toString(16)}`);
    }
    expect(disagreeing).toEqual([]);
  });
});
