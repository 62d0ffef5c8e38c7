import { useEscapeCloses } from "../widgets/useEscapeCloses";
import { keyHint } from "../../state/keys";

// Each key is one cap, written as on macOS; the cap shows it as this system names it.
type Key = string;

const GROUPS: { title: string; rows: [string, Key[]][] }[] = [
  {
    title: "Navigation",
    rows: [
      ["Focus search", ["⌘", "K"]],
      ["Command palette", ["⌘", "⇧", "P"]],
      ["New note", ["⌘", "N"]],
      ["Keyboard cheat sheet", ["⌘", "/"]],
    ],
  },
  {
    title: "Tabs",
    rows: [
      ["New tab", ["⌘", "T"]],
      ["Close tab", ["⌘", "W"]],
      ["Reopen closed tab", ["⌘", "⇧", "T"]],
      ["Jump to tab 1–9", ["⌘", "1–9"]],
    ],
  },
  {
    title: "Panes",
    rows: [
      ["Focus mode (hide all chrome)", ["⌘", "."]],
      ["Typewriter mode (center caret)", ["⌥", "⌘", "T"]],
      ["Settings", ["⌘", ","]],
      ["Toggle sidebar", ["⌥", "⌘", "1"]],
      ["Toggle note list", ["⌥", "⌘", "2"]],
      ["Toggle inspector", ["⌥", "⌘", "I"]],
    ],
  },
  {
    title: "Editor text size",
    rows: [
      ["Bigger", ["⌘", "+"]],
      ["Smaller", ["⌘", "−"]],
      ["Reset", ["⌘", "0"]],
    ],
  },
  {
    title: "Editing",
    rows: [
      ["Save", ["⌘", "S"]],
      ["Toggle Markdown / Rich text", ["⌘", "E"]],
      ["Toggle preview (markdown mode)", ["⌘", "P"]],
      ["Wikilink", ["[", "[", "Title", "]", "]"]],
    ],
  },
  {
    title: "View",
    rows: [
      ["Graph view", ["via palette"]],
      ["Quick capture (global)", ["⌘", "⇧", "Space"]],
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

const Cap = ({ k }: { k: Key }) => <kbd className="kbd">{keyHint(k)}</kbd>;

export function CheatSheet({ onClose }: { onClose: () => void }) {
  useEscapeCloses(onClose);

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
          Esc to close · <Cap k="⌘" />
          <Cap k="/" /> to reopen · {keyHint("⌥")} is Option on macOS
        </div>
      </div>
    </div>
  );
}
