import { useEffect, useRef, useState } from "react";
import { api } from "../api";
import { exportSummaryText, importSummaryText } from "../state/exchangeSummary";
import { EVERYTHING } from "../state/workspace";
import { WebSyncDialog } from "./sync/WebSyncDialog";
import { useWorkspace } from "./WorkspaceContext";

type Busy = "export" | "import" | null;

export function MoreActionsMenu({ onIdentity }: { onIdentity?: () => void }) {
  const workspace = useWorkspace();
  const [open, setOpen] = useState(false);
  // A folder export or import can take a while; the footer says so until the reply comes.
  const [busy, setBusy] = useState<Busy>(null);
  const [syncOpen, setSyncOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);

  const revealVaultFolder = () => {
    setOpen(false);
    api.revealVaultDir().catch(() => undefined);
  };

  const exportVault = async () => {
    setOpen(false);
    try {
      const summary = await api.exportVaultToDir(() => setBusy("export"));
      setBusy(null);
      if (summary) window.alert(exportSummaryText(summary));
    } catch (error) {
      setBusy(null);
      window.alert(`Export failed: ${String(error)}`);
    }
  };

  const importVault = async () => {
    setOpen(false);
    try {
      const summary = await api.importVaultFromDir(() => setBusy("import"));
      setBusy(null);
      if (summary) {
        window.alert(importSummaryText(summary));
        void workspace.changed(EVERYTHING);
      }
    } catch (error) {
      setBusy(null);
      window.alert(`Import failed: ${String(error)}`);
    }
  };

  return (
    <div className="more-actions" ref={box}>
      <button
        type="button"
        className="sb-footer-btn"
        title="More actions"
        aria-label="More actions"
        disabled={busy !== null}
        onClick={() => setOpen((o) => !o)}
      >
        ⋯
      </button>
      {busy && (
        <span className="more-actions-busy" role="status" aria-live="polite">
          <span className="spinner" aria-hidden="true" />
          {busy === "export" ? "Exporting vault…" : "Importing vault…"}
        </span>
      )}
      {open && (
        <div className="more-actions-menu" role="menu">
          {onIdentity && (
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                onIdentity();
              }}
            >
              Identity…
            </button>
          )}
          <button type="button" role="menuitem" onClick={() => void exportVault()}>
            Export vault…
          </button>
          <button type="button" role="menuitem" onClick={() => void importVault()}>
            Import vault…
          </button>
          <button type="button" role="menuitem" onClick={revealVaultFolder}>
            Reveal vault folder
          </button>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              setSyncOpen(true);
            }}
          >
            Sync…
          </button>
        </div>
      )}
      {syncOpen && <WebSyncDialog onClose={() => setSyncOpen(false)} onPulled={() => void workspace.changed(EVERYTHING)} />}
    </div>
  );
}
