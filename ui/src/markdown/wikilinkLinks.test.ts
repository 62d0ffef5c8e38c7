// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { renderPreview } from "./preview";

describe("wikilinks in the preview", () => {
  it("a link with a target carries its title; a broken one says what is missing", () => {
    const box = document.createElement("div");
    box.innerHTML = renderPreview("[[Alpha]] and [[Gone|elsewhere]]", { attachmentLinks: new Map(), titleToId: new Map([["Alpha", "id-a"]]) }) ?? "";
    const [alpha, gone] = [...box.querySelectorAll("a.wikilink")];
    expect([alpha!.getAttribute("title"), alpha!.classList.contains("broken")]).toEqual(["Alpha", false]);
    expect([gone!.getAttribute("title"), gone!.classList.contains("broken"), gone!.textContent]).toEqual(['No note named "Gone"', true, "elsewhere"]);
  });
});
