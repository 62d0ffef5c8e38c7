import { Fragment, useEffect, useState, type ReactNode } from "react";
import { api } from "../api";
import { shownKeys } from "../state/actions";
import { wordChipText } from "../state/frame";
import { saveFailing } from "../state/pendingSaves";
import { startSyncChipPoll, UNKNOWN_CHIP, type SyncChip } from "../state/syncChip";
import { useValue, type ValueStore } from "../state/valueStore";

export interface EditorStatus {
  saveState: "idle" | "saving" | "saved" | "error";
  wordCount: number | null;
  proofState: "verified" | "pending" | "none";
  caret: { line: number; col: number } | null;
  readingMinutes: number | null;
}

export const IDLE_EDITOR_STATUS: EditorStatus = {
  saveState: "idle",
  wordCount: null,
  proofState: "none",
  caret: null,
  readingMinutes: null,
};

interface Props {
  vaultName: string | null;
  editorStatus: ValueStore<EditorStatus>;
  onPalette?: () => void;
  onIdentity?: () => void;
  /** Opens the inspector on its sync tab. */
  onSync?: () => void;
}

export function StatusBar({ vaultName, editorStatus, onPalette, onIdentity, onSync }: Props) {
  const editor = useValue(editorStatus);
  const failing = useValue(saveFailing);
  const [sync, setSync] = useState<SyncChip>(UNKNOWN_CHIP);

  // Polls while the bar is shown; hiding it stops the poll and drops late answers.
  useEffect(() => startSyncChipPoll(api, setSync), []);

  const left: ReactNode[] = [
    <Chip key="vault" state="success" title="Vault unlocked" shrinks>
      {vaultName ?? "Vault"}
    </Chip>,
    <Chip key="e2e" title="End-to-end encrypted with XChaCha20-Poly1305">
      🔒 E2E
    </Chip>,
  ];
  // A failed save stays in view while the graph or the settings take the editor's place.
  if (editor.saveState === "error" || failing) left.push(<Chip key="save" state="error">Save failed</Chip>);
  else if (editor.saveState === "saving") left.push(<Chip key="save" state="info">Saving…</Chip>);
  else if (editor.saveState === "saved") left.push(<Chip key="save" state="success">Saved</Chip>);
  if (editor.proofState !== "none") {
    const verified = editor.proofState === "verified";
    left.push(
      <Chip key="proof" state={verified ? "proof-verified" : "proof-pending"} title="Identity & proof settings" onClick={onIdentity}>
        {verified ? "Proof verified" : "Proof pending"}
      </Chip>,
    );
  }

  const right: ReactNode[] = [];
  if (editor.caret) {
    right.push(
      <Chip key="caret" title="Cursor position">
        Ln {editor.caret.line}, Col {editor.caret.col}
      </Chip>,
    );
  }
  if (editor.wordCount !== null) {
    right.push(
      <Chip key="words" title="Word count" shrinks>
        {wordChipText(editor.wordCount, editor.readingMinutes)}
      </Chip>,
    );
  }
  right.push(
    <Chip key="sync" state={sync.tone ?? undefined} title="Cloud sync settings" onClick={onSync} extraClass={`sb-sync sb-sync-${sync.state}`}>
      {sync.text}
    </Chip>,
  );

  if (onPalette) {
    const keys = shownKeys("palette");
    right.push(
      <button key="palette" type="button" className="sb-chip sb-chip-button" title={`Command palette (${keys})`} onClick={onPalette}>
        {keys}
      </button>,
    );
  }

  return (
    <div className="status-bar" role="status" aria-live="off">
      {withDividers(left)}
      <div className="sb-spacer" />
      {withDividers(right)}
    </div>
  );
}

function withDividers(chips: ReactNode[]): ReactNode[] {
  return chips.map((chip, index) => (
    <Fragment key={index}>
      {index > 0 && <span className="sb-divider" />}
      {chip}
    </Fragment>
  ));
}

interface ChipProps {
  state?: string;
  title?: string;
  onClick?: () => void;
  /** Gives way, cut with an ellipsis, when the bar is too narrow for every chip. */
  shrinks?: boolean;
  extraClass?: string;
  children: ReactNode;
}

function Chip({ state, title, onClick, shrinks, extraClass, children }: ChipProps) {
  const glyph = state ? <span className="sb-glyph" aria-hidden="true" /> : null;
  const className = ["sb-chip", state, shrinks ? "sb-shrinks" : "", extraClass].filter(Boolean).join(" ");
  const text = shrinks ? <span className="sb-text">{children}</span> : children;
  if (onClick) {
    return (
      <button type="button" className={`${className} sb-chip-click`} title={title} onClick={onClick}>
        {glyph}
        {text}
      </button>
    );
  }
  return (
    <span className={className} title={title}>
      {glyph}
      {text}
    </span>
  );
}
