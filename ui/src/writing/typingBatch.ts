// WebKit lays a text area's whole text out again for each key: about 50 ms a key at 2,000
// lines, so fast typing in a long note queued keys for seconds. In the middle of the text that
// happens inside the key's edit; at its end the edit returns at once and the layout comes with
// the next frame, so a key's cost is its edit and the frame drawn after it. The rich editor's
// edits cost as much within a long paragraph full of links and emphasis (about 10 ms a key at
// 3,500 characters). While keys come faster than an edit takes them in, the characters of the
// keys waiting are held and put in together as one edit, at most as often as that edit takes: a
// burst then spends at most half its time on layout, however many keys it holds. A short text, or
// keys at a human pace, never waits.
import { isPlainKey } from "./menus";

/** Keys are held only behind an edit slower than this, and only when they come within half its
    time after it ended: keys that waited behind it come that soon, keys at a human pace later. */
const SLOW_INSERT_MS = 8;
/** The longest that held keys wait for their edit. */
const LONGEST_HOLD_MS = 250;
/** Held keys go in at a frame, or this much later where frames are not drawn. */
const NO_FRAME_MS = 100;


export interface TypingBatch {
  /** Puts the held characters in now. */
  flush(): void;
  /** Puts the held characters in and stops listening. */
  dispose(): void;
  /** Characters are held. */
  holding(): boolean;
}

const active = new Set<TypingBatch>();
// What is made from the typed text (the rich editor's Markdown) waits for the held keys.
const followers = new Set<TypingBatch>();

/** A key that only puts a character in: held text may wait behind it. */
export function typesText(event: KeyboardEvent): boolean {
  return !event.isComposing && !event.ctrlKey && !event.metaKey && !event.altKey && isPlainKey(event.key);
}

/** Puts every text area's held characters in: before anything stores or leaves the text. */
export function flushTyping(): void {
  for (const batch of active) batch.flush();
  for (const follower of followers) follower.flush();
}

/** Typed text is held somewhere: what is drawn from the body waits for it. */
export function typingHeld(): boolean {
  return [...active, ...followers].some((holder) => holder.holding());
}

/** A holder of what is made from typed text, emptied by `flushTyping` after the held keys; returns its removal. */
export function flushWithTyping(flush: () => void, holding: () => boolean): () => void {
  const holder: TypingBatch = { flush, holding, dispose: () => followers.delete(holder) };
  followers.add(holder);
  return holder.dispose;
}

/**
 * Holds keys typed into `area` while it cannot keep up. `onText` hears a text put in without the
 * browser's editing (the text area had lost its focus), which raises no input event.
 */
export function batchTyping(area: HTMLTextAreaElement, onText: (text: string) => void): TypingBatch {
  return holdTyping(area, (text) => {
    // Through the browser's editing while focused, so that undo takes the text back.
    const typed = document.activeElement === area && document.execCommand("insertText", false, text);
    if (!typed) {
      const { selectionStart: from, selectionEnd: to } = area;
      area.setRangeText(text, from, to, "end");
      onText(area.value);
    }
  });
}

/**
 * Holds keys typed into the editable `element` while its edits cannot keep up, and hands the held
 * characters to `insert` together: at the next frame, or before anything else reads or edits.
 */
export function holdTyping(element: HTMLElement, insert: (text: string) => void): TypingBatch {
  let held = "";
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let flushing = false;
  let insertStart = -1;
  let lastCost = 0;
  let lastEnd = -Infinity;
  let lastWasBatch = false;
  let costFrame = 0;
  let costTimer: ReturnType<typeof setTimeout> | undefined;
  // The frame after the last edit has begun and its layout and paint are not counted yet.
  let frameStart = -1;
  let frameEditCost = 0;

  /** Counts the frame drawn after the last edit into its cost, once. */
  const frameDrawn = () => {
    if (frameStart < 0) return;
    lastEnd = performance.now();
    lastCost = frameEditCost + (lastEnd - frameStart);
    frameStart = -1;
  };

  /** Adds the layout and paint of the frame after an edit to its cost; a later edit measures its own. */
  const countFrame = () => {
    frameEditCost = lastCost;
    frameStart = -1;
    cancelAnimationFrame(costFrame);
    clearTimeout(costTimer);
    costFrame = requestAnimationFrame(() => {
      frameStart = performance.now();
      // A task queued from the frame runs once the frame is laid out and painted. So does an event
      // handled after the frame callbacks: keys that queued behind a slow frame can come before
      // that task, and each must still see the frame's cost, or every key pays a layout of its own.
      costTimer = setTimeout(frameDrawn, 0);
    });
  };

  const flush = () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    frame = 0;
    timer = undefined;
    if (held === "") return;
    const text = held;
    held = "";
    const start = performance.now();
    flushing = true;
    try {
      insert(text);
    } finally {
      flushing = false;
    }
    lastEnd = performance.now();
    lastCost = lastEnd - start;
    lastWasBatch = text.length > 1;
    countFrame();
  };

  // Only plain keys are held: none of the writing aids acts on them.
  const onBeforeInput = (event: InputEvent) => {
    if (flushing) return;
    frameDrawn();
    const now = performance.now();
    const behind = held !== "" || (lastCost > SLOW_INSERT_MS && now - lastEnd < lastCost / 2);
    if (event.inputType !== "insertText" || event.isComposing || event.data === null || !isPlainKey(event.data) || !behind) {
      flush();
      insertStart = performance.now();
      return;
    }
    event.preventDefault();
    if (held === "") {
      // A key alone goes in at the next frame; in a burst, edits leave as long between them as they take.
      const wait = lastWasBatch ? Math.max(0, Math.min(lastEnd + lastCost, now + LONGEST_HOLD_MS) - now) : 0;
      timer = setTimeout(() => {
        frame = requestAnimationFrame(flush);
        timer = setTimeout(flush, NO_FRAME_MS);
      }, wait);
    }
    held += event.data;
  };

  const onInput = () => {
    if (flushing || insertStart < 0) return;
    lastEnd = performance.now();
    lastCost = lastEnd - insertStart;
    lastWasBatch = false;
    insertStart = -1;
    countFrame();
  };

  // Any other key, click, paste, drop or composition reads or edits the text as it stands: the
  // held characters go in before it.
  const onKeyDown = (event: KeyboardEvent) => {
    frameDrawn();
    if (!typesText(event)) flush();
  };

  const listeners: [EventTarget, string, EventListener][] = [
    [element, "beforeinput", onBeforeInput as EventListener],
    [element, "input", onInput],
    [element, "keydown", onKeyDown as EventListener],
    [element, "blur", flush],
    [element, "compositionstart", flush],
    [window, "pointerdown", flush],
    [window, "dragenter", flush],
  ];
  for (const [target, type, listener] of listeners) target.addEventListener(type, listener, true);

  const batch: TypingBatch = {
    flush,
    holding: () => held !== "",
    dispose: () => {
      flush();
      cancelAnimationFrame(costFrame);
      clearTimeout(costTimer);
      for (const [target, type, listener] of listeners) target.removeEventListener(type, listener, true);
      active.delete(batch);
    },
  };
  active.add(batch);
  return batch;
}
