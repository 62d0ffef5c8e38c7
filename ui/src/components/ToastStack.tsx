import { useEffect, useRef, useState } from "react";
import { subscribeToasts, type Toast } from "../state/toasts";

const GLYPHS = { info: "i", success: "✓", error: "!" } as const;

export function ToastStack() {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<number, number>());

  useEffect(() => {
    const pending = timers.current;
    const unsubscribe = subscribeToasts((toast) => {
      setToasts((list) => [...list, toast]);
      pending.set(toast.id, window.setTimeout(() => remove(toast.id), toast.ttlMs));
    });
    return () => {
      unsubscribe();
      for (const timer of pending.values()) window.clearTimeout(timer);
      pending.clear();
    };
  }, []);

  function remove(id: number) {
    const timer = timers.current.get(id);
    if (timer !== undefined) window.clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }

  function runAction(toast: Toast) {
    // Remove first so that a second click cannot run the action again.
    remove(toast.id);
    try {
      void Promise.resolve(toast.action?.onClick()).catch(() => undefined);
    } catch {
      // the action's failure is the sender's business
    }
  }

  if (toasts.length === 0) return null;
  return (
    <div className="toasts">
      {toasts.map((toast) => (
        <div key={toast.id} className={`toast toast-${toast.kind}`} role="status" aria-live="polite">
          <span className="toast-glyph" aria-hidden="true">
            {GLYPHS[toast.kind]}
          </span>
          <span className="toast-msg">{toast.message}</span>
          {toast.action && (
            <button type="button" className="toast-action" onClick={() => runAction(toast)}>
              {toast.action.label}
            </button>
          )}
          <button type="button" className="toast-x" aria-label="Dismiss" onClick={() => remove(toast.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
