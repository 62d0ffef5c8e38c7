// Enter on a list or quote line starts the next item; on an empty item it ends the list.
import { lineStartBefore, replaceRange, type TextEdit, type TextState } from "./edit";

const BULLET = /^(\s*)([-*])\s(.*)$/;
const NUMBERED = /^(\s*)(\d+)\.\s(.*)$/;
const QUOTE = /^(\s*)(> ?)(.*)$/;

/** The edit that Enter (without Shift) makes, or null for a plain line break. */
export function continueList({ text, selectionStart: caret, selectionEnd }: TextState): TextEdit | null {
  const lineStart = lineStartBefore(text, caret);
  const line = text.slice(lineStart, caret);
  let match = BULLET.exec(line);
  if (match) {
    const [, indent, marker, rest] = match as unknown as [string, string, string, string];
    return rest.trim() === ""
      ? replaceRange(lineStart, selectionEnd, `${indent}\n`)
      : replaceRange(caret, selectionEnd, `\n${indent}${marker} `);
  }
  match = NUMBERED.exec(line);
  if (match) {
    const [, indent, number, rest] = match as unknown as [string, string, string, string];
    return rest.trim() === ""
      ? replaceRange(lineStart, selectionEnd, `${indent}\n`)
      : replaceRange(caret, selectionEnd, `\n${indent}${BigInt(number) + 1n}. `);
  }
  match = QUOTE.exec(line);
  if (match) {
    const [, indent, marker, rest] = match as unknown as [string, string, string, string];
    return rest.trim() === "" ? replaceRange(lineStart, selectionEnd, "\n") : replaceRange(caret, selectionEnd, `\n${indent}${marker}`);
  }
  return null;
}
