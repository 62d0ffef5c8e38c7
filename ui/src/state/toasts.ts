// The page-wide toast channel: senders and the view know only the event name.

export type ToastKind = "info" | "success" | "error";

export interface ToastAction {
  label: string;
  onClick: () => unknown;
}

export interface Toast {
  id: number;
  kind: ToastKind;
  message: string;
  ttlMs: number;
  action?: ToastAction;
}

export const TOAST_EVENT = "quorvel:toast";
export const TOAST_TTL = { info: 3200, success: 3200, error: 5000, undo: 6000 } as const;

let nextId = 1;

// A toast sent while no stack shows toasts (the gate is shown until the vault has opened) waits
// for the next stack, unless it has outlived its time by then.
let stacks = 0;
const waiting: { toast: Toast; sentAt: number }[] = [];

export function showToast(
  message: string,
  kind: ToastKind = "info",
  ttlMs: number = TOAST_TTL.info,
  action?: ToastAction,
): Toast {
  const toast: Toast = { id: nextId++, kind, message, ttlMs, action };
  if (stacks === 0) waiting.push({ toast, sentAt: Date.now() });
  window.dispatchEvent(new CustomEvent<Toast>(TOAST_EVENT, { detail: toast }));
  return toast;
}

export const toast = {
  show: showToast,
  success: (message: string) => showToast(message, "success", TOAST_TTL.success),
  error: (message: string) => showToast(message, "error", TOAST_TTL.error),
  successWithUndo: (message: string, undo: () => unknown) =>
    showToast(message, "success", TOAST_TTL.undo, { label: "Undo", onClick: undo }),
};

export function subscribeToasts(handler: (toast: Toast) => void): () => void {
  const listener = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (isToast(detail)) handler(detail);
  };
  window.addEventListener(TOAST_EVENT, listener);
  stacks++;
  const now = Date.now();
  for (const { toast, sentAt } of waiting.splice(0)) if (now - sentAt < toast.ttlMs) handler(toast);
  return () => {
    stacks--;
    window.removeEventListener(TOAST_EVENT, listener);
  };
}

function isToast(value: unknown): value is Toast {
  if (typeof value !== "object" || value === null) return false;
  const t = value as Partial<Toast>;
  return (
    typeof t.id === "number" &&
    (t.kind === "info" || t.kind === "success" || t.kind === "error") &&
    typeof t.message === "string" &&
    typeof t.ttlMs === "number"
  );
}
