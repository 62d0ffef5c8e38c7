import type { ProofFlow } from "./useProofFlow";
import { webServiceHost } from "../../webService";

interface Props {
  noteId: string;
  flow: ProofFlow;
}

/** "Prove on Solana ↗", pending while the browser finalises, "✓ On-chain" once the transaction is known. */
export function ProofButton({ noteId, flow }: Props) {
  const tx = flow.proof?.onchain_tx ?? null;
  if (tx) {
    return (
      <button type="button" className="editor-action-btn proof-btn onchain" disabled title={`Timestamped on Solana · tx ${tx.slice(0, 12)}…`}>
        ✓ On-chain
      </button>
    );
  }
  if (flow.pending) {
    return (
      <button
        type="button"
        className="editor-action-btn proof-btn pending"
        disabled
        title="Finalize the tx in your browser. Desktop will flip green when it sees the on-chain tx."
      >
        ⏳ Waiting for Phantom…
      </button>
    );
  }
  return (
    <button
      type="button"
      className="editor-action-btn proof-btn"
      disabled={noteId === ""}
      title={`Sign this note and publish its hash on Solana (finalize with Phantom on ${webServiceHost()})`}
      onClick={() => void flow.prove()}
    >
      Prove on Solana ↗
    </button>
  );
}
