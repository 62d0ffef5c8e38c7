import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../api";
import { host } from "../../host/host";
import type { IdentityInfo } from "../../records";
import { Chip, Row } from "./Rows";

export function shortAddress(address: string): string {
  return `${address.slice(0, 8)}…${address.slice(-6)}`;
}

export function IdentityTab({ onOpenIdentityDialog }: { onOpenIdentityDialog: () => void }) {
  const [identity, setIdentity] = useState<IdentityInfo | null>(null);
  const [phrase, setPhrase] = useState("");
  const [linking, setLinking] = useState(false);
  const [message, setMessage] = useState("");
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const reload = useCallback(() => {
    api
      .identityInfo()
      .then(setIdentity)
      .catch(() => undefined);
  }, []);
  useEffect(() => {
    reload();
    return () => clearTimeout(copiedTimer.current);
  }, [reload]);

  const link = async () => {
    setLinking(true);
    try {
      const address = await api.identitySetFromPhrase(phrase.trim());
      setMessage(`Linked: ${shortAddress(address)}`);
      setPhrase("");
      reload();
    } catch (error) {
      setMessage(String(error));
    } finally {
      setLinking(false);
    }
  };

  const forget = async () => {
    if (!(await host().confirm("Forget identity on this device? Past proofs remain valid.").catch(() => false))) return;
    try {
      await api.identityForget();
      setMessage("Identity removed.");
      reload();
    } catch (error) {
      setMessage(String(error));
    }
  };

  const copy = (address: string) => {
    navigator.clipboard
      ?.writeText(address)
      .then(() => {
        setCopied(true);
        clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), 1200);
      })
      .catch(() => undefined);
  };

  if (!identity) return <p className="status insp-empty">Loading…</p>;
  if (identity.configured && identity.solana_address) {
    const address = identity.solana_address;
    return (
      <div className="insp-rows">
        <Row label="Status" value={<Chip tone="success">connected</Chip>} />
        <Row
          label="Solana address"
          value={
            <>
              <button type="button" className="insp-address" title="Click to copy" onClick={() => copy(address)}>
                {address}
              </button>
              {copied && <span className="status ok"> copied</span>}
            </>
          }
        />
        <div className="insp-actions">
          <button type="button" onClick={() => void forget()}>
            Forget
          </button>
          <button type="button" onClick={onOpenIdentityDialog}>
            Details…
          </button>
        </div>
        <div className="status insp-message">{message}</div>
      </div>
    );
  }
  return (
    <div className="insp-rows">
      <Row label="Status" value={<Chip tone="warning">not connected</Chip>} />
      <p className="status">Paste your 12-word phrase to sign notes with your Solana keypair. The phrase never leaves this device.</p>
      <textarea
        rows={3}
        placeholder="word1 word2 word3 …"
        value={phrase}
        spellCheck={false}
        autoComplete="off"
        onChange={(event) => setPhrase(event.target.value)}
      />
      <div className="insp-actions">
        <button type="button" className="primary" disabled={linking || phrase.trim() === ""} onClick={() => void link()}>
          {linking ? "Linking…" : "Link"}
        </button>
        <button type="button" onClick={onOpenIdentityDialog}>
          Help…
        </button>
      </div>
      <div className="status insp-message">{message}</div>
    </div>
  );
}
