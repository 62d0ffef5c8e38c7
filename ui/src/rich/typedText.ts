// Characters typed into the rich editor and held back while it could not keep up, put in as the
// editor puts a typed character in: its text-input handlers (the Markdown shortcuts) hear each
// character that may end a shortcut, at the place it would have been typed.
import type { EditorState } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/** Runs of letters and digits, each with the one other character after it. */
const PIECES = /[\p{L}\p{N}]*[^\p{L}\p{N}]?/gu;

export function insertTypedText(view: EditorView, text: string): void {
  drawnOnce(view, () => {
    for (const piece of text.match(PIECES) ?? []) {
      if (piece === "") continue;
      const { from, to } = view.state.selection;
      const typed = () => view.state.tr.insertText(piece, from, to).scrollIntoView();
      if (!view.someProp("handleTextInput", (handle) => handle(view, from, to, piece, typed))) view.dispatch(typed());
    }
  });
}

/**
 * Runs `edit`, whose transactions go through the editor's handlers one by one, and draws the view
 * once at the end. Drawing lays the edited paragraph out again (about 0.4 s for one of 2,000
 * lines): once per piece, a batch of held words cost as many layouts as it had words.
 */
function drawnOnce(view: EditorView, edit: () => void): void {
  const drawn = view.state;
  let newest: EditorState = drawn;
  const settable = view as { state: EditorState; updateState: (state: EditorState) => void };
  // Handlers read the newest state from the view; the drawing waits.
  settable.updateState = (state) => {
    newest = state;
    settable.state = state;
  };
  try {
    edit();
  } finally {
    delete (settable as Partial<typeof settable>).updateState;
    if (newest !== drawn) {
      // The view compares with the state it drew last to know what to draw and scroll.
      settable.state = drawn;
      view.updateState(newest);
    }
  }
}
