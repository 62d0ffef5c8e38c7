// The rich document back to a note body. The editor's HTML differs from the
// converter's own (paragraphs in every list item and table cell, column
// groups, task boxes as attributes); it is brought to the converter's shape
// first so that bodies keep their forms.
import { DOMSerializer, type Node as DocNode, type Schema } from "@tiptap/pm/model";
import { htmlToMarkdown } from "../markdown/convert";

function unwrap(element: Element): void {
  element.replaceWith(...element.childNodes);
}

function childrenNamed(parent: Element, name: string): Element[] {
  return [...parent.children].filter((child) => child.nodeName === name);
}

/** Tight lists hold their items' text directly, as the converter writes them. */
function settleList(list: Element): void {
  const items = childrenNamed(list, "LI");
  const tight = list.getAttribute("data-tight") !== "false" && items.every((item) => childrenNamed(item, "P").length <= 1);
  list.removeAttribute("data-tight");
  for (const item of items) {
    if (tight) childrenNamed(item, "P").forEach(unwrap);
    const checked = item.getAttribute("data-checked");
    if (checked === null) continue;
    item.removeAttribute("data-checked");
    const box = item.ownerDocument.createElement("input");
    box.type = "checkbox";
    if (checked === "true") box.setAttribute("checked", "");
    const first = item.firstElementChild;
    const host = first?.nodeName === "P" && first === item.firstChild ? first : item;
    host.prepend(box, " ");
  }
}

function settleTable(table: Element): void {
  table.querySelectorAll("colgroup").forEach((group) => group.remove());
  // A style once set through the style object comes back as an empty
  // attribute when the element is copied, even after the attribute's removal.
  const plain = table.ownerDocument.createElement("table");
  plain.append(...table.childNodes);
  table.replaceWith(plain);
  for (const cell of plain.querySelectorAll("th, td")) {
    for (const name of ["colspan", "rowspan"]) if (cell.getAttribute(name) === "1") cell.removeAttribute(name);
    cell.removeAttribute("style");
    const paragraphs = childrenNamed(cell, "P");
    paragraphs.forEach((paragraph, index) => {
      if (index > 0) paragraph.before(cell.ownerDocument.createElement("br"));
      unwrap(paragraph);
    });
  }
}

function settleRichHtml(root: Element): void {
  root.querySelectorAll("ul, ol").forEach(settleList);
  root.querySelectorAll("table").forEach(settleTable);
}

const serializers = new WeakMap<Schema, DOMSerializer>();
/** Documents share unchanged blocks between versions, so a keystroke converts one block. */
const blockMarkdown = new WeakMap<DocNode, string>();

function blockToMarkdown(block: DocNode, serializer: DOMSerializer): string {
  let text = blockMarkdown.get(block);
  if (text === undefined) {
    const container = document.createElement("div");
    container.append(serializer.serializeNode(block, { document }));
    settleRichHtml(container);
    text = htmlToMarkdown(container);
    blockMarkdown.set(block, text);
  }
  return text;
}

export function richDocToMarkdown(doc: DocNode): string {
  const schema = doc.type.schema;
  let serializer = serializers.get(schema);
  if (!serializer) serializers.set(schema, (serializer = DOMSerializer.fromSchema(schema)));
  const blocks: string[] = [];
  doc.forEach((block) => {
    const text = blockToMarkdown(block, serializer);
    if (text !== "") blocks.push(text);
  });
  return blocks.join("\n\n");
}
