// An edit of the Markdown text area made by a writing aid: the text from `from`
// to `to` is replaced by `insert`, then the selection is set.

export interface TextEdit {
  from: number;
  to: number;
  insert: string;
  selectionStart: number;
  selectionEnd: number;
}

/** Text and selection, as the text area holds them. */
export interface TextState {
  text: string;
  selectionStart: number;
  selectionEnd: number;
}

export function applyEdit(text: string, edit: TextEdit): string {
  return text.slice(0, edit.from) + edit.insert + text.slice(edit.to);
}

/** Replaces a range and leaves the caret after the inserted text. */
export function replaceRange(from: number, to: number, insert: string): TextEdit {
  const caret = from + insert.length;
  return { from, to, insert, selectionStart: caret, selectionEnd: caret };
}

/** Moves the caret without changing the text. */
export function moveCaret(at: number): TextEdit {
  return { from: at, to: at, insert: "", selectionStart: at, selectionEnd: at };
}

export function lineStartBefore(text: string, caret: number): number {
  return caret === 0 ? 0 : text.lastIndexOf("\n", caret - 1) + 1;
}

export interface Caret {
  line: number;
  col: number;
}

/** Line and column of a position, both from 1; columns count characters since the line feed. */
export function caretAt(text: string, position: number): Caret {
  let line = 1;
  let lineStart = 0;
  for (let at = text.indexOf("\n"); at !== -1 && at < position; at = text.indexOf("\n", at + 1)) {
    line++;
    lineStart = at + 1;
  }
  return { line, col: position - lineStart + 1 };
}
