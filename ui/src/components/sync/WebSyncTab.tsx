import { useState } from "react";
import { api } from "../../api";
import { pullMessage, pushMessage, type Report } from "../../state/webSyncReports";
import { WEB_SERVICE_URL } from "../../webService";
import { CloudAccountRows } from "./CloudAccountRows";
import { useSyncStatus } from "./cloudAccount";

interface Props {
  /** The root's Refresh, after a completed pull. */
  onPulled: () => void;
  onOpenSyncDialog: () => void;
}

type Running = "pull" | "push" | null;

/** The inspector's sync tab: pull and push the web vault, or open the sync dialog. */
export function WebSyncTab({ onPulled, onOpenSyncDialog }: Props) {
  const [running, setRunning] = useState<Running>(null);
  const [message, setMessage] = useState<Report | null>(null);
  // A pull or push asks for the account's status again at once.
  const [reloadKey, setReloadKey] = useState(0);
  const status = useSyncStatus(reloadKey);

  const run = async (which: "pull" | "push") => {
    setRunning(which);
    try {
      if (which === "pull") {
        setMessage(pullMessage(await api.webPullVault(WEB_SERVICE_URL)));
        onPulled();
      } else {
        setMessage(pushMessage(await api.webPushVault(WEB_SERVICE_URL)));
      }
    } catch (error) {
      setMessage({ text: String(error), error: true });
    }
    setRunning(null);
    setReloadKey((key) => key + 1);
  };

  return (
    <div className="sync-tab">
      <CloudAccountRows status={status} />
      <div className="sync-tab-buttons">
        <button type="button" disabled={running !== null} onClick={() => void run("pull")}>
          {running === "pull" ? "Pulling…" : "Pull"}
        </button>
        <button type="button" disabled={running !== null} onClick={() => void run("push")}>
          {running === "push" ? "Pushing…" : "Push"}
        </button>
        <button type="button" onClick={onOpenSyncDialog}>
          Full settings…
        </button>
      </div>
      {message && (
        <div className={`status ${message.error ? "err" : "ok"}`} role="status">
          {message.text}
        </div>
      )}
    </div>
  );
}
