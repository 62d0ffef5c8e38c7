import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type RefObject } from "react";
import { keyHint } from "../../state/keys";
import { findNext, findPrevious, matchCountText, scrollToShowMatch, type Match } from "../../writing/find";
import { lineHeightOf } from "../../writing/typewriter";
import { measureRange } from "./textMirror";

const PREVIOUS_KEYS = keyHint("⇧⏎");
const NEXT_KEYS = keyHint("⏎");

/** The find bar's state lasts as long as the editor, across the notes it shows. */
export interface FindState {
  shown: boolean;
  text: string;
  position: number;
  /** Counts the times the bar was asked for, so that each one focuses its input. */
  opened: number;
  /** The match last selected, with the text it was found in, to mark while the input has the focus. */
  match: (Match & { text: string }) | null;
}

export function useFindState() {
  const [find, setFind] = useState<FindState>({ shown: false, text: "", position: 0, opened: 0, match: null });
  /** Shows the bar and searches from the text area's caret. */
  const open = useCallback(
    (area: HTMLTextAreaElement | null) =>
      setFind((old) => ({
        ...old,
        shown: true,
        position: area ? (area.selectionDirection === "backward" ? area.selectionStart : area.selectionEnd) : old.position,
        opened: old.opened + 1,
      })),
    [],
  );
  return { find, setFind, open };
}

/** Brings a match into view; a text area scrolls to a selection set from script only when focused. */
function showMatch(area: HTMLTextAreaElement, match: Match) {
  const { top, bottom } = measureRange(area, match.start, match.end);
  const scrollTop = scrollToShowMatch({
    top,
    bottom,
    scrollTop: area.scrollTop,
    visibleHeight: area.clientHeight,
    lineHeight: lineHeightOf(getComputedStyle(area)),
  });
  if (scrollTop !== null) area.scrollTop = scrollTop;
}

interface Props {
  state: FindState;
  onChange: (next: FindState) => void;
  textarea: RefObject<HTMLTextAreaElement | null>;
  body: string;
  /** In rich mode the bar stays open but out of sight. */
  hidden: boolean;
}

export function FindBar({ state, onChange, textarea, body, hidden }: Props) {
  const input = useRef<HTMLInputElement>(null);
  const count = useMemo(() => matchCountText(body, state.text), [body, state.text]);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [state.opened]);

  const go = (direction: "next" | "previous") => {
    const area = textarea.current;
    if (state.text === "" || !area) return;
    const search = direction === "next" ? findNext : findPrevious;
    const match = search(area.value, state.text, state.position);
    if (!match) return;
    // The focus stays in the find input, where Enter means "next": in the text area it would
    // replace the selected match.
    area.setSelectionRange(match.start, match.end);
    showMatch(area, match);
    onChange({ ...state, position: match.end, match: { ...match, text: area.value } });
  };

  /** Closes the bar; the caret goes to the match, selected in the text area. */
  const close = () => {
    onChange({ ...state, shown: false, match: null });
    const area = textarea.current;
    if (!area) return;
    const match = state.match;
    area.focus();
    if (match && match.text === area.value) {
      area.setSelectionRange(match.start, match.end);
      showMatch(area, match);
    }
  };

  // A click on a button leaves the focus where it was, in the find input.
  const keepFocus = (event: MouseEvent) => event.preventDefault();

  return (
    <div className="find-bar" hidden={hidden}>
      <input
        ref={input}
        className="find-bar-input"
        placeholder="Find in note…"
        value={state.text}
        onChange={(event) => onChange({ ...state, text: event.target.value, match: null })}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            go(event.shiftKey ? "previous" : "next");
          } else if (event.key === "Escape") {
            event.preventDefault();
            close();
          }
        }}
      />
      <span className="find-bar-count">{count}</span>
      <button type="button" title={`Previous (${PREVIOUS_KEYS})`} aria-label="Previous" onMouseDown={keepFocus} onClick={() => go("previous")}>
        ‹
      </button>
      <button type="button" title={`Next (${NEXT_KEYS})`} aria-label="Next" onMouseDown={keepFocus} onClick={() => go("next")}>
        ›
      </button>
      <button type="button" title="Close (Esc)" aria-label="Close" onMouseDown={keepFocus} onClick={close}>
        ×
      </button>
    </div>
  );
}
