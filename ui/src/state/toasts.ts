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

export function showToast(
  message: string,
  kind: ToastKind = "info",
  ttlMs: number = TOAST_TTL.info,
  action?: ToastAction,
): Toast {
  const toast: Toast = { id: nextId++, kind, message, ttlMs, action };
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
  return () => window.removeEventListener(TOAST_EVENT, listener);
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
