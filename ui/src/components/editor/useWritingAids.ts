import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import type { NoteSummary } from "../../records";
import { tagsHint } from "../../writing/completion";
import { applyEdit, caretAt, type Caret, type TextEdit } from "../../writing/edit";
import { CLOSED, isPlainKey, keyOutcome, menuRows, menusAt, pickEdit, type Menus } from "../../writing/menus";
import { lineHeightOf, typewriterScrollTop } from "../../writing/typewriter";
import { TYPING_PAUSE_MS } from "../../state/typingPause";
import type { PopupView } from "./MarkdownPopup";

const CLOSE_ON_BLUR_MS = 120;

interface Options {
  textarea: RefObject<HTMLTextAreaElement | null>;
  body: string;
  notes: readonly NoteSummary[];
  /** Typewriter mode, in Markdown mode with the text area shown. */
  typewriter: boolean;
  /** An aid's edit: the new text becomes the body. */
  onText: (text: string) => void;
}

const sameCaret = (a: Caret, b: Caret) => a.line === b.line && a.col === b.col;
const sameMenus = (a: Menus, b: Menus) => JSON.stringify(a) === JSON.stringify(b);

/** Scrolls the text area so that the caret's line stands at its middle. */
export function centreCaretLine(area: HTMLTextAreaElement) {
  const style = getComputedStyle(area);
  area.scrollTop = typewriterScrollTop({
    lineIndex: caretAt(area.value, area.selectionStart).line - 1,
    lineHeight: lineHeightOf(style),
    spaceAbove: parseFloat(style.paddingTop) || 0,
    visibleHeight: area.clientHeight,
  });
}

/**
 * The writing aids of the Markdown text area: the caret for the status bar, the
 * "/" and wikilink menus, pairs, list continuation and typewriter scrolling.
 */
