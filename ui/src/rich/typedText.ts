// Characters typed into the rich editor and held back while it could not keep up, put in as the
// editor puts a typed character in: its text-input handlers (the Markdown shortcuts) hear each
// character that may end a shortcut, at the place it would have been typed.
import type { EditorView } from "@tiptap/pm/view";

/** Runs of letters and digits, each with the one other character after it. */
const PIECES = /[\p{L}\p{N}]*[^\p{L}\p{N}]?/gu;

export function insertTypedText(view: EditorView, text: string): void {
  for (const piece of text.match(PIECES) ?? []) {
    if (piece === "") continue;
    const { from, to } = view.state.selection;
    const typed = () => view.state.tr.insertText(piece, from, to).scrollIntoView();
    if (!view.someProp("handleTextInput", (handle) => handle(view, from, to, piece, typed))) view.dispatch(typed());
  }
}
