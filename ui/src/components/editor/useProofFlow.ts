import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../api";
import type { ProofOut } from "../../records";
import { pageProofPoll, type ProofPollHandle } from "../../state/proofPoll";
import { WEB_SERVICE_URL } from "../../webService";
import type { StatusLine } from "./useAutosave";

export interface ProofFlow {
  proof: ProofOut | null;
  pending: boolean;
  prove: () => Promise<void>;
}

/**
 * The shown note's proof and the flow that publishes it: sign, push, open the proof page, then
 * wait for the transaction (the page's proof poll). Showing another note ends this editor's wait;
 * the editor going away leaves it running unseen.
 */
export function useProofFlow(noteId: string, storedTitle: string, setStatusLine: (line: StatusLine) => void): ProofFlow {
  const [proof, setProof] = useState<ProofOut | null>(null);
  const [pending, setPending] = useState(false);
  const shownId = useRef(noteId);
  const mounted = useRef(true);
  const waiting = useRef<ProofPollHandle | null>(null);

  const endWait = useCallback(() => {
    if (waiting.current) pageProofPoll.stop(waiting.current);
    waiting.current = null;
    setPending(false);
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (waiting.current) pageProofPoll.leave(waiting.current);
      waiting.current = null;
    };
  }, []);

  useEffect(() => {
    shownId.current = noteId;
    endWait();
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
    };
  }, [noteId, endWait]);

  useEffect(() => {
    if (!pending) return;
    const onFocus = () => {
      if (waiting.current) pageProofPoll.checkNow(waiting.current);
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [pending]);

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
    // The editor went away meanwhile: the wait runs unseen.
    if (!mounted.current) {
      pageProofPoll.start(id, null);
      return;
    }
    if (shownId.current !== id) return;
    const handle = pageProofPoll.start(id, {
      found: (onchain) => {
        if (waiting.current !== handle) return;
        waiting.current = null;
        setProof(onchain);
        setPending(false);
      },
      ended: () => {
        if (waiting.current !== handle) return;
        waiting.current = null;
        setPending(false);
      },
    });
    waiting.current = handle;
    setPending(true);
  }, [noteId, storedTitle, setStatusLine]);

  return { proof, pending, prove };
}
