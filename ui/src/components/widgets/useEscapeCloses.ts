import { useEffect, useRef } from "react";

// Dialogs and menus that Escape closes, the latest opened last: one press closes
// only the one on top, wherever the focus is. The key is taken before anything
// inside sees it: an editor inside a dialog may keep it to itself otherwise.
const open: { current: () => void }[] = [];

function onKeyDown(event: KeyboardEvent) {
  // An input method composing text uses the key to cancel the composition.
  if (event.key !== "Escape" || event.isComposing) return;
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
    if (open.length === 0) window.addEventListener("keydown", onKeyDown, true);
    open.push(entry);
    return () => {
      open.splice(open.indexOf(entry), 1);
      if (open.length === 0) window.removeEventListener("keydown", onKeyDown, true);
    };
  }, [shown]);
}
