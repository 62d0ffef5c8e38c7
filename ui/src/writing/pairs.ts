// Brackets and quotes typed in pairs, and closers typed over.
import { moveCaret, type TextEdit, type TextState } from "./edit";

const CLOSER_OF: Readonly<Record<string, string>> = { "[": "]", "(": ")", "{": "}", '"': '"', "'": "'", "`": "`" };
const CLOSERS = new Set(["]", ")", "}"]);
const WORD_CHARACTER = /^[\p{L}\p{N}_]/u;

/** The edit that typing `key` makes, or null when the key is typed as usual. */
export function pairEdit({ text, selectionStart: start, selectionEnd: end }: TextState, key: string): TextEdit | null {
  const closer = CLOSER_OF[key];
  const next = text.slice(end, end + 2);
  if (closer !== undefined) {
    if (start !== end) {
      const selected = text.slice(start, end);
      const caret = start + 1 + selected.length;
      return { from: start, to: end, insert: key + selected + closer, selectionStart: caret, selectionEnd: caret };
    }
    if (WORD_CHARACTER.test(next)) return null;
    if (closer === key && next.startsWith(key)) return moveCaret(start + 1);
    return { from: start, to: start, insert: key + closer, selectionStart: start + 1, selectionEnd: start + 1 };
  }
  if (CLOSERS.has(key) && start === end && next.startsWith(key)) return moveCaret(start + 1);
  return null;
}
