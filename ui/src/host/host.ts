// The page's one door to the application: commands, host calls and events.
// Two transports stand behind it: the application's own command channel inside
// the window, and the loopback test bridge that end-to-end tests drive.
import { createAppTransport } from "./appTransport";
import { createBridgeTransport } from "./bridgeTransport";

export type EventHandler = (payload: unknown) => void;

export interface FolderDialogOptions {
  title?: string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultName?: string;
  /** One file type the dialog offers, such as "Markdown" with "md". */
  filterName?: string;
  filterExtension?: string;
}

export interface Host {
  /** Runs a registry command; rejects with the core's error text as a plain string. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): () => void;
  startDrag(): Promise<void>;
  toggleMaximize(): Promise<void>;
  openFolderDialog(options: FolderDialogOptions): Promise<unknown>;
  saveFileDialog(options: SaveDialogOptions): Promise<unknown>;
  /** The system's own question box; true when the user accepted. */
  confirm(message: string): Promise<boolean>;
  /** The system's own message box; resolves once it is dismissed. */
  alert(message: string): Promise<void>;
}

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
