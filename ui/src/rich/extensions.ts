// The rich editor's document: what a note body can hold, with the attributes
// that Markdown needs to come back unchanged (list tightness, task boxes,
// column alignment, attachment ids).
import type { AnyExtension, Attributes, Node } from "@tiptap/core";
import { Code } from "@tiptap/extension-code";
import { Image } from "@tiptap/extension-image";
import { BulletList, ListItem, OrderedList } from "@tiptap/extension-list";
import { Table, TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import { Placeholder } from "@tiptap/extensions";
import { StarterKit } from "@tiptap/starter-kit";
import { attachmentIdOfAddress } from "../markdown/attachments";

function withAttributes<Options, Storage>(node: Node<Options, Storage>, attributes: Attributes): Node<Options, Storage> {
  return node.extend({
    addAttributes() {
      return { ...this.parent?.(), ...attributes };
    },
  });
}

/** A list is tight when none of its items wraps its text in paragraphs. */
const tightness: Attributes = {
  tight: {
    default: true,
    parseHTML: (list: HTMLElement) =>
      list.hasAttribute("data-tight")
        ? list.getAttribute("data-tight") === "true"
        : ![...list.children].some((item) => [...item.children].some((child) => child.nodeName === "P")),
    renderHTML: (attributes: Record<string, unknown>) => ({ "data-tight": attributes.tight ? "true" : "false" }),
  },
};

const TightBulletList = withAttributes(BulletList, tightness);
const TightOrderedList = withAttributes(OrderedList, tightness);

function taskBox(item: HTMLElement): HTMLInputElement | null {
  const first = item.firstElementChild;
  const candidate = first?.nodeName === "P" ? first.firstElementChild : first;
  return candidate instanceof HTMLInputElement && candidate.type === "checkbox" ? candidate : null;
}

/** A list item that may be a task: checked is true, false, or null for a plain item. */
const TaskListItem = ListItem.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      checked: {
        default: null,
        keepOnSplit: false,
        parseHTML: (item: HTMLElement) => {
          if (item.hasAttribute("data-checked")) return item.getAttribute("data-checked") === "true";
          const box = taskBox(item);
          return box ? box.checked || box.hasAttribute("checked") : null;
        },
        renderHTML: (attributes: Record<string, unknown>) =>
          attributes.checked === null || attributes.checked === undefined ? {} : { "data-checked": String(attributes.checked) },
      },
    };
  },
  addKeyboardShortcuts() {
    return {
      ...this.parent?.(),
      // Enter in a task starts another task, open.
      Enter: () => {
        const { $from } = this.editor.state.selection;
        for (let depth = $from.depth; depth > 0; depth--) {
          const node = $from.node(depth);
          if (node.type.name !== this.name) continue;
          return this.editor.commands.splitListItem(this.name, node.attrs.checked === null ? {} : { checked: false });
        }
        return false;
      },
    };
  },
  addNodeView() {
    return ({ node, getPos, editor }) => {
      const item = document.createElement("li");
      const box = document.createElement("input");
      box.type = "checkbox";
      box.className = "task-box";
      box.contentEditable = "false";
      const content = document.createElement("div");
      content.className = "task-content";
      item.append(box, content);
      const show = (checked: boolean | null) => {
        box.hidden = checked === null;
        box.checked = checked === true;
        if (checked === null) item.removeAttribute("data-checked");
        else item.setAttribute("data-checked", String(checked));
      };
      show(node.attrs.checked as boolean | null);
      box.addEventListener("mousedown", (event) => event.preventDefault());
      box.addEventListener("change", () => {
        const position = getPos();
        if (!editor.isEditable || position === undefined) return;
        editor.chain().command(({ tr }) => {
          tr.setNodeAttribute(position, "checked", box.checked);
          return true;
        }).run();
      });
      return {
        dom: item,
        contentDOM: content,
        update: (updated) => {
          if (updated.type !== node.type) return false;
          show(updated.attrs.checked as boolean | null);
          return true;
        },
        ignoreMutation: (mutation) => mutation.target === box || (mutation.type === "attributes" && mutation.target === item),
      };
    };
  },
});

const alignment: Attributes = {
  align: {
    default: null,
    parseHTML: (cell: HTMLElement) => cell.getAttribute("align") || cell.style.textAlign || null,
    renderHTML: (attributes: Record<string, unknown>) => (attributes.align ? { align: attributes.align } : {}),
  },
};

const AlignedTableHeader = withAttributes(TableHeader, alignment);
const AlignedTableCell = withAttributes(TableCell, alignment);

/** Images remember the attachment they show, so the body keeps its reference. */
const AttachmentImage = Image.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      attachmentId: {
        default: null,
        parseHTML: (image: HTMLElement) =>
          image.getAttribute("data-attachment-id") ?? attachmentIdOfAddress(image.getAttribute("src") ?? "") ?? null,
        renderHTML: (attributes: Record<string, unknown>) =>
          attributes.attachmentId ? { "data-attachment-id": attributes.attachmentId } : {},
      },
    };
  },
});

/** ⌘E switches the editing mode, so inline code keeps only its button. */
const InlineCode = Code.extend({
  addKeyboardShortcuts() {
    return {};
  },
});

export const LINK_PROTOCOLS = ["wikilink", "quorvel-attachment", "blob"];

export function richExtensions(placeholder = ""): AnyExtension[] {
  return [
    StarterKit.configure({
      bulletList: false,
      orderedList: false,
      listItem: false,
      code: false,
      link: { openOnClick: false, autolink: true, protocols: LINK_PROTOCOLS, HTMLAttributes: { target: null, rel: null } },
    }),
    TightBulletList,
    TightOrderedList,
    TaskListItem,
    InlineCode,
    AttachmentImage.configure({ inline: false, allowBase64: true }),
    Table.configure({ resizable: false }),
    TableRow,
    AlignedTableHeader,
    AlignedTableCell,
    ...(placeholder ? [Placeholder.configure({ placeholder })] : []),
  ];
}
