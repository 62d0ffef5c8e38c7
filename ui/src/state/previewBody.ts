import { useDeferredValue, useEffect, useState } from "react";

/** Bodies from this length on take longer to preview than a keystroke takes to type. */
export const LONG_BODY = 20_000;
export const LONG_BODY_PAUSE_MS = 200;

/**
 * The preview's copy of a body: a short body follows every change (rendered
 * after the keystroke has painted); a long one follows once typing pauses, so
 * its rendering never sits between two keystrokes. Another note is shown at once.
 */
export function usePreviewBody(body: string, noteKey: string): string {
  const deferred = useDeferredValue(body);
  const [settled, setSettled] = useState({ noteKey, body });
  if (settled.noteKey !== noteKey) setSettled({ noteKey, body });
  const long = body.length >= LONG_BODY;
  useEffect(() => {
    if (!long) return;
    const timer = setTimeout(() => setSettled({ noteKey, body }), LONG_BODY_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [body, long, noteKey]);
  if (!long) return deferred;
  return settled.noteKey === noteKey ? settled.body : body;
}
