import { describe, expect, it } from "vitest";
import { scanObject } from "./jsonObjectScanner";

interface Scanned {
  ok: boolean;
  members: [string, unknown][];
  /** The streamed array's elements, run by run. */
  runs: unknown[][];
}

/** Scans `text` cut at the given byte offsets, streaming "list" in runs of at least `runBytes`. */
function scan(text: string, cuts: number[], runBytes = 1): Scanned {
  const bytes = new TextEncoder().encode(text);
  const seen: Scanned = { ok: false, members: [], runs: [] };
  const scanner = scanObject(
    {
      streamed: (key) => key === "list",
      value: (key, value) => (seen.members.push([key, value]), key !== "refused"),
      elements: (_, values) => (seen.runs.push(values), true),
    },
    runBytes,
  );
  let ok = true;
  let from = 0;
  for (const cut of [...cuts, bytes.length]) {
    // Each piece in a buffer of its own, as the transport hands them over.
    ok = scanner.push(bytes.slice(from, cut)) && ok;
    from = cut;
  }
  seen.ok = scanner.end() && ok;
  return seen;
}

const everyCut = (text: string) => Array.from({ length: new TextEncoder().encode(text).length + 1 }, (_, i) => [i]);

// Strings hold every byte the scanner looks for, escaped quotes and backslashes, and characters
// of two, three and four bytes.
const TRICKY = JSON.stringify({
  "k\"ey": "a,b]}{[",
  list: [{ t: "\\", u: "\\\"]," }, "ü€😀", 12.5e-3, [1, [2, { "]": "[" }]], null, true, "\u0000\n\t\u2028"],
  n: -0.5,
  t: true,
  o: { deep: ["x", { y: "\\" }] },
});

describe("the JSON object scanner", () => {
  it("reads members and runs the same whatever the split", () => {
    const whole = JSON.parse(TRICKY) as Record<string, unknown>;
    for (const [cut] of everyCut(TRICKY)) {
      const seen = scan(TRICKY, [cut!]);
      expect(seen.ok, `cut at byte ${cut}`).toBe(true);
      expect(seen.members, `cut at byte ${cut}`).toEqual(Object.entries(whole).filter(([key]) => key !== "list"));
      // Runs of at least one byte: one element each, in order.
      expect(seen.runs, `cut at byte ${cut}`).toEqual((whole.list as unknown[]).map((element) => [element]));
    }
  });

  it("reads a reply handed over a byte at a time, and in large runs", () => {
    const whole = JSON.parse(TRICKY) as { list: unknown[] };
    const bytes = new TextEncoder().encode(TRICKY).length;
    const oneByOne = scan(TRICKY, Array.from({ length: bytes - 1 }, (_, i) => i + 1));
    expect(oneByOne.ok).toBe(true);
    expect(oneByOne.runs.flat()).toEqual(whole.list);
    const large = scan(TRICKY, [5, 40], 1 << 20);
    expect(large.runs).toEqual([whole.list]);
  });

  it.each([
    ["an empty object", "{}", []],
    ["spaces everywhere", ' \n{ "a" :\t1 , "list" : [ ] , "b" : "x" }\r\n', [["a", 1], ["b", "x"]]],
    ["an escaped member name", '{"\\u006cist":[1]}', []],
  ])("reads %s", (_, text, members) => {
    for (const [cut] of everyCut(text)) {
      const seen = scan(text, [cut!]);
      expect(seen.ok, `cut at byte ${cut}`).toBe(true);
      expect(seen.members, `cut at byte ${cut}`).toEqual(members);
    }
  });

  it.each([
    ["nothing", ""],
    ["an array", "[1]"],
    ["a string", '"vault locked"'],
    ["an object cut short", '{"a":1'],
    ["an unclosed string", '{"a":"x}'],
    ["an unknown escape", '{"a":"\\x"}'],
    ["a bad number", '{"a":01}'],
    ["a word that is no value", '{"a":tru}'],
    ["two values for one member", '{"a":1 2}'],
    ["a missing comma between members", '{"a":1 "b":2}'],
    ["a missing colon", '{"a" 1}'],
    ["a member name that is no string", "{a:1}"],
    ["a trailing comma among members", '{"a":1,}'],
    ["a trailing comma among elements", '{"list":[1,2,]}'],
    ["a leading comma among elements", '{"list":[,1]}'],
    ["two commas among elements", '{"list":[1,,2]}'],
    ["a missing comma among elements", '{"list":[1 2]}'],
    ["brackets that do not match", '{"list":[1}]}'],
    ["a nested value whose brackets do not match", '{"a":[1}}'],
    ["text after the object", '{"a":1}x'],
    ["a second object", "{}{}"],
    ["a member name given twice", '{"a":1,"a":2}'],
    ["a member the handler refuses", '{"refused":1}'],
  ])("refuses %s, however it is cut", (_, text) => {
    for (const [cut] of everyCut(text)) expect(scan(text, [cut!]).ok, `cut at byte ${cut}`).toBe(false);
    expect(scan(text, [], 1 << 20).ok).toBe(false);
  });

  it("stops at the first fault and takes no more", () => {
    const text = '{"a":x' + ',"b":1'.repeat(1000) + "}";
    const seen = scan(text, [8]);
    expect(seen.ok).toBe(false);
    expect(seen.members).toEqual([]);
  });
});
