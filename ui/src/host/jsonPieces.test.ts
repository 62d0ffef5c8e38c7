import { describe, expect, it, vi } from "vitest";
import { jsonPieces, parseJsonBody } from "./jsonPieces";

const encoder = new TextEncoder();

/** The text in the given pieces, parsed with cuts taken as soon as there is one. */
function parsedInPieces(pieces: string[], batchChars = 0): unknown {
  const parser = jsonPieces(batchChars);
  for (const piece of pieces) parser.push(piece);
  return parser.end();
}

function outcome(run: () => unknown): { value: unknown } | { error: true } {
  try {
    return { value: run() };
  } catch {
    return { error: true };
  }
}

function bodyOf(chunks: Uint8Array[], failure?: Error): ReadableStream<Uint8Array> {
  let next = 0;
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      if (next < chunks.length) controller.enqueue(chunks[next++]);
      else if (failure) controller.error(failure);
      else controller.close();
    },
  });
}

/** The bytes split at every cut position given. */
function splitBytes(bytes: Uint8Array, cuts: number[]): Uint8Array[] {
  const chunks: Uint8Array[] = [];
  let from = 0;
  for (const cut of [...cuts, bytes.length]) {
    chunks.push(bytes.slice(from, cut));
    from = cut;
  }
  return chunks;
}

const texts: [string, string][] = [
  ["numbers", "[1,2,3]"],
  ["empty array", "[]"],
  ["empty array with blanks", " [ \n\t] \r\n"],
  ["one element", "[42]"],
  ["strings holding brackets, braces and commas", '["a,b", "[", "]", "{", "}", ",,", "x]"]'],
  ["escaped quotes and backslashes", '["say \\"hi\\", ok", "\\\\", "\\\\\\"", "end\\\\"]'],
  ["an escaped quote before a comma", '["a\\",b", "c\\\\", ",d"]'],
  ["unicode escapes", '["\\u0022,\\u005b", "\\u00e9\\ud83d\\ude00", "\\n\\t\\/"]'],
  ["multi-byte text", '["héllo, wörld", "日本語,テキスト", "😀,🎉", "ё"]'],
  ["nested arrays and objects", '[[1,[2,3]],{"a":[4,{"b":"]"}]},[],{},[[[]]]]'],
  [
    "note summaries",
    '[{"id":"n1","title":"Groceries, list","folderId":null,"tags":["a","b"],"pinned":false},' +
      '{"id":"n2","title":"Quote \\"x\\" [draft]","folderId":"f1","tags":[],"pinned":true}]',
  ],
  ["record seams inside strings", '[{"t":"a},{b"},{"t":"},{"},{"t":"\\"},{\\""}]'],
  ["record seams inside nested records", '[{"a":[{"x":1},{"y":2}]},{"b":{"c":{"d":1},"e":[{},{}]}}]'],
  ["records with blanks around their seams", '[ {"a":1} , {"b":"},{"} ,\n{"c":[{"d":2},{"e":3}]} ]'],
  ["blanks between elements", ' [ 1 , "a" ,\n{ } , [ ] ]  '],
  ["literals", "[true,false,null,-1.5e3,0]"],
  ["null", "null"],
  ["a string", '"a, [string]"'],
  ["an object", '{"a":[1,2],"b":"c,d"}'],
  ["a number", " 12 "],
  ["an object holding arrays at its top", '{"list":[1,2,3]}'],
];

const malformed: [string, string][] = [
  ["empty text", ""],
  ["blanks only", "  \n"],
  ["unclosed array", "[1,2"],
  ["unclosed string", '[1,"ab'],
  ["leading comma", "[,1,2]"],
  ["double comma", "[1,,2]"],
  ["trailing comma", "[1,2,]"],
  ["comma only", "[,]"],
  ["text after the array", "[1,2] x"],
  ["a second array", "[1],[2]"],
  ["extra closing bracket", "[1,2]]"],
  ["mismatched brackets", '[{"a":1],2}]'],
  ["bad literal", "[1,tru,2]"],
  ["bare word in an element", "[1,{a:1},2]"],
  ["unescaped line break in a string", '["a\nb",1]'],
  ["bad escape", '["\\x",1]'],
  ["not an array, malformed", '{"a":1'],
];

describe("a JSON text in pieces", () => {
  describe.each([0, 1, 5, 1 << 20])("batches from %i characters", (batchChars) => {
    it.each(texts)("%s, split at every position, parses as JSON.parse does whole", (_, text) => {
      const whole = JSON.parse(text) as unknown;
      for (let at = 0; at <= text.length; at++) {
        expect(parsedInPieces([text.slice(0, at), text.slice(at)], batchChars)).toEqual(whole);
      }
      // one character at a time: every cut lands on a piece's edge, every escape is split
      expect(parsedInPieces([...text.split("")], batchChars)).toEqual(whole);
    });

    it.each(malformed)("%s fails wherever it is split", (_, text) => {
      expect(() => JSON.parse(text)).toThrow();
      for (let at = 0; at <= text.length; at++) {
        expect(outcome(() => parsedInPieces([text.slice(0, at), text.slice(at)], batchChars))).toEqual({ error: true });
      }
      expect(outcome(() => parsedInPieces(text.split(""), batchChars))).toEqual({ error: true });
    });
  });

  it("a long list comes out whole, in order, across many batches", () => {
    const list = Array.from({ length: 5000 }, (_, i) => ({ id: `n${i}`, title: `Note, "${i}" [é]`, tags: [`t${i % 7}`] }));
    const text = JSON.stringify(list);
    const pieces: string[] = [];
    for (let at = 0; at < text.length; at += 8192) pieces.push(text.slice(at, at + 8192));
    expect(parsedInPieces(pieces, 16 * 1024)).toEqual(list);
  });
});

