import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { keyHint } from "../../state/keys";
import { findNext, findPrevious, matchCountText } from "../../writing/find";
import { lineHeightOf } from "../../writing/typewriter";

const PREVIOUS_KEYS = keyHint("⇧⏎");
const NEXT_KEYS = keyHint("⏎");

/** The find bar's state lasts as long as the editor, across the notes it shows. */
export interface FindState {
  shown: boolean;
  text: string;
  position: number;
  /** Counts the times the bar was asked for, so that each one focuses its input. */
  opened: number;
}

export function useFindState() {
  const [find, setFind] = useState<FindState>({ shown: false, text: "", position: 0, opened: 0 });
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

/** Brings a selected match into view; the text area does not always scroll to a selection set from script. */
function showSelection(area: HTMLTextAreaElement, start: number) {
  const style = getComputedStyle(area);
  const lineHeight = lineHeightOf(style);
  let lines = 0;
  for (let at = area.value.indexOf("\n"); at !== -1 && at < start; at = area.value.indexOf("\n", at + 1)) lines++;
  const top = (parseFloat(style.paddingTop) || 0) + lines * lineHeight;
  if (top < area.scrollTop || top + lineHeight > area.scrollTop + area.clientHeight) {
    area.scrollTop = Math.max(0, top - area.clientHeight / 2 + lineHeight / 2);
  }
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
    area.focus();
    area.setSelectionRange(match.start, match.end);
    showSelection(area, match.start);
    onChange({ ...state, position: match.end });
  };

  const close = () => {
    onChange({ ...state, shown: false });
    textarea.current?.focus();
  };

  return (
    <div className="find-bar" hidden={hidden}>
      <input
        ref={input}
        className="find-bar-input"
        placeholder="Find in note…"
        value={state.text}
        onChange={(event) => onChange({ ...state, text: event.target.value })}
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
      <button type="button" title={`Previous (${PREVIOUS_KEYS})`} aria-label="Previous" onClick={() => go("previous")}>
        ‹
      </button>
      <button type="button" title={`Next (${NEXT_KEYS})`} aria-label="Next" onClick={() => go("next")}>
        ›
      </button>
      <button type="button" title="Close (Esc)" aria-label="Close" onClick={close}>
        ×
      </button>
    </div>
  );
}
