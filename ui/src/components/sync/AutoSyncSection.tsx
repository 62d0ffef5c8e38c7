import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../api";
import { host } from "../../host/host";
import type { AutoSyncStatus } from "../../records";
import { AUTO_SYNC_INTERVAL, intervalFromField, readSettings } from "../../state/storage";
import { backgroundRunFailures } from "../../state/webSyncReports";

interface Props {
  /** Start is offered only with an identity. */
  hasIdentity: boolean;
  /** The root's Refresh, after every background run. */
  onBackgroundRun: () => void;
}

/** The time of day of a moment given in milliseconds since the epoch, in local time. */
export function timeOfDay(ms: number): string {
  return new Date(ms).toLocaleTimeString();
}

/** The web sync dialog's switches and status of the background timer and the folder watch. */
export function AutoSyncSection({ hasIdentity, onBackgroundRun }: Props) {
  const [status, setStatus] = useState<AutoSyncStatus | null>(null);
  // The failures of the last background run seen while the dialog is open; none once one goes through.
  const [failures, setFailures] = useState<string[]>([]);
  const [interval, setIntervalSec] = useState(() => readSettings().auto_sync_interval);
  const live = useRef(true);
  const onRun = useRef(onBackgroundRun);
  onRun.current = onBackgroundRun;

  // A failed status keeps the last one shown.
  const reload = useCallback(async () => {
    try {
      const next = await api.autoSyncStatus();
      if (live.current) setStatus(next);
    } catch {
      /* the last status stays */
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void reload();
    const onEvent = () => {
      void reload();
      onRun.current();
    };
    const onCloudRun = (payload: unknown) => {
      if (live.current) setFailures(backgroundRunFailures(payload));
      onEvent();
    };
    const unlisten = [host().listen("auto-sync:cloud", onCloudRun), host().listen("auto-sync:watch", onEvent)];
    return () => {
      live.current = false;
      for (const stop of unlisten) stop();
    };
  }, [reload]);

  // Failures of the switches show nothing; the status shown is the last one loaded.
  const then = (work: Promise<unknown>) => {
    void work.then(reload, () => undefined);
  };

  return (
    <>
      <h3 className="auto-sync-heading">Auto sync</h3>
      <div className="auto-sync-box">
        <div className="auto-sync-line">
          <span>
            ☁ Cloud poll:{" "}
            {status?.cloud_running ? (
              <span className="auto-sync-on">every {status.cloud_interval_sec}s</span>
            ) : (
              <span className="auto-sync-off">off</span>
            )}
          </span>
          {status?.last_cloud_sync_at != null && (
            <span className="auto-sync-last">last: {timeOfDay(status.last_cloud_sync_at)}</span>
          )}
        </div>
        {failures.length > 0 && (
          <div className="auto-sync-failed" role="alert">
            {failures.join("\n")}
          </div>
        )}
        <div className="auto-sync-controls">
          <input
            type="number"
            className="auto-sync-interval"
            aria-label="Auto sync interval (seconds)"
            min={AUTO_SYNC_INTERVAL.min}
            value={interval}
            onChange={(event) => setIntervalSec(intervalFromField(event.target.value))}
          />
          <button type="button" disabled={!hasIdentity} onClick={() => then(api.autoSyncStart(interval))}>
            Start
          </button>
          <button type="button" onClick={() => then(api.autoSyncStop())}>
            Stop
          </button>
        </div>
        <div className="auto-sync-line">
          <span>
            📁 Watch folder:{" "}
            {status?.watch_running ? (
              <span className="auto-sync-on auto-sync-path">{status.watch_path}</span>
            ) : (
              <span className="auto-sync-off">off</span>
            )}
          </span>
        </div>
        <div className="auto-sync-controls">
          <button
            type="button"
            onClick={() =>
              void api.watchFolderStart().then(
                (path) => {
                  if (path !== null) void reload();
                },
                () => undefined,
              )
            }
          >
            Pick folder
          </button>
          <button type="button" onClick={() => then(api.watchFolderStop())}>
            Stop
          </button>
        </div>
        <div className="auto-sync-note">
          Watcher imports .md changes from the picked folder into the vault automatically. Pair with Export → tell Claude
          to edit files there → changes flow live.
        </div>
      </div>
    </>
  );
}
