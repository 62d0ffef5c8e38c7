import { Row } from "./Rows";

// The account status and the web pull and push arrive with synchronisation; until
// then the tab shows the rows as they stand before any status is known.
export function SyncTab() {
  return (
    <div className="insp-rows">
      <Row label="Account" value="—" />
      <Row label="Last push" value="—" />
      <Row label="Pending" value="—" />
    </div>
  );
}