export function useWritingAids({ textarea, body, notes, typewriter, onText }: Options) {
  const [caret, setCaret] = useState<Caret>({ line: 1, col: 1 });
  const [menus, setMenus] = useState<Menus>(CLOSED);
  const menusRef = useRef(menus);
  menusRef.current = menus;
  const notesRef = useRef(notes);
  notesRef.current = notes;
  const onTextRef = useRef(onText);
  onTextRef.current = onText;
  const typewriterRef = useRef(typewriter);
  typewriterRef.current = typewriter;
  const blurTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const showMenus = useCallback((next: Menus) => {
    if (!sameMenus(menusRef.current, next)) {
      menusRef.current = next;
      setMenus(next);
    }
  }, []);

  // The caret is for the status bar: it is read once the keys pause, as counting the lines up
  // to it and redrawing its chip after every key would hold the next key up.
  const caretTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const trackCaret = useCallback(() => {
    clearTimeout(caretTimer.current);
    caretTimer.current = setTimeout(() => {
      const area = textarea.current;
      if (!area) return;
      const next = caretAt(area.value, area.selectionStart);
      setCaret((old) => (sameCaret(old, next) ? old : next));
    }, TYPING_PAUSE_MS);
  }, [textarea]);
  useEffect(() => () => clearTimeout(caretTimer.current), []);

  // A selection set while the text area has no focus (the find bar's match) moves the caret too;
  // the select handler of the text area's props hears only a focused one.
  const listened = useRef<HTMLTextAreaElement | null>(null);
  useEffect(() => {
    const area = textarea.current;
    if (area === listened.current) return;
    listened.current?.removeEventListener("select", trackCaret);
    area?.addEventListener("select", trackCaret);
    listened.current = area;
  });
  useEffect(() => () => listened.current?.removeEventListener("select", trackCaret), [trackCaret]);

  // Input, key release and the text's change each ask for it: the text area is measured once a frame.
  const centreFrame = useRef(0);
  const centre = useCallback(() => {
    if (!typewriterRef.current || centreFrame.current !== 0) return;
    centreFrame.current = requestAnimationFrame(() => {
      centreFrame.current = 0;
      const area = textarea.current;
      if (area && typewriterRef.current) centreCaretLine(area);
    });
  }, [textarea]);
  useEffect(() => () => cancelAnimationFrame(centreFrame.current), []);

  // After every change of the text, typed or from outside (another note shown): the caret,
  // and each menu opened, renewed or closed. A text area without focus keeps none open.
  const followText = useCallback(() => {
    const area = textarea.current;
    if (!area) return;
    trackCaret();
    showMenus(document.activeElement === area ? menusAt(area.value, area.selectionStart) : CLOSED);
  }, [textarea, trackCaret, showMenus]);
  useLayoutEffect(followText, [body, followText]);

  const apply = useCallback(
    (edit: TextEdit) => {
      const area = textarea.current;
      if (!area) return;
      const expected = applyEdit(area.value, edit);
      area.focus();
      if (expected !== area.value) {
        area.setSelectionRange(edit.from, edit.to);
        // Typed through the browser's own editing, so that undo takes the aid's edit back.
        const typed = edit.insert === "" ? document.execCommand("delete") : document.execCommand("insertText", false, edit.insert);
        if (!typed || area.value !== expected) {
          area.value = expected;
          onTextRef.current(expected);
        }
      }
      area.setSelectionRange(edit.selectionStart, edit.selectionEnd);
      trackCaret();
      showMenus(menusAt(area.value, area.selectionStart));
      centre();
    },
    [textarea, trackCaret, showMenus, centre],
  );

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLTextAreaElement>) => {
      // A plain key is never an aid's: the text and the caret (each read costs a walk through a
      // long text) are left unread.
      if (event.nativeEvent.isComposing || event.ctrlKey || event.metaKey || event.altKey || isPlainKey(event.key)) return;
      const area = event.currentTarget;
      const outcome = keyOutcome(
        { text: area.value, selectionStart: area.selectionStart, selectionEnd: area.selectionEnd },
        { key: event.key, shiftKey: event.shiftKey },
        menusRef.current,
        notesRef.current,
      );
      if (!outcome.handled) return;
      event.preventDefault();
      if (outcome.menus) showMenus(outcome.menus);
      if (outcome.edit) apply(outcome.edit);
    },
    [apply, showMenus],
  );

  // A row clicked: picked as Enter picks the selected one.
  const pickRow = useCallback(
    (index: number) => {
      const area = textarea.current;
      const shown = menuRows(menusRef.current, notesRef.current);
      if (!area || !shown || shown.rows.length === 0) return;
      const state = { text: area.value, selectionStart: area.selectionStart, selectionEnd: area.selectionEnd };
      const edit = pickEdit(state, menusRef.current, shown, index);
      showMenus(CLOSED);
      apply(edit);
    },
    [textarea, apply, showMenus],
  );

  const onBlur = useCallback(() => {
    clearTimeout(blurTimer.current);
    blurTimer.current = setTimeout(() => showMenus(CLOSED), CLOSE_ON_BLUR_MS);
  }, [showMenus]);
  useEffect(() => () => clearTimeout(blurTimer.current), []);

  // Once after each change of the text, the caret's line goes back to the middle.
  useLayoutEffect(() => {
    centre();
  }, [body, typewriter, centre]);

  const popup = useMemo((): PopupView | null => {
    const shown = menuRows(menus, notes);
    if (!shown) return null;
    if (shown.kind === "slash") {
      return {
        title: "Insert…",
        rows: shown.rows.map((command) => ({ key: command.id, label: command.label, hint: command.hint })),
        selected: menus.slash!.selected,
        empty: "No commands match",
        start: menus.slash!.start,
      };
    }
    const query = menus.wikilink!.query;
    return {
      title: `Wikilink: ${query === "" ? "(type to search)" : query}`,
      rows: shown.rows.map((note) => ({ key: note.id, label: note.title || "(untitled)", hint: tagsHint(note) })),
      selected: menus.wikilink!.selected,
      empty: "No matching notes",
      start: menus.wikilink!.start,
    };
  }, [menus, notes]);

  return {
    caret,
    popup,
    pickRow,
    textareaProps: {
      onKeyDown,
      onSelect: trackCaret,
      onBlur,
      // Typed text reaches the body after the key has painted; the menus follow each key at once,
      // so that the next key finds them open.
      onInput: () => {
        followText();
        centre();
      },
      onKeyUp: centre,
      onClick: centre,
      onFocus: centre,
    },
  };
}
