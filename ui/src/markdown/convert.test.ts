// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { htmlToMarkdown, markdownToHtml } from "./convert";
import { attachmentIds, attachmentReference, wikilinksToLinks } from "./wikilinks";

const roundTrip = (body: string) => htmlToMarkdown(markdownToHtml(body));

// Bodies already in the stored forms come back byte for byte.
const STABLE: [string, string][] = [
  ["paragraph", "Hello world"],
  ["two paragraphs", "One\n\nTwo"],
  ["atx headings", "# One\n\n## Two\n\n### Three"],
  ["emphasis and strong", "_soft_ and **loud**"],
  ["strike-through", "~gone~"],
  ["inline code", "use `npm ci` here"],
  ["fenced code with language", "```ts\nconst a = 1;\n```"],
  ["fenced code holding backticks", "````\n```\ninner\n```\n````"],
  ["tight bullet list", "-   one\n-   two\n-   three"],
  ["loose bullet list", "-   one\n    \n-   two"],
  ["nested list", "-   one\n    -   inner\n-   two"],
  ["ordered list", "1.  first\n2.  second"],
  ["ordered list from 3", "3.  third\n4.  fourth"],
  ["task list", "-   [ ] open\n-   [x] done"],
  ["block quote", "> quoted"],
  ["block quote of two paragraphs", "> one\n> \n> two"],
  ["horizontal rule", "above\n\n* * *\n\nbelow"],
  ["hard break", "line  \nnext"],
  ["link", "[site](https://example.com)"],
  ["link with title", '[site](https://example.com "The site")'],
  ["link with parentheses", "[wiki](<https://en.example.org/wiki/Foo_(bar)>)"],
  ["pipe table", "| a | b |\n| --- | --- |\n| 1 | 2 |"],
  ["aligned table", "| l | c | r |\n| :-- | :-: | --: |\n| 1 | 2 | 3 |"],
  ["wikilink", "see [[Alpha]]"],
  ["wikilink with text", "see [[Alpha|the first]]"],
  ["wikilink with blank", "see [[My Note]]"],
  ["wikilink with parentheses", "see [[Paris (France)]] and [[Open (half]]"],
  ["attachment image", "![photo.png](quorvel-attachment:0f8fa3c2-1b2c-4d5e-8f90-1234567890ab)"],
  ["attachment image whose name holds ]", "![a\\]b.png](quorvel-attachment:0f8fa3c2-1b2c-4d5e-8f90-1234567890ab)"],
  ["attachment link", "[report.pdf](quorvel-attachment:0f8fa3c2-1b2c-4d5e-8f90-1234567890ab)"],
  ["image with outside address", "![cat](https://example.com/cat.png)"],
  ["automatic link", "[https://example.com](https://example.com)"],
];

// Other Markdown settles in the stored forms after one trip and stays there.
const SETTLING: [string, string, string][] = [
  ["star bullets", "* a\n* b", "-   a\n-   b"],
  ["setext heading", "Title\n=====", "# Title"],
  ["star emphasis", "*soft*", "_soft_"],
  ["underscore strong", "__loud__", "**loud**"],
  ["indented code", "    code", "```\ncode\n```"],
  ["trimmed wikilink", "[[ Alpha ]]", "[[Alpha]]"],
  ["wikilink with the same text", "[[Alpha|Alpha]]", "[[Alpha]]"],
  ["emphasis in a wikilink's text", "[[Alpha|*the* first]]", "[[Alpha|the first]]"],
  ["bare automatic link", "https://example.com", "[https://example.com](https://example.com)"],
  ["soft break in a paragraph", "one\ntwo", "one two"],
  ["dash rule", "a\n\n---\n\nb", "a\n\n* * *\n\nb"],
  ["tilde code fence", "~~~py\nx\n~~~", "```py\nx\n```"],
  ["image title dropped", '![a](https://e.com/a.png "T")', "![a](https://e.com/a.png)"],
];

describe("round trip through the rich editor's HTML", () => {
  it.each(STABLE)("%s stays byte for byte", (_name, body) => {
    expect(roundTrip(body)).toBe(body);
  });
  it.each(SETTLING)("%s settles", (_name, body, settled) => {
    expect(roundTrip(body)).toBe(settled);
    expect(roundTrip(settled)).toBe(settled);
  });
  it("keeps a table without a header row as HTML", () => {
    const html = "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>";
    expect(htmlToMarkdown(html)).toContain("<table>");
  });
  it("writes a wikilink in code as its link form", () => {
    expect(roundTrip("`[[Alpha]]`")).toBe("`[Alpha](wikilink:Alpha)`");
  });
  it("gives underlined text its content alone", () => {
    expect(htmlToMarkdown("<p><u>under</u></p>")).toBe("under");
  });
  it("writes an image without a source with empty parentheses", () => {
    expect(htmlToMarkdown('<img alt="x">')).toBe("![x]()");
  });
  it("takes the attachment id from data-attachment-id", () => {
    expect(htmlToMarkdown('<img alt="p" src="blob:x" data-attachment-id="ab-12">')).toBe("![p](quorvel-attachment:ab-12)");
  });
});

describe("wikilinks to links", () => {
  it.each([
    ["[[ Alpha ]]", "[Alpha](wikilink:Alpha)"],
    ["[[My Note]]", "[My Note](wikilink:My%20Note)"],
    ["[[A|shown|text]]", "[shown|text](wikilink:A)"],
    ["[[Paris (France)]]", "[Paris (France)](wikilink:Paris%20%28France%29)"],
    ["[[]] and [[ |x]] and [[open", "[[]] and [[ |x]] and [[open"],
  ])("%s", (body, expected) => expect(wikilinksToLinks(body)).toBe(expected));
});

describe("attachment references", () => {
  it("finds distinct ids regardless of case", () => {
    expect(attachmentIds("![a](quorvel-attachment:AB-1) [b](quorvel-attachment:cd-2) ![](quorvel-attachment:AB-1)")).toEqual([
      "AB-1",
      "cd-2",
    ]);
  });
  it.each([
    ["a.png", "image/png", "![a.png](quorvel-attachment:id)"],
    ["r.pdf", "application/pdf", "[r.pdf](quorvel-attachment:id)"],
    ["x]y.png", "image/png", "![x\\]y.png](quorvel-attachment:id)"],
  ])("%s as %s", (name, mime, expected) => expect(attachmentReference(name, "id", mime)).toBe(expected));
});
