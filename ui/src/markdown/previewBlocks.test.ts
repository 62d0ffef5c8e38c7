// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { renderPreview } from "./preview";
import { blockKeys, createBlockCache, linkDefinitions, splitBlocks } from "./previewBlocks";

const ctx = { attachmentLinks: new Map<string, string>(), titleToId: new Map<string, string>() };

describe("preview blocks", () => {
  it.each([
    ["paragraphs", "one\n\ntwo\n\n\nthree", ["one\n\n", "two\n\n\n", "three"]],
    ["a fence keeps its blank lines", "```\ncode\n\nmore\n```\n\nafter", ["```\ncode\n\nmore\n```\n\n", "after"]],
    ["a tilde fence is not closed by backticks", "~~~\na\n\n```\n\nb\n~~~\n\nc", ["~~~\na\n\n```\n\nb\n~~~\n\n", "c"]],
    ["a loose list stays one block", "- a\n\n- b\n\n  more of b\n\nafter", ["- a\n\n- b\n\n  more of b\n\n", "after"]],
    ["an ordered loose list too", "1. a\n\n2. b\n\nend", ["1. a\n\n2. b\n\n", "end"]],
    ["an indented code block", "para\n\n    code\n\n    more\n\nend", ["para\n\n    code\n\n    more\n\n", "end"]],
    ["empty", "", [""]],
    ["blank lines only", "\n\n", ["\n\n"]],
  ])("%s", (_, body, blocks) => {
    const split = splitBlocks(body);
    expect(split).toEqual(blocks);
    expect(split.join("")).toBe(body);
  });

  it("renders each block as the whole body renders it, reference links included", () => {
    const body = "# Title\n\nSee [the site][site] and [[Other]].\n\n- a\n- b\n\n```js\nlet x = 1;\n\n```\n\n[site]: https://example.org/\n";
    const cache = createBlockCache();
    const definitions = linkDefinitions(body);
    const joined = splitBlocks(body)
      .map((block) => cache.render(block, definitions, ctx))
      .join("");
    const whole = renderPreview(body, ctx)!;
    const squeeze = (html: string) => html.replace(/\s+/g, "");
    expect(squeeze(joined)).toBe(squeeze(whole));
  });

  it("renders a block once while its text stays the same", () => {
    const cache = createBlockCache();
    const first = cache.render("**same**", "", ctx);
    cache.sweep();
    expect(cache.render("**same**", "", ctx)).toBe(first);
    // Another set of note titles draws links anew.
    const other = { attachmentLinks: new Map<string, string>(), titleToId: new Map([["Other", "id"]]) };
    expect(cache.render("[[Other]]", "", other)).not.toContain("broken");
  });

  it("keys follow unchanged blocks when a block is added before them", () => {
    const before = blockKeys(["a\n\n", "b\n\n", "a\n\n"]);
    const after = blockKeys(["new\n\n", "a\n\n", "b\n\n", "a\n\n"]);
    expect(after.slice(1)).toEqual(before);
    expect(new Set(before).size).toBe(3);
  });

});