describe("a reply body", () => {
  const bodies = [
    ["multi-byte text and escapes", '["héllo, wörld", "日本語", "😀,\\"🎉\\"", {"a":"\\\\"}]'],
    ["a list of objects", '[{"id":"a","tags":["x,y"]},{"id":"b","tags":[]}]'],
    ["an object", '{"a":"ё,[","b":[1]}'],
    ["a byte order mark", "\ufeff[1,2]"],
  ];

  it.each(bodies)("%s split at every byte parses as the engine reads it whole", async (_, text) => {
    const bytes = encoder.encode(text);
    const whole = (await new Response(bytes).json()) as unknown;
    for (let at = 0; at <= bytes.length; at++) {
      await expect(parseJsonBody(bodyOf(splitBytes(bytes, [at])), 1)).resolves.toEqual(whole);
    }
    const everyByte = Array.from({ length: bytes.length - 1 }, (_, i) => i + 1);
    await expect(parseJsonBody(bodyOf(splitBytes(bytes, everyByte)), 1)).resolves.toEqual(whole);
  });

  it("an empty body is null", async () => {
    await expect(parseJsonBody(bodyOf([]))).resolves.toBeNull();
    await expect(parseJsonBody(bodyOf([new Uint8Array(0)]))).resolves.toBeNull();
  });

  it.each([
    ["after the first elements", ['[{"a":1},', '{"b":2},']],
    ["inside a string", ['["abc']],
    ["before anything", []],
  ])("a body that fails %s rejects", async (_, chunks) => {
    const failure = new Error("connection lost");
    await expect(parseJsonBody(bodyOf(chunks.map((chunk) => encoder.encode(chunk)), failure), 1)).rejects.toBe(failure);
  });

  it("stops reading at the first malformed batch", async () => {
    let pulled = 0;
    let cancelled = false;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulled++;
        controller.enqueue(encoder.encode(pulled === 1 ? "[1,,2," : "3,"));
      },
      cancel() {
        cancelled = true;
      },
    });
    await expect(parseJsonBody(body, 1)).rejects.toThrow(SyntaxError);
    expect(cancelled).toBe(true);
    expect(pulled).toBeLessThan(5);
  });

  describe("the first elements of a long list", () => {
    // Well over one full batch, which the first elements must not wait for.
    const list = Array.from({ length: 8000 }, (_, i) => ({ id: `n${i}`, title: `Note, "${i}" [é]`, tags: [] }));
    const bytes = encoder.encode(JSON.stringify(list));
    const eightKiB = Array.from({ length: Math.floor(bytes.length / 8192) }, (_, i) => (i + 1) * 8192);

    it("are heard once, while the rest is still to come, and lead the whole value", async () => {
      let pulled = 0;
      const chunks = splitBytes(bytes, eightKiB);
      const body = new ReadableStream<Uint8Array>({
        pull(controller) {
          if (pulled < chunks.length) controller.enqueue(chunks[pulled++]);
          else controller.close();
        },
      });
      const heard: { elements: unknown[]; pulled: number }[] = [];
      const value = await parseJsonBody(body, undefined, (elements) => heard.push({ elements, pulled }));
      expect(value).toEqual(list);
      expect(heard).toHaveLength(1);
      const first = heard[0]!;
      expect(first.elements.length).toBeGreaterThan(0);
      expect(first.elements).toEqual(list.slice(0, first.elements.length));
      // A few pieces in, not after a full batch.
      expect(bytes.length).toBeGreaterThan(320 * 1024);
      expect(first.pulled).toBeLessThanOrEqual(6);
    });

    it("are not heard when the first batch is the whole reply, or the reply no list", async () => {
      const heard: unknown[] = [];
      await expect(parseJsonBody(bodyOf([encoder.encode('[{"a":1},{"b":2}]')]), undefined, (e) => heard.push(e))).resolves.toEqual([
        { a: 1 },
        { b: 2 },
      ]);
      const object = encoder.encode(JSON.stringify({ notes: list }));
      await expect(parseJsonBody(bodyOf(splitBytes(object, eightKiB)), undefined, (e) => heard.push(e))).resolves.toEqual({ notes: list });
      expect(heard).toEqual([]);
    });

    it("a listener that fails leaves the reply whole", async () => {
      const failing = () => {
        throw new Error("listener broke");
      };
      const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
      try {
        await expect(parseJsonBody(bodyOf(splitBytes(bytes, eightKiB)), undefined, failing)).resolves.toEqual(list);
        expect(logged).toHaveBeenCalledTimes(1);
      } finally {
        logged.mockRestore();
      }
    });
  });

  it("an invalid UTF-8 byte becomes a replacement character, as the engine's own reading does", async () => {
    const bytes = new Uint8Array([0x5b, 0x22, 0x61, 0xff, 0x22, 0x5d]);
    const expected = await new Response(bytes).json();
    await expect(parseJsonBody(bodyOf([bytes.slice(0, 3), bytes.slice(3)]), 1)).resolves.toEqual(expected);
  });
});
