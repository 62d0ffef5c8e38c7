import { useEffect, useRef } from "react";

// Dialogs and menus that Escape closes, the latest opened last: one press closes
// only the one on top, wherever the focus is.
const open: { current: () => void }[] = [];

function onKeyDown(event: KeyboardEvent) {
  // A field inside that used the key itself (a completion list, an IME) keeps it.
  if (event.key !== "Escape" || event.defaultPrevented || event.isComposing) return;
  const top = open[open.length - 1];
  if (!top) return;
  event.preventDefault();
  top.current();
}

/** While `shown`, Escape runs `close`, unless a dialog or menu opened later is still open. */
export function useEscapeCloses(close: () => void, shown = true) {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!shown) return;
    const entry = { current: () => latest.current() };
    if (open.length === 0) window.addEventListener("keydown", onKeyDown);
    open.push(entry);
    return () => {
      open.splice(open.indexOf(entry), 1);
      if (open.length === 0) window.removeEventListener("keydown", onKeyDown);
    };
  }, [shown]);
}
