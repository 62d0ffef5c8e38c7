// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { htmlToMarkdown, markdownToHtml } from "./convert";
import { SETTLING, STABLE } from "./corpus.fixture";
import { attachmentIds, attachmentReference, wikilinksToLinks } from "./wikilinks";

const roundTrip = (body: string) => htmlToMarkdown(markdownToHtml(body));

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
