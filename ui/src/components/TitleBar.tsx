import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useEscapeCloses } from "./widgets/useEscapeCloses";
import { host } from "../host/host";
import { keysText, type Action } from "../state/actions";
import { IS_MAC } from "../state/keys";

export interface PaneToggle {
  /** "sidebar" or "note list", as the tooltip names it. */
  label: string;
  accessibleName: string;
  action: Action;
  shown: boolean;
  icon: ReactNode;
}

interface Props {
  title: string;
  panes: PaneToggle[];
  focusMode: boolean;
  typewriter: boolean;
  /** The view-mode menu's items after "Default". */
  modeActions: { focus: Action; typewriter: Action };
  /** Ends both modes. */
  onDefault: () => void;
}

const NOT_DRAGGABLE = "button, input, select, textarea, a, [data-no-drag]";

export function TitleBar({ title, panes, focusMode, typewriter, modeActions, onDefault }: Props) {
  const [menuOpen, setMenuOpen] = useState(false);
  useEscapeCloses(() => setMenuOpen(false), menuOpen);
  const rightRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menuOpen) return;
    const close = (event: globalThis.MouseEvent) => {
      if (!rightRef.current?.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [menuOpen]);

  function onMouseDown(event: MouseEvent<HTMLDivElement>) {
    if (event.button !== 0) return;
    if ((event.target as Element).closest(NOT_DRAGGABLE)) return;
    const call = event.detail === 2 ? host().toggleMaximize() : host().startDrag();
    call.catch(() => undefined);
  }

  const mode = focusMode ? "Focus" : typewriter ? "Typewriter" : "Default";
  const choose = (action: () => unknown) => () => {
    action();
    setMenuOpen(false);
  };

  return (
    <div className={`title-bar${IS_MAC ? "" : " no-overlay"}`} onMouseDown={onMouseDown}>
      <div className="title-bar-left">
        {panes.map((pane) => (
          <button
            key={pane.label}
            type="button"
            className={`tb-toggle${pane.shown ? " active" : ""}`}
            title={`${pane.shown ? "Hide" : "Show"} ${pane.label} (${keysText(pane.action)})`}
            aria-label={pane.accessibleName}
            onClick={() => pane.action.run()}
          >
            {pane.icon}
          </button>
        ))}
      </div>
      <div className="title-text">{title}</div>
      <div className="title-bar-right" ref={rightRef}>
        <button
          type="button"
          className={`tb-mode-button${focusMode || typewriter ? " active" : ""}`}
          title="View mode"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          <ModeIcon />
          <span>{mode}</span>
          <span aria-hidden="true">▾</span>
        </button>
        {menuOpen && (
          <div className="tb-mode-menu" role="menu">
            <ModeItem label="Default" hint="restore chrome" marked={!focusMode && !typewriter} onClick={choose(onDefault)} />
            <ModeItem label={modeActions.focus.title} hint={keysText(modeActions.focus)} marked={focusMode} onClick={choose(modeActions.focus.run)} />
            <ModeItem
              label={modeActions.typewriter.title}
              hint={keysText(modeActions.typewriter)}
              marked={typewriter}
              onClick={choose(modeActions.typewriter.run)}
            />
          </div>
        )}
      </div>
    </div>
  );
}

function ModeItem({ label, hint, marked, onClick }: { label: string; hint: string; marked: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      role="menuitemcheckbox"
      aria-checked={marked}
      className={`tb-mode-item${marked ? " active" : ""}`}
      onClick={onClick}
    >
      <span>{label}</span>
      <span className="tb-hint">{hint}</span>
    </button>
  );
}

function ModeIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 16 16" aria-hidden="true">
      <rect x="1.5" y="2.5" width="13" height="11" rx="2" fill="none" stroke="currentColor" />
      <path d="M4 6h8M4 9h5" stroke="currentColor" />
    </svg>
  );
}
