import { describe, expect, it } from "vitest";
import { shortAddress } from "../inspector/IdentityTab";
import { captureTitle } from "./QuickCapture";
import { intervalFromField } from "./SettingsView";
import { emptyQuestion, purgeQuestion } from "./TrashDialog";

describe("interval field", () => {
  it.each([
    ["5", 15],
    ["", 60],
    ["0", 60],
    ["abc", 60],
    ["90", 90],
    ["-30", 15],
    ["20.6", 21],
  ])("%j becomes %i", (typed, value) => {
    expect(intervalFromField(typed)).toBe(value);
  });
});

describe("quick capture title", () => {
  it.each([
    ["\n\nword\nmore lines", "word"],
    ["  padded  \nsecond", "padded  "],
    ["x".repeat(100), "x".repeat(80)],
    // A character outside the first plane counts as two code units.
    [`${"a".repeat(79)}😀tail`, `${"a".repeat(79)}\ud83d`],
  ])("of %j is %j", (text, title) => {
    expect(captureTitle(text)).toBe(title);
  });
});

describe("trash questions", () => {
  it.each([
    [3, "Permanently delete all 3 notes in trash? Cannot be undone."],
    [1, "Permanently delete all 1 note in trash? Cannot be undone."],
  ])("emptying %i notes asks %j", (count, question) => {
    expect(emptyQuestion(count)).toBe(question);
  });

  it("names an untitled note so", () => {
    expect(purgeQuestion("")).toBe('Permanently delete "(untitled)"? This cannot be undone.');
    expect(purgeQuestion("Plan")).toBe('Permanently delete "Plan"? This cannot be undone.');
  });
});

describe("shown texts", () => {
  it("a linked address is cut to its first 8 and last 6 characters", () => {
    expect(shortAddress("HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk")).toBe("HAgk14Jp…3DKpqk");
  });
});
