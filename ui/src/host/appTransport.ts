import { createEventHub } from "./events";
import type { Host } from "./host";
import { postJson } from "./request";

const IPC = "ipc://localhost/";

type QueuedEvent = [string, unknown] | { name: string; payload: unknown };

interface EventQueue {
  queue?: QueuedEvent[];
  dispatch?: (name: string, payload: unknown) => void;
}

declare global {
  interface Window {
    __quorvelEvents?: EventQueue;
  }
}

/**
 * Inside the application window. The shell's document-start script keeps events
 * that arrive before the bundle runs in `__quorvelEvents.queue`; from here on the
 * hub receives them directly, after the queued ones.
 */
export function createAppTransport(): Host {
  const hub = createEventHub();
  const target: EventQueue = window.__quorvelEvents ?? {};
  window.__quorvelEvents = target;
  const queued = Array.isArray(target.queue) ? target.queue.splice(0) : [];
  target.dispatch = (name, payload) => hub.emit(name, payload);
  // Let the queue drain after the page's listeners have subscribed.
  setTimeout(() => {
    for (const item of queued) {
      if (Array.isArray(item)) hub.emit(item[0], item[1]);
      else if (item && typeof item.name === "string") hub.emit(item.name, item.payload);
    }
  }, 0);

  const hostCall = (name: string, args?: Record<string, unknown>) => postJson(`${IPC}host/${name}`, args);
  return {
    invoke: (command, args) => postJson(IPC + command, args),
    listen: hub.listen,
    startDrag: async () => void (await hostCall("start_drag")),
    toggleMaximize: async () => void (await hostCall("toggle_maximize")),
    openFolderDialog: (options) => hostCall("open_folder_dialog", { ...options }),
    saveFileDialog: (options) => hostCall("save_file_dialog", { ...options }),
  };
}
