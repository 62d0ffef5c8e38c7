// Note bodies to HTML for the rich editor, and the rich editor's HTML back to
// note bodies in one fixed set of forms.
import { Marked } from "marked";
import TurndownService from "turndown";
import { gfm } from "turndown-plugin-gfm";
import { attachmentIdOfAddress } from "./attachments";
import {
  ATTACHMENT_SCHEME,
  WIKILINK_SCHEME,
  decodeTitle,
  escapeLinkText,
  wikilinksToLinks,
  withAttachmentAddresses,
} from "./wikilinks";

const marked = new Marked({ gfm: true, breaks: false, pedantic: false, async: false });

export function markdownToHtml(body: string): string {
  return marked.parse(wikilinksToLinks(body), { async: false });
}

export function markdownToHtmlWithAttachments(body: string, links: ReadonlyMap<string, string>): string {
  return markdownToHtml(withAttachmentAddresses(body, links));
}

/** An address in a Markdown link: wrapped in <> when it would end the link early. */
function linkDestination(href: string): string {
  if (!/[\s()<>]/.test(href)) return href;
  return `<${href.replace(/[<>]/g, (c) => encodeURIComponent(c))}>`;
}

function createTurndown(): TurndownService {
  const service = new TurndownService({ headingStyle: "atx", codeBlockStyle: "fenced", bulletListMarker: "-" });
  service.use(gfm);

  // Tight lists: the converter puts a blank line after a list item only when
  // its content holds paragraphs, which is what loose lists are made of.
  service.addRule("tight-list-item", {
    filter: "li",
    replacement(content, node, options) {
      const item = node as HTMLElement;
      const parent = item.parentNode as HTMLElement | null;
      let prefix = `${options.bulletListMarker}   `;
      if (parent?.nodeName === "OL") {
        const start = Number(parent.getAttribute("start") ?? "1");
        const index = Array.prototype.indexOf.call(parent.children, item);
        prefix = `${(Number.isFinite(start) ? start : 1) + index}.  `;
      }
      const loose = Array.prototype.some.call(item.children, (child: Element) => child.nodeName === "P");
      let text = content.replace(/^\n+/, "").replace(/\n+$/, loose ? "\n" : "");
      text = text.replace(/\n/gm, `\n${" ".repeat(prefix.length)}`);
      const next = item.nextSibling && !/\n$/.test(text) ? "\n" : "";
      return prefix + text + next;
    },
  });

  // Task-list boxes inside a paragraph of a loose item are found too.
  service.addRule("task-box", {
    filter: (node) => node.nodeName === "INPUT" && (node as HTMLInputElement).type === "checkbox" && node.closest("li") !== null,
    replacement: (_content, node) => {
      const box = (node as HTMLInputElement).checked ? "[x]" : "[ ]";
      const following = node.nextSibling?.textContent ?? "";
      return /^\s/.test(following) ? box : `${box} `;
    },
  });

  // Ordinary inline links keep addresses with blanks or parentheses whole.
  service.addRule("inline-link-destination", {
    filter: (node) => node.nodeName === "A" && node.getAttribute("href") !== null,
    replacement: (content, node) => {
      const href = (node as HTMLElement).getAttribute("href")!;
      const title = (node as HTMLElement).getAttribute("title");
      const titlePart = title ? ` "${title.replace(/"/g, '\\"')}"` : "";
      return `[${content}](${linkDestination(href)}${titlePart})`;
    },
  });

  // Pipes inside a cell would split it into two columns.
  service.addRule("table-cell", {
    filter: (node) => (node.nodeName === "TH" || node.nodeName === "TD") && node.closest("table") !== null,
    replacement: (content, node) => {
      const first = node.parentNode?.firstChild === node;
      return `${first ? "| " : " "}${content.replace(/\n+/g, " ").replace(/\|/g, "\\|")} |`;
    },
  });

  // An attachment link shown through its object address still stores its reference.
  service.addRule("quorvel-attachment-link", {
    filter: (node) => {
      if (node.nodeName !== "A") return false;
      const href = node.getAttribute("href") ?? "";
      return href.startsWith(ATTACHMENT_SCHEME) || attachmentIdOfAddress(href) !== undefined;
    },
    replacement: (content, node) => {
      const text = (node.textContent ?? "") === "" ? "attachment" : content;
      const href = (node as HTMLElement).getAttribute("href")!;
      const cached = attachmentIdOfAddress(href);
      return `[${text}](${cached ? ATTACHMENT_SCHEME + cached : href})`;
    },
  });

  service.addRule("quorvel-attachment-image", {
    filter: "img",
    replacement: (_content, node) => {
      const image = node as HTMLElement;
      const alt = escapeLinkText(image.getAttribute("alt") ?? "");
      const attachmentId = image.getAttribute("data-attachment-id");
      if (attachmentId) return `![${alt}](${ATTACHMENT_SCHEME}${attachmentId})`;
      const src = image.getAttribute("src") ?? "";
      const cached = attachmentIdOfAddress(src);
      if (cached) return `![${alt}](${ATTACHMENT_SCHEME}${cached})`;
      return `![${alt}](${linkDestination(src)})`;
    },
  });

  service.addRule("wikilink", {
    filter: (node) => node.nodeName === "A" && (node.getAttribute("href") ?? "").startsWith(WIKILINK_SCHEME),
    replacement: (_content, node) => {
      const title = decodeTitle((node as HTMLElement).getAttribute("href")!.slice(WIKILINK_SCHEME.length));
      const text = node.textContent || title;
      return text === title ? `[[${title}]]` : `[[${title}|${text}]]`;
    },
  });

  return service;
}

let turndown: TurndownService | undefined;

export function htmlToMarkdown(html: string | HTMLElement): string {
  turndown ??= createTurndown();
  return turndown.turndown(html);
}
