// What the sync tab shows of the account sync, from the last "sync_status" reply.
import { useEffect, useRef, useState } from "react";
import { api } from "../../api";
import type { SyncStatus } from "../../records";

export type Tone = "success" | "warning" | "muted";

export interface CloudAccountView {
  account: { text: string; tone: Tone; chip: boolean };
  lastPush: string;
  pending: string;
}

/** `status` is null before the first reply. */
export function cloudAccountView(status: SyncStatus | null, formatTime = localDateTime): CloudAccountView {
  if (!status) return { account: { text: "—", tone: "muted", chip: false }, lastPush: "—", pending: "—" };
  let account: CloudAccountView["account"];
  if (status.signed_in) account = { text: status.email ?? "signed in", tone: "success", chip: true };
  else if (status.configured) account = { text: "signed out", tone: "warning", chip: true };
  else account = { text: "not configured", tone: "muted", chip: true };
  return {
    account,
    lastPush: status.last_push_at == null ? "—" : formatTime(status.last_push_at * 1000),
    pending: `${status.pending_outbox} item(s)`,
  };
}

function localDateTime(ms: number): string {
  return new Date(ms).toLocaleString();
}

export const SYNC_STATUS_POLL_MS = 30_000;

/**
 * "sync_status" now and every 30 s while the caller is shown; a failed poll keeps the last
 * status. `reloadKey` asks for a fresh status at once (after a pull or push).
 */
export function useSyncStatus(reloadKey = 0, intervalMs = SYNC_STATUS_POLL_MS): SyncStatus | null {
  const [status, setStatus] = useState<SyncStatus | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    const load = () => {
      api.syncStatus().then(
        (next) => alive.current && setStatus(next),
        () => undefined,
      );
    };
    load();
    const timer = window.setInterval(load, intervalMs);
    return () => {
      alive.current = false;
      window.clearInterval(timer);
    };
  }, [reloadKey, intervalMs]);
  return status;
}
