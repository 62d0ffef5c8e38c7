import { Fragment, useEffect } from "react";
import { IS_MAC } from "../../state/keys";

// "mod" is ⌘ (Ctrl off macOS), "alt" ⌥ (Alt), "shift" ⇧ (Shift); anything else is shown as written.
type Key = "mod" | "alt" | "shift" | (string & {});

const GROUPS: { title: string; rows: [string, Key[]][] }[] = [
  {
    title: "Navigation",
    rows: [
      ["Focus search", ["mod", "K"]],
      ["Command palette", ["mod", "shift", "P"]],
      ["New note", ["mod", "N"]],
      ["Keyboard cheat sheet", ["mod", "/"]],
    ],
  },
  {
    title: "Tabs",
    rows: [
      ["New tab", ["mod", "T"]],
      ["Close tab", ["mod", "W"]],
      ["Reopen closed tab", ["mod", "shift", "T"]],
      ["Jump to tab 1–9", ["mod", "1–9"]],
    ],
  },
  {
    title: "Panes",
    rows: [
      ["Focus mode (hide all chrome)", ["mod", "."]],
      ["Typewriter mode (center caret)", ["alt", "mod", "T"]],
      ["Settings", ["mod", ","]],
      ["Toggle sidebar", ["alt", "mod", "1"]],
      ["Toggle note list", ["alt", "mod", "2"]],
      ["Toggle inspector", ["alt", "mod", "I"]],
    ],
  },
  {
    title: "Editor text size",
    rows: [
      ["Bigger", ["mod", "+"]],
      ["Smaller", ["mod", "−"]],
      ["Reset", ["mod", "0"]],
    ],
  },
  {
    title: "Editing",
    rows: [
      ["Save", ["mod", "S"]],
      ["Toggle Markdown / Rich text", ["mod", "E"]],
      ["Toggle preview (markdown mode)", ["mod", "P"]],
      ["Wikilink", ["[", "[", "Title", "]", "]"]],
    ],
  },
  {
    title: "View",
    rows: [
      ["Graph view", ["via palette"]],
      ["Quick capture (global)", ["mod", "shift", "Space"]],
    ],
  },
  {
    title: "Proofs & sync",
    rows: [
      ["Prove on Solana", ["toolbar button"]],
      ["Sync settings", ["status bar"]],
    ],
  },
];

export function keyCapText(key: Key, mac: boolean = IS_MAC): string {
  if (key === "mod") return mac ? "⌘" : "Ctrl";
  if (key === "alt") return mac ? "⌥" : "Alt";
  if (key === "shift") return mac ? "⇧" : "Shift";
  return key;
}

const Cap = ({ k }: { k: Key }) => <kbd className="kbd">{keyCapText(k)}</kbd>;

export function CheatSheet({ onClose }: { onClose: () => void }) {
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  return (
    <div
      className="cheatsheet-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="cheatsheet" role="dialog" aria-modal="true" aria-label="Keyboard shortcuts">
        <h3>Keyboard shortcuts</h3>
        {GROUPS.map((group) => (
          <div key={group.title} className="cs-group">
            <div className="cs-group-title">{group.title}</div>
            {group.rows.map(([label, keys]) => (
              <div key={label} className="cs-row">
                <span className="cs-label">{label}</span>
                <span className="cs-keys">
                  {keys.map((key, index) => (
                    <Cap key={index} k={key} />
                  ))}
                </span>
              </div>
            ))}
          </div>
        ))}
        <div className="cs-hint">
          Esc to close · <Cap k="mod" />
          <Cap k="/" /> to reopen · <Fragment>{keyCapText("alt")}</Fragment> is Option on macOS
        </div>
      </div>
    </div>
  );
}
