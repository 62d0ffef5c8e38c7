import { Fragment, useEffect, useState, type ReactNode } from "react";
import { api } from "../api";
import type { IdentityInfo, SyncStatus } from "../records";
import { pushTime, syncChipText, syncState, wordChipText, type SyncState } from "../state/frame";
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

export const STATUS_POLL_MS = 30_000;

interface Props {
  vaultName: string | null;
  editorStatus: ValueStore<EditorStatus>;
  /** Openers; a chip whose screen is absent is shown without a click action. */
  onOpenSync?: () => void;
  onOpenIdentity?: () => void;
  onOpenPalette?: () => void;
}

interface SyncView {
  state: SyncState;
  lastPush: string | null;
  identity: IdentityInfo | null;
}

export function StatusBar({ vaultName, editorStatus, onOpenSync, onOpenIdentity, onOpenPalette }: Props) {
  const editor = useValue(editorStatus);
  const [sync, setSync] = useState<SyncView>({ state: "unknown", lastPush: null, identity: null });

  useEffect(() => {
    let live = true;
    async function poll() {
      try {
        const [status, identity] = await Promise.all([
          api.syncStatus().catch((): SyncStatus | null => null),
          api.identityInfo().catch((): IdentityInfo | null => null),
        ]);
        if (!live) return;
        setSync({ state: syncState(status, identity), lastPush: pushTime(status?.last_push_at), identity });
      } catch {
        if (live) setSync((view) => ({ ...view, state: "error" }));
      }
    }
    void poll();
    const timer = window.setInterval(() => void poll(), STATUS_POLL_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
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
    left.push(
      <Chip
        key="proof"
        state={editor.proofState === "verified" ? "proof-verified" : "proof-pending"}
        title="Identity & proof settings"
        onClick={onOpenIdentity}
      >
        {editor.proofState === "verified" ? "Proof verified" : "Proof pending"}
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
  const syncStyle = sync.state === "connected" || sync.state === "linked" ? "success" : sync.state === "error" ? "error" : undefined;
  right.push(
    <Chip key="sync" state={syncStyle} title="Cloud sync settings" onClick={onOpenSync}>
      {syncChipText(sync.state, sync.lastPush, sync.identity)}
    </Chip>,
  );
  if (onOpenPalette) {
    right.push(
      <Chip key="palette" title="Command palette (⌘⇧P)" onClick={onOpenPalette}>
        ⌘⇧P
      </Chip>,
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

function Chip({
  state,
  title,
  onClick,
  children,
}: {
  state?: string;
  title?: string;
  onClick?: () => void;
  children: ReactNode;
}) {
  const className = `sb-chip${state ? ` ${state}` : ""}${onClick ? " clickable" : ""}`;
  const glyph = state ? <span className="sb-glyph" aria-hidden="true" /> : null;
  if (onClick) {
    return (
      <button type="button" className={className} title={title} onClick={onClick}>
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
