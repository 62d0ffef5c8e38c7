// Turning the edited block into Markdown takes WebKit longer than the key's own edit, so a burst
// of keys in the rich editor queued up behind it. While keys come, the body follows once they
// pause; any other key, a click, a drop, leaving the editor or anything that stores or leaves the
// note takes the newest text first.
import { flushWithTyping, typesText } from "./typingBatch";

/** Keys closer together than this are one burst. */
const BURST_GAP_MS = 60;

export interface HeldMarkdown {
  /** `convert` hands the newest text on: once keys pause, or at the next flush. */
  hold(convert: () => void): void;
  flush(): void;
  /** Flushes and stops listening. */
  dispose(): void;
}

export function holdMarkdown(): HeldMarkdown {
  let waiting: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flush = () => {
    clearTimeout(timer);
    const convert = waiting;
    waiting = null;
    convert?.();
  };
  const onKey = (event: KeyboardEvent) => {
    if (!typesText(event)) flush();
  };
  const listeners: [string, (event: never) => void][] = [
    ["keydown", onKey],
    ["pointerdown", flush],
    ["dragenter", flush],
    ["focusout", flush],
    ["compositionstart", flush],
  ];
  for (const [type, listener] of listeners) window.addEventListener(type, listener as EventListener, true);
  const unregister = flushWithTyping(flush, () => waiting !== null);
  return {
    hold(convert) {
      waiting = convert;
      clearTimeout(timer);
      timer = setTimeout(flush, BURST_GAP_MS);
    },
    flush,
    dispose() {
      flush();
      for (const [type, listener] of listeners) window.removeEventListener(type, listener as EventListener, true);
      unregister();
    },
  };
}
