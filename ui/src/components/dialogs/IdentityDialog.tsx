import { useIdentityFlow, type IdentityFlowTexts } from "../../state/identityFlow";
import { DialogFrame } from "./DialogFrame";

const TEXTS: IdentityFlowTexts = {
  forgetQuestion: "Forget identity on this device? Note proofs already signed remain valid.",
  linked: (address) => `Identity set. Solana address: ${address}`,
  showsLoadFailure: true,
  // Nothing shown: the identity shown is the last one loaded.
  showsForgetFailure: false,
  clearsMessageOnLink: true,
};

export function IdentityDialog({ onClose }: { onClose: () => void }) {
  const { identity, phrase, setPhrase, working, message, link, forget } = useIdentityFlow(TEXTS);

  return (
    <DialogFrame panelClass="identity-panel" overlayClass="identity-overlay" label="Identity & proof of authorship" onClose={onClose}>
      <div className="dialog-head">
        <h3>Identity &amp; proof of authorship</h3>
        <button type="button" onClick={onClose}>
          Close
        </button>
      </div>
      <p className="status">
        A 12-word BIP-39 phrase derives a Solana-standard Ed25519 keypair (m/44'/501'/0'/0' — matches Phantom, Solflare, web
        app). The public key IS your Solana wallet address. Notes you prove are signed with this key; anyone can verify them
        offline.
      </p>
      {identity && (
        <div className="identity-box">
          {identity.configured && identity.solana_address ? (
            <>
              <b>Connected</b>
              <div className="identity-address">{identity.solana_address}</div>
              <button type="button" className="danger" onClick={() => void forget()}>
                Forget identity
              </button>
            </>
          ) : (
            <>
              <b>Not connected</b> — set a 12-word phrase below.
            </>
          )}
        </div>
      )}
      <h4>Import identity</h4>
      <p className="status identity-import-note">
        Paste the 12-word phrase from your Quorvel web-app account or Solana wallet (Phantom, Solflare). The desktop doesn't
        create phrases — identity lives online. Phrase is encrypted with your vault key after import and never leaves this
        device.
      </p>
      <textarea
        className="identity-phrase"
        rows={3}
        placeholder="word1 word2 word3 … (12 words)"
        value={phrase}
        spellCheck={false}
        autoComplete="off"
        onChange={(event) => setPhrase(event.target.value)}
      />
      <div className="dialog-actions">
        <button type="button" className="primary" disabled={working || phrase.trim() === ""} onClick={() => void link()}>
          Import
        </button>
      </div>
      {message && <div className={`status ${message.ok ? "ok" : "err"} dialog-message`}>{message.text}</div>}
      <details className="identity-howto">
        <summary>How proofs work</summary>
        <p>
          1. Compute <code>{'SHA-256(title + "\\n\\n" + body)'}</code> locally.
        </p>
        <p>2. Sign the 32-byte hash with your Ed25519 wallet key.</p>
        <p>
          3. Store <code>(hash, pubkey, signature, timestamp)</code> locally.
        </p>
        <p>
          4. Anyone can verify the signature against the note's current hash — no server, no network. Re-edit the note and the
          hash changes; verification fails until you re-prove.
        </p>
      </details>
    </DialogFrame>
  );
}
