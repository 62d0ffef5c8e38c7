// Background sync runs report their failures as toasts, whatever is on screen: a failed run must
// not pass unseen because the sync dialog was closed.
import { host } from "../host/host";
import { toast } from "./toasts";
import { backgroundRunFailures } from "./webSyncReports";

/**
 * Listens to the timer's runs until the returned function is called. A failure that repeats run
 * after run (the machine is offline) is told once, and again after a run that went through.
 */
export function reportBackgroundSyncFailures(): () => void {
  let told: string[] = [];
  return host().listen("auto-sync:cloud", (payload) => {
    const failures = backgroundRunFailures(payload);
    for (const text of failures) if (!told.includes(text)) toast.error(text);
    told = failures;
  });
}
