// Wikilinks ("[[Title]]" or "[[Title|text]]") travel inside the page as
// ordinary links whose address is "wikilink:" plus the encoded title.

export const WIKILINK_SCHEME = "wikilink:";
export const ATTACHMENT_SCHEME = "quorvel-attachment:";

const WIKILINK = /\[\[([^\]|]+)(?:\|([^\]]+))?\]\]/g;

/**
 * encodeURIComponent leaves "(" and ")" alone, and an unbalanced parenthesis
 * ends a Markdown link address early; encoding them keeps such titles whole.
 */
export function encodeTitle(title: string): string {
  return encodeURIComponent(title).replace(/\(/g, "%28").replace(/\)/g, "%29");
}

export function decodeTitle(encoded: string): string {
  try {
    return decodeURIComponent(encoded);
  } catch {
    return encoded;
  }
}

/** Brackets and backslashes in link text would end or bend the link. */
export function escapeLinkText(text: string): string {
  return text.replace(/([\\[\]])/g, "\\$1");
}

export function wikilinksToLinks(body: string): string {
  return body.replace(WIKILINK, (whole, rawTitle: string, rawText: string | undefined) => {
    const title = rawTitle.trim();
    if (title === "") return whole;
    const text = rawText?.trim() || title;
    return `[${escapeLinkText(text)}](${WIKILINK_SCHEME}${encodeTitle(title)})`;
  });
}

/** Titles of the wikilinks in a body, trimmed, in order of appearance. */
export function wikilinkTitles(body: string): string[] {
  const titles: string[] = [];
  for (const match of body.matchAll(WIKILINK)) {
    const title = match[1]!.trim();
    if (title !== "") titles.push(title);
  }
  return titles;
}

const ATTACHMENT_REF = /quorvel-attachment:([0-9a-f-]+)/gi;

export function attachmentIds(body: string): string[] {
  const ids = new Set<string>();
  for (const match of body.matchAll(ATTACHMENT_REF)) ids.add(match[1]!);
  return [...ids];
}

/** Replaces attachment references that have a known displayable address. */
export function withAttachmentAddresses(body: string, links: ReadonlyMap<string, string>): string {
  if (links.size === 0) return body;
  return body.replace(ATTACHMENT_REF, (whole, id: string) => links.get(id) ?? links.get(id.toLowerCase()) ?? whole);
}

/** The line that a saved attachment adds to a body. */
export function attachmentReference(name: string, id: string, mime: string): string {
  const text = escapeLinkText(name);
  const link = `[${text}](${ATTACHMENT_SCHEME}${id})`;
  return mime.startsWith("image/") ? `!${link}` : link;
}
