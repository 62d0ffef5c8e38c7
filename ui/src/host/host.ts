// The page's one door to the application: commands, host calls and events.
// Two transports stand behind it: the application's own command channel inside
// the window, and the loopback test bridge that end-to-end tests drive.
import { createAppTransport } from "./appTransport";
import { createBridgeTransport } from "./bridgeTransport";
import type { Host } from "./contract";

export type { ConfirmAnswers, EventHandler, FolderDialogOptions, Host, SaveDialogOptions } from "./contract";

let current: Host | undefined;

export function host(): Host {
  if (!current) current = createHost(window.location);
  return current;
}

/** Lets tests put a recording host in place of the real one. */
export function setHostForTesting(replacement: Host | undefined): void {
  current = replacement;
}

function createHost(location: Location): Host {
  if (location.protocol === "quorvel-app:") return createAppTransport();
  if (location.protocol === "http:") {
    const token = new URLSearchParams(location.search).get("token") ?? "";
    return createBridgeTransport(location.origin, token);
  }
  throw new Error(`no host transport for ${location.protocol}`);
}
