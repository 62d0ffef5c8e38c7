import { createEventHub } from "./events";
import type { Host } from "./contract";
import { postForStream, postJson } from "./request";

/** The loopback test bridge: the same commands over HTTP, events as Server-Sent Events. */
export function createBridgeTransport(origin: string, token: string): Host {
  const hub = createEventHub();
  const headers = { "X-Quorvel-Token": token };
  const source = new EventSource(`${origin}/events?token=${encodeURIComponent(token)}`);
  source.onmessage = (message: MessageEvent<string>) => {
    try {
      const event = JSON.parse(message.data) as { name?: unknown; payload?: unknown };
      if (typeof event.name === "string") hub.emit(event.name, event.payload ?? null);
    } catch {
      // a malformed frame carries nothing the page could act on
    }
  };

  const hostCall = (name: string, args?: Record<string, unknown>) =>
    postJson(`${origin}/ipc/host/${name}`, args, headers);
  return {
    invoke: (command, args, firstElements) => postJson(`${origin}/ipc/${command}`, args, headers, firstElements),
    invokeStream: (command, args) => postForStream(`${origin}/ipc/${command}`, args, headers),
    listen: hub.listen,
    startDrag: async () => void (await hostCall("start_drag")),
    toggleMaximize: async () => void (await hostCall("toggle_maximize")),
    openFolderDialog: (options) => hostCall("open_folder_dialog", { ...options }),
    saveFileDialog: (options) => hostCall("save_file_dialog", { ...options }),
    confirm: async (message, answers) => (await hostCall("message_dialog", { kind: "confirm", message, ...answers })) === true,
    alert: async (message) => void (await hostCall("message_dialog", { kind: "alert", message })),
  };
}
