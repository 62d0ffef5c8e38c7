import type { CurrentNote } from "../../state/scope";

export function ProofTab({ note, onSetUpIdentity }: { note: CurrentNote | null; onSetUpIdentity: () => void }) {
  if (!note) return <p className="status insp-empty">Open a note to see its proof.</p>;
  return (
    <div className="insp-rows">
      <p className="status">Not yet proved.</p>
      <button type="button" className="link-button" onClick={onSetUpIdentity}>
        Set up identity →
      </button>
    </div>
  );
}
