import { useEffect, useState } from "react";
import { api } from "../../api";
import type { IdentityInfo } from "../../records";
import { toast } from "../../state/toasts";
import { pullReport, pullToast, pushReport, pushToast, type Report } from "../../state/webSyncReports";
import { WEB_SERVICE_URL, webServiceHost } from "../../webService";
import { useEscapeCloses } from "../widgets/useEscapeCloses";
import { AutoSyncSection } from "./AutoSyncSection";

interface Props {
  onClose: () => void;
  /** The root's Refresh, after a completed pull. */
  onPulled: () => void;
}

/** Pull from and push to the web vault, with the report of the last run. */
export function WebSyncDialog({ onClose, onPulled }: Props) {
  const host = webServiceHost();
  useEscapeCloses(onClose);
  const [identity, setIdentity] = useState<IdentityInfo | null>(null);
  const [working, setWorking] = useState(false);
  const [report, setReport] = useState<Report | null>(null);

  useEffect(() => {
    let live = true;
    api.identityInfo().then(
      (info) => live && setIdentity(info),
      () => live && setIdentity(null),
    );
    return () => {
      live = false;
    };
  }, []);

  const hasIdentity = identity?.configured === true;

  const pull = async () => {
    setWorking(true);
    setReport(null);
    try {
      const summary = await api.webPullVault(WEB_SERVICE_URL);
      setReport(pullReport(summary));
      const note = pullToast(summary);
      if (note.error) toast.error(note.text);
      else toast.success(note.text);
      onPulled();
    } catch (error) {
      setReport({ text: String(error), error: true });
      toast.error(`Pull failed: ${String(error)}`);
    }
    setWorking(false);
  };

  const push = async () => {
    setWorking(true);
    setReport(null);
    try {
      const summary = await api.webPushVault(WEB_SERVICE_URL);
      setReport(pushReport(summary));
      const note = pushToast(summary);
      if (note.error) toast.error(note.text);
      else toast.success(note.text);
    } catch (error) {
      setReport({ text: String(error), error: true });
      toast.error(`Push failed: ${String(error)}`);
    }
    setWorking(false);
  };

  return (
    <div
      className="sync-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="sync-panel" role="dialog" aria-modal="true" aria-labelledby="sync-heading">
        <div className="sync-head">
          <h2 id="sync-heading">Sync with {host}</h2>
          <button type="button" onClick={onClose}>
            Close
          </button>
        </div>
        <p className="sync-status-text">
          Pulls your encrypted vault from the Quorvel web app. The server returns ciphertext only; decryption happens on
          this device with the same key derivation the web uses (BIP-39 seed → Solana keypair → signature of a
          deterministic message → BLAKE2b → XSalsa20-Poly1305 secretbox).
        </p>
        {hasIdentity ? (
          <div className="sync-identity">
            <div className="sync-muted">This vault's identity</div>
            <div className="sync-address">{identity?.solana_address}</div>
            <div className="sync-status-text">
              Must match the wallet address you use on {host} (top-right of the web app). Different phrase → different
              address → different vault.
            </div>
          </div>
        ) : (
          <div className="sync-identity sync-danger">
            No identity set. Click <strong>🔑 Identity</strong> in the sidebar and paste your 12-word phrase before
            pulling.
          </div>
        )}
        <div className="sync-buttons">
          <button type="button" className="primary" disabled={working || !hasIdentity} onClick={() => void pull()}>
            {working ? "Working…" : "Pull ↓"}
          </button>
          <button type="button" disabled={working || !hasIdentity} onClick={() => void push()}>
            {working ? "Working…" : "Push ↑"}
          </button>
        </div>
        {report && (
          <div className={`sync-report ${report.error ? "error" : "ok"}`} role="status">
            {report.text}
          </div>
        )}
        <AutoSyncSection hasIdentity={hasIdentity} onBackgroundRun={onPulled} />
        <details className="sync-why">
          <summary>Why does this say "No vault found"?</summary>
          <p>
            The server looks up your vault by your Solana wallet address (derived from your phrase). "No vault found"
            means no matching row exists. Common reasons:
          </p>
          <ul>
            <li>
              You've never actively saved from the web app with this phrase (the web lazily saves — try opening a note
              on the web and making a small edit, then re-pull here).
            </li>
            <li>
              You imported a different phrase than the one your web account uses (check the address above matches
              what the web shows top-right).
            </li>
            <li>
              The web account uses Phantom — Phantom's signature-derived key is the same as a seed-phrase derivation
              only if the phrase you imported is Phantom's seed.
            </li>
          </ul>
        </details>
      </div>
    </div>
  );
}
