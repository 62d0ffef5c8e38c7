// Background sync runs report their failures as toasts, whatever is on screen: a failed run must
// not pass unseen because the sync dialog was closed.
import { host } from "../host/host";
import { toast } from "./toasts";
import { backgroundRunFailures } from "./webSyncReports";

/** Listens to the timer's runs until the returned function is called. */
export function reportBackgroundSyncFailures(): () => void {
  return host().listen("auto-sync:cloud", (payload) => {
    for (const text of backgroundRunFailures(payload)) toast.error(text);
  });
}
