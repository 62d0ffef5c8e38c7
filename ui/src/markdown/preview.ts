// The live preview: a note body rendered with raw HTML allowed, then cleaned so
// that nothing in a body (bodies arrive from imports and sync) can run script,
// load frames or styles, or reach the page's commands.
import createDOMPurify, { type DOMPurify } from "dompurify";
import { Marked } from "marked";
import { wikilinkTooltip } from "./wikilinkCard";
import { ATTACHMENT_SCHEME, WIKILINK_SCHEME, decodeTitle, wikilinksToLinks, withAttachmentAddresses } from "./wikilinks";

const marked = new Marked({ gfm: true, breaks: false, pedantic: false, async: false });

export const EMPTY_PREVIEW = "Nothing to preview.";

const OWN_SCHEMES = [WIKILINK_SCHEME, ATTACHMENT_SCHEME, "blob:"];
const SAFE_SCHEMES = new Set(["http", "https", "irc", "ircs", "mailto", "xmpp"]);
const ADDRESS_ATTRIBUTES = new Set(["href", "src", "xlink:href", "action", "formaction", "poster", "background", "cite", "data"]);

/** Addresses the preview keeps; every other address becomes empty. */
export function filterAddress(address: string): string {
  const trimmed = address.trim();
  const lower = trimmed.toLowerCase();
  if (OWN_SCHEMES.some((scheme) => lower.startsWith(scheme))) return trimmed;
  const colon = trimmed.indexOf(":");
  if (colon === -1) return trimmed;
  const firstDelimiter = [trimmed.indexOf("/"), trimmed.indexOf("?"), trimmed.indexOf("#")]
    .filter((index) => index !== -1)
    .reduce((a, b) => Math.min(a, b), Infinity);
  if (firstDelimiter < colon) return trimmed;
  return SAFE_SCHEMES.has(lower.slice(0, colon)) ? trimmed : "";
}

export interface PreviewContext {
  attachmentLinks: ReadonlyMap<string, string>;
  titleToId: ReadonlyMap<string, string>;
}

let purifier: DOMPurify | undefined;
let context: PreviewContext = { attachmentLinks: new Map(), titleToId: new Map() };
/** The rich editor gets clean HTML without the preview's link decorations. */
let decorate = true;

function getPurifier(): DOMPurify {
  if (purifier) return purifier;
  const instance = createDOMPurify(window);
  instance.addHook("uponSanitizeAttribute", (_node, data) => {
    if (ADDRESS_ATTRIBUTES.has(data.attrName)) data.attrValue = filterAddress(data.attrValue);
    if (data.attrName === "srcset") data.keepAttr = false;
  });
  instance.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName !== "A" || !decorate) return;
    const link = node as HTMLAnchorElement;
    const href = link.getAttribute("href") ?? "";
    const lower = href.toLowerCase();
    if (lower.startsWith(WIKILINK_SCHEME)) {
      const title = decodeTitle(href.slice(WIKILINK_SCHEME.length));
      const broken = !context.titleToId.has(title);
      link.classList.add("wikilink");
      if (broken) link.classList.add("broken");
      link.setAttribute("data-title", title);
      link.setAttribute("title", wikilinkTooltip(title, broken));
      link.removeAttribute("target");
    } else if (lower.startsWith(ATTACHMENT_SCHEME)) {
      link.classList.add("attachment-link");
      link.setAttribute("data-attachment-id", href.slice(ATTACHMENT_SCHEME.length));
      link.insertBefore(link.ownerDocument.createTextNode("📎 "), link.firstChild);
      link.removeAttribute("target");
    } else if (href !== "") {
      link.setAttribute("target", "_blank");
      link.setAttribute("rel", "noopener noreferrer");
    }
  });
  purifier = instance;
  return instance;
}

const SANITIZE_CONFIG = {
  FORBID_TAGS: ["style", "script", "iframe", "frame", "frameset", "object", "embed", "form", "base", "meta", "link", "template", "noscript"],
  FORBID_ATTR: ["srcset", "srcdoc", "formaction", "ping"],
  ALLOW_DATA_ATTR: false,
  ADD_ATTR: ["target"],
  ALLOWED_URI_REGEXP: /^(?:(?:https?|ircs?|mailto|xmpp|wikilink|quorvel-attachment|blob):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
};

/** The preview's HTML for a body, or null when the body is blank. */
export function renderPreview(body: string, ctx: PreviewContext): string | null {
  if (body.trim() === "") return null;
  const markdown = withAttachmentAddresses(wikilinksToLinks(body), ctx.attachmentLinks);
  const raw = marked.parse(markdown, { async: false });
  context = ctx;
  try {
    return getPurifier().sanitize(raw, SANITIZE_CONFIG);
  } finally {
    context = { attachmentLinks: new Map(), titleToId: new Map() };
  }
}

/** HTML for the rich editor, cleaned the same way, so that nothing in a body runs there either. */
export function sanitizeForEditor(html: string): string {
  decorate = false;
  try {
    return getPurifier().sanitize(html, SANITIZE_CONFIG);
  } finally {
    decorate = true;
  }
}
