import { useEffect, useRef, useState } from "react";
import { api } from "../api";

interface ExportSummary {
  written_notes?: number;
  written_folders?: number;
  target_dir?: string;
}
interface ImportSummary {
  imported_notes?: number;
  created_notes?: number;
  unchanged_skipped?: number;
  vault_newer_skipped?: number;
  conflicts?: number;
  conflict_files?: string[];
}

export function importReport(summary: ImportSummary): string {
  const lines = [
    `Updated: ${summary.imported_notes ?? 0}`,
    `New: ${summary.created_notes ?? 0}`,
    `Unchanged: ${summary.unchanged_skipped ?? 0}`,
    `Vault newer: ${summary.vault_newer_skipped ?? 0}`,
  ];
  const conflicts = summary.conflicts ?? 0;
  if (conflicts > 0) {
    lines.push("", `⚠ ${conflicts} conflict(s).`);
    for (const file of (summary.conflict_files ?? []).slice(0, 10)) lines.push(`  ${file}`);
  }
  return lines.join("\n");
}

export function MoreActionsMenu({ onRefresh }: { onRefresh: () => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);

  const run = (action: () => Promise<void>) => () => {
    setOpen(false);
    void action();
  };

  const exportVault = async () => {
    try {
      const summary = (await api.exportVaultToDir()) as ExportSummary | null;
      if (summary === null) return;
      window.alert(
        `Exported ${summary.written_notes ?? 0} notes + ${summary.written_folders ?? 0} folders to:\n${summary.target_dir ?? ""}`,
      );
    } catch (error) {
      window.alert(`Export failed: ${String(error)}`);
    }
  };
  const importVault = async () => {
    try {
      const summary = (await api.importVaultFromDir()) as ImportSummary | null;
      if (summary === null) return;
      window.alert(importReport(summary));
      onRefresh();
    } catch (error) {
      window.alert(`Import failed: ${String(error)}`);
    }
  };

  return (
    <div className="more-actions" ref={box}>
      <button type="button" className="sb-footer-btn" title="More actions" aria-label="More actions" onClick={() => setOpen((o) => !o)}>
        ⋯
      </button>
      {open && (
        <div className="more-actions-menu" role="menu">
          <button type="button" role="menuitem" onClick={run(exportVault)}>
            Export vault…
          </button>
          <button type="button" role="menuitem" onClick={run(importVault)}>
            Import vault…
          </button>
          <button type="button" role="menuitem" onClick={run(() => api.revealVaultDir().then(() => undefined, () => undefined))}>
            Reveal vault folder
          </button>
        </div>
      )}
    </div>
  );
}
