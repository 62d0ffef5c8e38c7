import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../api";
import type { ProofOut } from "../../records";
import { WEB_SERVICE_URL } from "../../webService";
import type { StatusLine } from "./useAutosave";

export const PROOF_POLL_MS = 6000;
export const PROOF_LIMIT_MS = 300_000;

export interface ProofFlow {
  proof: ProofOut | null;
  pending: boolean;
  prove: () => Promise<void>;
}

/**
 * The shown note's proof and the flow that publishes it: sign, push, open the proof page, then
 * pull and look for the transaction every 6 s (and on window focus) for up to 5 minutes.
 */
export function useProofFlow(noteId: string, storedTitle: string, setStatusLine: (line: StatusLine) => void): ProofFlow {
  const [proof, setProof] = useState<ProofOut | null>(null);
  const [pending, setPending] = useState(false);
  const shownId = useRef(noteId);
  const poll = useRef<ReturnType<typeof setInterval> | null>(null);
  const limit = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pollingId = useRef<string | null>(null);

  const stopFlow = useCallback(() => {
    if (poll.current) clearInterval(poll.current);
    if (limit.current) clearTimeout(limit.current);
    poll.current = null;
    limit.current = null;
    pollingId.current = null;
    setPending(false);
  }, []);

  useEffect(() => {
    shownId.current = noteId;
    stopFlow();
    setProof(null);
    if (!noteId) return;
    let live = true;
    api.loadProof(noteId).then(
      (loaded) => {
        if (live) setProof(loaded);
      },
      () => undefined,
    );
    return () => {
      live = false;
      stopFlow();
    };
  }, [noteId, stopFlow]);

  const check = useCallback(
    async (id: string) => {
      await api.webPullVault(WEB_SERVICE_URL).catch(() => undefined);
      try {
        const loaded = await api.loadProof(id);
        if (pollingId.current !== id || shownId.current !== id) return;
        if (loaded?.onchain_tx) {
          setProof(loaded);
          stopFlow();
        }
      } catch {
        // A failed check waits for the next one.
      }
    },
    [stopFlow],
  );

  useEffect(() => {
    if (!pending) return;
    const onFocus = () => {
      if (pollingId.current) void check(pollingId.current);
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [pending, check]);

  const prove = useCallback(async () => {
    const id = noteId;
    try {
      const made = await api.proveNote(id);
      if (shownId.current === id) setProof(made);
      setStatusLine({ text: `Proved by ${made.pubkey_b58.slice(0, 8)}…`, tone: "ok" });
    } catch (error) {
      setStatusLine({ text: `Prove failed: ${String(error)}`, tone: "err" });
    }
    await api.webPushVault(WEB_SERVICE_URL).catch(() => undefined);
    try {
      await api.openProveOnWeb(storedTitle || "");
    } catch {
      return;
    }
    if (shownId.current !== id) return;
    stopFlow();
    pollingId.current = id;
    setPending(true);
    poll.current = setInterval(() => void check(id), PROOF_POLL_MS);
    limit.current = setTimeout(stopFlow, PROOF_LIMIT_MS);
  }, [noteId, storedTitle, setStatusLine, check, stopFlow]);

  return { proof, pending, prove };
}
