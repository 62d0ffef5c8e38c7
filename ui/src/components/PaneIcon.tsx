export function PaneIcon({ kind }: { kind: "sidebar" | "notelist" | "inspector" }) {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
      <rect x="1.5" y="2.5" width="13" height="11" rx="2" fill="none" stroke="currentColor" />
      <path d={kind === "sidebar" ? "M6 2.5v11" : kind === "inspector" ? "M10 2.5v11" : "M6 2.5v11M9 2.5v11"} stroke="currentColor" />
    </svg>
  );
}
