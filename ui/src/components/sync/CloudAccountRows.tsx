// The account sync's rows of the inspector's sync tab: the account, the last push and the
// update rows waiting in the open vault.
import type { SyncStatus } from "../../records";
import { Chip, Row } from "../widgets/Rows";
import { cloudAccountView } from "./cloudAccount";

export function CloudAccountRows({ status }: { status: SyncStatus | null }) {
  const view = cloudAccountView(status);
  const { account } = view;
  return (
    <div className="insp-rows">
      <Row
        label="Account"
        value={account.chip && account.tone !== "muted" ? <Chip tone={account.tone}>{account.text}</Chip> : account.text}
      />
      <Row label="Last push" value={view.lastPush} />
      <Row label="Pending" value={view.pending} />
    </div>
  );
}
