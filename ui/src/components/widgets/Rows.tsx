import type { ReactNode } from "react";

/** One row of an inspector tab; a cut value carries its whole text as its tooltip. */
export function Row({ label, value, mono = false }: { label: string; value: ReactNode; mono?: boolean }) {
  const cut = mono && typeof value === "string";
  return (
    <div className="insp-row">
      <span className="insp-label">{label}</span>
      <span className={`insp-value${mono ? " mono cut" : ""}`} title={cut ? value : undefined}>
        {value}
      </span>
    </div>
  );
}

export type ChipTone = "success" | "warning" | "error";

export function Chip({ tone, children }: { tone: ChipTone; children: ReactNode }) {
  return <span className={`insp-chip ${tone}`}>{children}</span>;
}
