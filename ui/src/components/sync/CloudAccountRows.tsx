// The account sync's rows of the inspector's sync tab: the account, the last push and the
// update rows waiting in the open vault.
import type { SyncStatus } from "../../records";
import { cloudAccountView } from "./cloudAccount";

export function CloudAccountRows({ status }: { status: SyncStatus | null }) {
  const view = cloudAccountView(status);
  return (
    <>
      <div className="inspector-row">
        <span className="inspector-label">Account</span>
        <span className="inspector-value">
          {view.account.chip ? (
            <span className={`inspector-chip ${view.account.tone}`}>{view.account.text}</span>
          ) : (
            view.account.text
          )}
        </span>
      </div>
      <div className="inspector-row">
        <span className="inspector-label">Last push</span>
        <span className="inspector-value">{view.lastPush}</span>
      </div>
      <div className="inspector-row">
        <span className="inspector-label">Pending</span>
        <span className="inspector-value">{view.pending}</span>
      </div>
    </>
  );
}
