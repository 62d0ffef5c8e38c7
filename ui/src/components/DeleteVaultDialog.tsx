import { DELETE_WORD } from "../state/gateChecks";
import type { VaultEntry } from "../records";
import { useEscapeCloses } from "./widgets/useEscapeCloses";

interface Props {
  target: VaultEntry;
  confirmation: string;
  onConfirmationChange: (text: string) => void;
  onCancel: () => void;
  onConfirm: () => void;
}

export function DeleteVaultDialog({ target, confirmation, onConfirmationChange, onCancel, onConfirm }: Props) {
  const armed = confirmation === DELETE_WORD;
  useEscapeCloses(onCancel);
  return (
    <div className="ug-modal-backdrop">
      <div className="ug-modal" role="dialog" aria-modal="true" aria-labelledby="ug-delete-heading">
        <h2 id="ug-delete-heading" className="ug-heading">
          Delete vault?
        </h2>
        <p className="ug-note">
          This deletes the local encrypted file for <strong>{target.name}</strong>. If it's an online vault, your
          notes stay safe in the cloud — you can re-import from the phrase later. If local-only, notes are
          unrecoverable.
        </p>
        <p className="ug-note">
          Type <code>{DELETE_WORD}</code> to confirm.
        </p>
        <input
          className="ug-input"
          autoFocus
          placeholder={DELETE_WORD}
          value={confirmation}
          onChange={(event) => onConfirmationChange(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") onConfirm();
          }}
        />
        <div className="ug-modal-actions">
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button
            type="button"
            className={armed ? "ug-delete-armed" : undefined}
            disabled={!armed}
            onClick={onConfirm}
          >
            Delete vault
          </button>
        </div>
      </div>
    </div>
  );
}
