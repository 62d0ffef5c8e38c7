// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { rememberAttachment } from "../markdown/attachments";
import { markdownToHtml, markdownToHtmlWithAttachments } from "../markdown/convert";
import { SETTLING, STABLE } from "../markdown/corpus.fixture";
import { richExtensions } from "./extensions";
import { richDocToMarkdown } from "./richMarkdown";

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

function open(html: string): Editor {
  editor = new Editor({ extensions: richExtensions(), content: html });
  return editor;
}

const throughEditor = (body: string) => richDocToMarkdown(open(markdownToHtml(body)).state.doc);

describe("a body through the rich editor", () => {
  it.each(STABLE)("%s stays byte for byte", (_name, body) => {
    expect(throughEditor(body)).toBe(body);
  });
  it.each(SETTLING)("%s settles", (_name, body, settled) => {
    expect(throughEditor(body)).toBe(settled);
  });
  it.each([
    ["tight list holding a nested list", "-   one\n    -   inner\n    -   more\n-   two"],
    ["ordered list from 7", "7.  seven\n8.  eight"],
    ["mixed task and plain items", "-   [x] done\n-   plain"],
    ["code block in a loose item", "-   item\n    \n    ```\n    code\n    ```\n    \n-   next"],
    ["hard break in a table-free paragraph", "a  \nb"],
  ])("%s stays byte for byte", (_name, body) => {
    expect(throughEditor(body)).toBe(body);
  });
});

describe("edits in the rich editor", () => {
  it("ticks a task box", () => {
    const e = open(markdownToHtml("-   [ ] open"));
    let position = -1;
    e.state.doc.descendants((node, pos) => {
      if (node.type.name === "listItem") position = pos;
    });
    e.chain().command(({ tr }) => {
      tr.setNodeAttribute(position, "checked", true);
      return true;
    }).run();
    expect(richDocToMarkdown(e.state.doc)).toBe("-   [x] open");
  });

  it("starts an open task after Enter in a task, a plain item after Enter in a plain one", () => {
    const e = open(markdownToHtml("-   [x] done\n-   plain"));
    e.chain().setTextSelection(7).run();
    e.view.someProp("handleKeyDown", (handler) => handler(e.view, new KeyboardEvent("keydown", { key: "Enter" })));
    e.chain().insertContent("next").run();
    expect(richDocToMarkdown(e.state.doc)).toBe("-   [x] done\n-   [ ] next\n-   plain");
  });

  it("keeps a new list tight", () => {
    const e = open("<p>one</p>");
    e.chain().selectAll().toggleBulletList().run();
    e.chain().setTextSelection(6).splitListItem("listItem").insertContent("two").run();
    expect(richDocToMarkdown(e.state.doc)).toBe("-   one\n-   two");
  });

  it("stores an image put at the caret as its attachment reference", () => {
    const e = open(markdownToHtml("before\n\nafter"));
    e.chain().setTextSelection(7).insertContent({ type: "image", attrs: { src: "blob:x", alt: "p.png", attachmentId: "ab-12" } }).run();
    expect(richDocToMarkdown(e.state.doc)).toBe("before\n\n![p.png](quorvel-attachment:ab-12)\n\nafter");
  });

  it("stores attachments shown through their object addresses as references", () => {
    const image = "0f8fa3c2-1b2c-4d5e-8f90-1234567890ab";
    const file = "1f8fa3c2-1b2c-4d5e-8f90-1234567890ab";
    let made = 0;
    URL.createObjectURL ??= () => `blob:test/${made++}`;
    const links = new Map([
      [image, rememberAttachment(image, new Uint8Array([1]), "image/png")],
      [file, rememberAttachment(file, new Uint8Array([2]), "application/pdf")],
    ]);
    const body = `![a.png](quorvel-attachment:${image})\n\n[r.pdf](quorvel-attachment:${file})`;
    const html = markdownToHtmlWithAttachments(body, links);
    expect(html).not.toContain("quorvel-attachment:");
    expect(richDocToMarkdown(open(html).state.doc)).toBe(body);
  });

  it("drops underline, keeping the text", () => {
    const e = open("<p>under</p>");
    e.chain().selectAll().toggleUnderline().run();
    expect(richDocToMarkdown(e.state.doc)).toBe("under");
  });
});
