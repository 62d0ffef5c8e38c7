import { useEffect, useRef, useState } from "react";
import { useEscapeCloses } from "./widgets/useEscapeCloses";
import { api } from "../api";
import { exportSummaryText, importSummaryText } from "../state/exchangeSummary";
import { EVERYTHING } from "../state/workspace";
import { useKeptInWindow } from "./useKeptInWindow";
import { useWorkspace } from "./WorkspaceContext";

type Busy = "export" | "import" | null;

interface Props {
  onSync?: () => void;
  onIdentity?: () => void;
}

export function MoreActionsMenu({ onSync, onIdentity }: Props) {
  const workspace = useWorkspace();
  const [open, setOpen] = useState(false);
  // A folder export or import can take a while; the footer says so until the reply comes.
  const [busy, setBusy] = useState<Busy>(null);
  const box = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; bottom: number } | null>(null);
  useKeptInWindow(menu, place);
  useEscapeCloses(() => setOpen(false), open);

  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);

  const choose = (run: () => void) => () => {
    setOpen(false);
    run();
  };

  const revealVaultFolder = () => {
    api.revealVaultDir().catch(() => undefined);
  };

  const exportVault = async () => {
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
        onClick={(event) => {
          // Fixed to the window above the button, so the sidebar's edge cannot cut it.
          const button = event.currentTarget.getBoundingClientRect();
          setPlace({ left: button.left, bottom: window.innerHeight - button.top + 4 });
          setOpen((o) => !o);
        }}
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
        <div className="more-actions-menu" role="menu" ref={menu} style={place ?? undefined}>
          {onSync && (
            <button type="button" role="menuitem" onClick={choose(onSync)}>
              Sync…
            </button>
          )}
          {onIdentity && (
            <button type="button" role="menuitem" onClick={choose(onIdentity)}>
              Identity…
            </button>
          )}
          <button type="button" role="menuitem" onClick={choose(() => void exportVault())}>
            Export vault…
          </button>
          <button type="button" role="menuitem" onClick={choose(() => void importVault())}>
            Import vault…
          </button>
          <button type="button" role="menuitem" onClick={choose(revealVaultFolder)}>
            Reveal vault folder
          </button>
        </div>
      )}
    </div>
  );
}
