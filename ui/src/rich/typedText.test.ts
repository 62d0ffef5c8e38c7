// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it, vi } from "vitest";
import { markdownToHtml } from "../markdown/convert";
import { richExtensions } from "./extensions";
import { richDocToMarkdown } from "./richMarkdown";
import { insertTypedText } from "./typedText";

let editor: Editor | null = null;
afterEach(() => {
  vi.restoreAllMocks();
  editor?.destroy();
  editor = null;
});

// Held keys put in together come out as the same keys typed one by one would: the Markdown
// shortcuts still act on the character that ends them, wherever it falls in what was held.
describe("held keys put into the rich editor", () => {
  it.each([
    ["plain words at the end", "Some text", " and more words", "Some text and more words"],
    ["bold closed inside what was held", "Some text", " **bold** after", "Some text **bold** after"],
    ["italic closed by the last key", "Some text", " *slanted*", "Some text _slanted_"],
    ["a heading begun on an empty line", "", "# Title", "# Title"],
    ["letters of other scripts in one piece", "Text", " Grüße 東京 ok", "Text Grüße 東京 ok"],
  ])("%s", (_name, before, held, after) => {
    editor = new Editor({ extensions: richExtensions(), content: markdownToHtml(before) });
    editor.commands.focus("end");
    // Each drawing of the view lays the paragraph out again: what was held is drawn once.
    const draw = vi.spyOn(Object.getPrototypeOf(editor.view), "updateState");
    insertTypedText(editor.view, held);
    expect(richDocToMarkdown(editor.state.doc)).toBe(after);
    expect(draw).toHaveBeenCalledTimes(1);
    expect(editor.view.dom.textContent).toBe(editor.state.doc.textContent);
  });
});
