import { useEffect, useState } from "react";
import { api } from "../../api";
import type { ProofOut } from "../../records";
import type { CurrentNote } from "../../state/scope";
import { Chip, Row } from "../widgets/Rows";

interface Loaded {
  proof: ProofOut | null;
  /** null: no verdict. */
  verified: boolean | null;
}

export function ProofTab({ note, onSetUpIdentity }: { note: CurrentNote | null; onSetUpIdentity: () => void }) {
  const id = note?.id ?? "";
  const rev = note?.rev ?? 0;
  const [loaded, setLoaded] = useState<Loaded | null>(null);

  useEffect(() => {
    if (id === "") {
      setLoaded({ proof: null, verified: null });
      return;
    }
    let live = true;
    setLoaded(null);
    (async () => {
      let proof: ProofOut | null = null;
      try {
        proof = await api.loadProof(id);
      } catch {
        // a failed load shows no proof
      }
      let verified: boolean | null = null;
      if (proof) verified = await api.verifyProof(id).catch(() => null);
      if (live) setLoaded({ proof, verified });
    })();
    return () => {
      live = false;
    };
  }, [id, rev]);

  if (!note) return <p className="status insp-empty">Open a note to see its proof.</p>;
  if (loaded === null) return <p className="status insp-empty">Loading…</p>;
  const { proof, verified } = loaded;
  if (!proof) {
    return (
      <div className="insp-rows">
        <p className="status insp-empty">Not yet proved.</p>
        <button type="button" className="link-button" onClick={onSetUpIdentity}>
          Set up identity →
        </button>
      </div>
    );
  }
  return (
    <div className="insp-rows">
      <Row
        label="Status"
        value={proof.onchain_tx ? <Chip tone="success">On-chain</Chip> : <Chip tone="warning">Signed locally</Chip>}
      />
      <Row label="Signer" value={proof.pubkey_b58} mono />
      <Row label="Hash" value={proof.note_hash_hex} mono />
      <Row label="Signature" value={proof.signature_hex} mono />
      <Row label="Signed at" value={new Date(proof.signed_at).toLocaleString()} />
      {proof.onchain_tx && <Row label="Tx" value={proof.onchain_tx} mono />}
      <Row
        label="Verified"
        value={verified === null ? "—" : verified ? <Chip tone="success">yes</Chip> : <Chip tone="error">no</Chip>}
      />
    </div>
  );
}
