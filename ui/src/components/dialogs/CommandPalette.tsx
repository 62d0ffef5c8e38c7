import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useEscapeCloses } from "../widgets/useEscapeCloses";
import { paletteRows, rememberRun, type PaletteCommand } from "../../state/palette";
import { readPaletteRecents } from "../../state/storage";

interface Props {
  commands: readonly PaletteCommand[];
  onClose: () => void;
}

export function CommandPalette({ commands, onClose }: Props) {
  useEscapeCloses(onClose);
  // Read once per opening: a command run now shows up first next time.
  const [recents] = useState(readPaletteRecents);
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const { rows, recentHeading } = useMemo(() => paletteRows(commands, query, recents), [commands, query, recents]);

  useEffect(() => input.current?.focus(), []);
  useEffect(() => {
    list.current?.querySelector(".palette-row.selected")?.scrollIntoView({ block: "nearest" });
  }, [selected]);

  const run = (command: PaletteCommand | undefined) => {
    if (!command) return;
    rememberRun(command.id);
    onClose();
    command.run();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setSelected((at) => Math.min(rows.length - 1, at + 1));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setSelected((at) => Math.max(0, at - 1));
    } else if (event.key === "Enter") {
      event.preventDefault();
      run(rows[selected]);
    }
  };

  return (
    <div
      className="palette-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="palette" role="dialog" aria-modal="true" aria-label="Command palette" onKeyDown={onKeyDown}>
        <input
          ref={input}
          className="palette-input"
          placeholder="Run a command…"
          value={query}
          onChange={(event) => {
            setQuery(event.target.value);
            setSelected(0);
          }}
        />
        <div className="palette-list" role="listbox" ref={list}>
          {recentHeading && <div className="palette-heading">Recent</div>}
          {rows.length === 0 && (
            <div className="palette-empty">No matches. Try removing words — fuzzy search matches any subset.</div>
          )}
          {rows.map((command, index) => (
            <div
              key={command.id}
              role="option"
              aria-selected={index === selected}
              className={`palette-row${index === selected ? " selected" : ""}`}
              onMouseMove={() => setSelected(index)}
              onClick={() => run(command)}
            >
              <span className="palette-label">{command.label}</span>
              {command.hint && <span className="palette-hint">{command.hint}</span>}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
