import { shownKeys } from "../../state/actions";
import type { InspectorTab } from "../../state/dialogs";
import type { CurrentNote } from "../../state/scope";
import { IdentityTab } from "./IdentityTab";
import { InfoTab } from "./InfoTab";
import { LinksTab } from "./LinksTab";
import { ProofTab } from "./ProofTab";
import { SyncTab } from "./SyncTab";

const TABS: [InspectorTab, string][] = [
  ["metadata", "Info"],
  ["backlinks", "Links"],
  ["proof", "Proof"],
  ["sync", "Sync"],
  ["identity", "ID"],
];

interface Props {
  note: CurrentNote | null;
  tab: InspectorTab;
  onTab: (tab: InspectorTab) => void;
  onClose: () => void;
  onOpenNote: (id: string) => void;
  onOpenIdentityDialog: () => void;
}

export function Inspector({ note, tab, onTab, onClose, onOpenNote, onOpenIdentityDialog }: Props) {
  return (
    <aside className="inspector" aria-label="Inspector">
      <div className="insp-head" role="tablist">
        {TABS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`insp-tab${tab === id ? " active" : ""}`}
            onClick={() => onTab(id)}
          >
            {label}
          </button>
        ))}
        <span className="insp-spacer" />
        <button type="button" className="insp-close" title={`Close inspector (${shownKeys("inspector")})`} aria-label="Close inspector" onClick={onClose}>
          ×
        </button>
      </div>
      <div className="inspector-body">
        {tab === "metadata" && <InfoTab note={note} />}
        {tab === "backlinks" && <LinksTab note={note} onOpenNote={onOpenNote} />}
        {tab === "proof" && <ProofTab note={note} onSetUpIdentity={() => onTab("identity")} />}
        {tab === "sync" && <SyncTab />}
        {tab === "identity" && <IdentityTab onOpenIdentityDialog={onOpenIdentityDialog} />}
      </div>
    </aside>
  );
}
