import { useEffect, useRef, useState } from "react";
import { useIdentityFlow, type IdentityFlowTexts } from "../../state/identityFlow";
import { Chip, Row } from "../widgets/Rows";

export function shortAddress(address: string): string {
  return `${address.slice(0, 8)}…${address.slice(-6)}`;
}

const TEXTS: IdentityFlowTexts = {
  forgetQuestion: "Forget identity on this device? Past proofs remain valid.",
  linked: (address) => `Linked: ${shortAddress(address)}`,
  showsLoadFailure: false,
  showsForgetFailure: true,
  clearsMessageOnLink: false,
};

export function IdentityTab({ onOpenIdentityDialog }: { onOpenIdentityDialog: () => void }) {
  const { identity, phrase, setPhrase, working: linking, message, link, forget } = useIdentityFlow(TEXTS);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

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
        <div className="status insp-message">{message?.text}</div>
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
      <div className="status insp-message">{message?.text}</div>
    </div>
  );
}
