import { createEventHub, type EventHub } from "./events";
import type { Host } from "./contract";
import { postForStream, postJson } from "./request";

const IPC = "ipc://localhost/";

type QueuedEvent = [string, unknown] | { name: string; payload: unknown };

/** What the shell's document-start script leaves on the window. */
export interface EventQueue {
  queue?: QueuedEvent[];
  dispatch?: (name: string, payload: unknown) => void;
}

declare global {
  interface Window {
    __quorvelEvents?: EventQueue;
  }
}

/**
 * Events that arrive before the bundle runs wait in the queue; from here on the
 * hub receives them. The queued ones go out on the next task, once the page's
 * listeners have subscribed; anything dispatched meanwhile waits behind them.
 */
export function adoptEventQueue(target: EventQueue, hub: EventHub, later: (run: () => void) => void): void {
  let waiting: QueuedEvent[] | null = Array.isArray(target.queue) ? target.queue.splice(0) : [];
  target.dispatch = (name, payload) => {
    if (waiting) waiting.push([name, payload]);
    else hub.emit(name, payload);
  };
  later(() => {
    const queued = waiting ?? [];
    waiting = null;
    for (const item of queued) {
      if (Array.isArray(item)) hub.emit(item[0], item[1]);
      else if (item && typeof item.name === "string") hub.emit(item.name, item.payload);
    }
  });
}

/** Inside the application window: commands and host calls on the ipc scheme. */
export function createAppTransport(): Host {
  const hub = createEventHub();
  const target: EventQueue = window.__quorvelEvents ?? {};
  window.__quorvelEvents = target;
  adoptEventQueue(target, hub, (run) => setTimeout(run, 0));

  const hostCall = (name: string, args?: Record<string, unknown>) => postJson(`${IPC}host/${name}`, args);
  return {
    invoke: (command, args, firstElements) => postJson(IPC + command, args, {}, firstElements),
    invokeStream: (command, args) => postForStream(IPC + command, args),
    listen: hub.listen,
    startDrag: async () => void (await hostCall("start_drag")),
    toggleMaximize: async () => void (await hostCall("toggle_maximize")),
    openFolderDialog: (options) => hostCall("open_folder_dialog", { ...options }),
    saveFileDialog: (options) => hostCall("save_file_dialog", { ...options }),
    confirm: async (message, answers) => (await hostCall("message_dialog", { kind: "confirm", message, ...answers })) === true,
    alert: async (message) => void (await hostCall("message_dialog", { kind: "alert", message })),
    readDroppedFiles: () => hostCall("read_dropped_files"),
    readClipboardImage: () => hostCall("read_clipboard_image"),
  };
}
