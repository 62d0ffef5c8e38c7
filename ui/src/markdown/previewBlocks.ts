// The preview of a long body, block by block: the body is cut where a new
// top-level block begins, and each block is rendered (converted and sanitised)
// once and kept, so a change costs the blocks it touched, not the whole body.
import { renderPreview, type PreviewContext } from "./preview";

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const LIST_ITEM = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const LINK_DEFINITION = /^ {0,3}\[[^\]]+\]:[ \t]*\S/;

/**
 * The body cut at blank lines that start a new top-level block: never inside a
 * fenced code block, never before an indented line or a list item (which may
 * belong to the block before). Joined back, the blocks are the body.
 */
export function splitBlocks(body: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  let fence: string | null = null;
  let blankBefore = false;
  let at = 0;
  while (at <= body.length) {
    const end = body.indexOf("\n", at);
    const lineEnd = end === -1 ? body.length : end;
    const line = body.slice(at, lineEnd);
    if (fence !== null) {
      const closing = FENCE.exec(line);
      if (closing && closing[1]![0] === fence[0] && closing[1]!.length >= fence.length && line.trim() === closing[0].trim()) fence = null;
    } else if (line.trim() === "") {
      blankBefore = true;
    } else {
      if (blankBefore && at > start && !/^[ \t]/.test(line) && !LIST_ITEM.test(line)) {
        blocks.push(body.slice(start, at));
        start = at;
      }
      blankBefore = false;
      const opening = FENCE.exec(line);
      if (opening) fence = opening[1]!;
    }
    if (end === -1) break;
    at = end + 1;
  }
  if (start < body.length || blocks.length === 0) blocks.push(body.slice(start));
  return blocks;
}

/** Reference definitions ("[id]: address") anywhere in the body, which links in any block may use. */
export function linkDefinitions(body: string): string {
  if (!body.includes("]:")) return "";
  return body
    .split("\n")
    .filter((line) => LINK_DEFINITION.test(line))
    .join("\n");
}

export interface BlockCache {
  /** The sanitised HTML of one block; "" for a blank one. */
  render(block: string, definitions: string, ctx: PreviewContext): string;
  /** Keeps only the blocks rendered since the last call, so the cache follows the body. */
  sweep(): void;
}

export function createBlockCache(): BlockCache {
  let kept = new Map<string, string>();
  let used = new Map<string, string>();
  let lastContext: PreviewContext | null = null;
  return {
    render(block, definitions, ctx) {
      if (ctx !== lastContext) {
        // Other notes' titles or attachment addresses change how links are drawn.
        kept = new Map();
        used = new Map();
        lastContext = ctx;
      }
      const usesDefinitions = definitions !== "" && block.includes("]");
      const key = usesDefinitions ? `${block}\u0000${definitions}` : block;
      let html = used.get(key) ?? kept.get(key);
      if (html === undefined) {
        html = renderPreview(usesDefinitions ? `${block}\n\n${definitions}` : block, ctx) ?? "";
      }
      used.set(key, html);
      return html;
    },
    sweep() {
      kept = used;
      used = new Map();
    },
  };
}

/**
 * Keys that follow each block through edits elsewhere in the body: its text's
 * hash and how often the same text came before, so an unchanged block keeps its
 * element and only changed ones are drawn again.
 */
export function blockKeys(blocks: readonly string[]): string[] {
  const seen = new Map<number, number>();
  return blocks.map((block) => {
    let hash = 0x811c9dc5;
    for (let i = 0; i < block.length; i++) {
      hash ^= block.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193);
    }
    hash >>>= 0;
    const count = seen.get(hash) ?? 0;
    seen.set(hash, count + 1);
    return `${hash.toString(36)}.${count}`;
  });
}
