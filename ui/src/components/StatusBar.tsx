import { Fragment, useEffect, useState, type ReactNode } from "react";
import { api } from "../api";
import type { IdentityInfo } from "../records";
import { shownKeys } from "../state/actions";
import { identityChipText, wordChipText } from "../state/frame";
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
}

export function StatusBar({ vaultName, editorStatus, onPalette, onIdentity }: Props) {
  const editor = useValue(editorStatus);
  const [identity, setIdentity] = useState<IdentityInfo | null>(null);

  // The identity changes only through the vault gate, so once per unlock is enough.
  useEffect(() => {
    let live = true;
    api
      .identityInfo()
      .then((info) => live && setIdentity(info))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const left: ReactNode[] = [
    <Chip key="vault" state="success" title="Vault unlocked">
      {vaultName ?? "Vault"}
    </Chip>,
    <Chip key="e2e" title="End-to-end encrypted with XChaCha20-Poly1305">
      🔒 E2E
    </Chip>,
  ];
  if (editor.saveState === "saving") left.push(<Chip key="save" state="info">Saving…</Chip>);
  if (editor.saveState === "saved") left.push(<Chip key="save" state="success">Saved</Chip>);
  if (editor.saveState === "error") left.push(<Chip key="save" state="error">Save failed</Chip>);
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
      <Chip key="words" title="Word count">
        {wordChipText(editor.wordCount, editor.readingMinutes)}
      </Chip>,
    );
  }
  const linked = identityChipText(identity);
  if (linked !== null) {
    right.push(
      <Chip key="identity" state="success" title="Identity of this vault">
        {linked}
      </Chip>,
    );
  }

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

function Chip({ state, title, onClick, children }: { state?: string; title?: string; onClick?: () => void; children: ReactNode }) {
  const glyph = state ? <span className="sb-glyph" aria-hidden="true" /> : null;
  const className = `sb-chip${state ? ` ${state}` : ""}`;
  if (onClick) {
    return (
      <button type="button" className={`${className} sb-chip-click`} title={title} onClick={onClick}>
        {glyph}
        {children}
      </button>
    );
  }
  return (
    <span className={className} title={title}>
      {glyph}
      {children}
    </span>
  );
}
