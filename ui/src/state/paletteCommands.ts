// The palette's command list: the root's fixed commands in their order, then one
// "open-" command for each of the first 50 notes.
import type { NoteSummary } from "../records";
import { findAction, shownKeys, type Action, type ActionId } from "./actions";
import type { PaletteCommand } from "./palette";

/** Commands of the palette that no key chord runs. */
export type PaletteOnlyId = "identity" | "trash" | "diagnostics" | "switch-vault" | "all-notes";

interface Fixed {
  id: string;
  label: string;
  /** The action it runs, whose chord is its hint. */
  action?: ActionId;
  /** An action that runs it without giving a hint. */
  silent?: ActionId;
}

const NOTES_LISTED = 50;

function fixedCommands(focus: boolean, typewriter: boolean): Fixed[] {
  return [
    { id: "new-note", label: "New note", action: "new-note" },
    { id: "new-tab", label: "New tab", action: "new-tab" },
    { id: "daily-note", label: "Open today's daily note", action: "daily-note" },
    { id: "close-tab", label: "Close tab", action: "close-tab" },
    { id: "reopen-tab", label: "Reopen closed tab", action: "reopen-tab" },
    { id: "focus-search", label: "Focus search", action: "focus-search" },
    { id: "zoom-in", label: "Editor text: bigger", action: "zoom-in" },
    { id: "zoom-out", label: "Editor text: smaller", action: "zoom-out" },
    { id: "zoom-reset", label: "Editor text: reset", action: "zoom-reset" },
    { id: "focus-mode", label: focus ? "Exit focus mode" : "Focus mode", action: "focus-mode" },
    { id: "typewriter-mode", label: typewriter ? "Exit typewriter mode" : "Typewriter mode", action: "typewriter-mode" },
    { id: "toggle-sidebar", label: "Toggle sidebar (folders + tags)", action: "toggle-sidebar" },
    { id: "toggle-notelist", label: "Toggle note list", action: "toggle-notelist" },
    { id: "toggle-statusbar", label: "Toggle status bar (E2E / sync / proof)", action: "toggle-statusbar" },
    { id: "inspector", label: "Toggle inspector panel", action: "inspector" },
    { id: "identity", label: "Identity & proof settings…" },
    { id: "settings", label: "Settings", action: "settings" },
    { id: "trash", label: "Open Trash" },
    { id: "templates", label: "New from template…", action: "templates" },
    { id: "diagnostics", label: "Run diagnostics (test bot)" },
    { id: "switch-vault", label: "Switch vault (lock current)" },
    { id: "lock", label: "Lock vault", silent: "lock" },
    { id: "all-notes", label: "Go to: All notes" },
  ];
}

export interface PaletteInputs {
  actions: readonly Action[];
  paletteOnly: Record<PaletteOnlyId, () => void>;
  focus: boolean;
  typewriter: boolean;
  notes: readonly NoteSummary[];
  openNote: (id: string) => void;
}

export function paletteCommands({ actions, paletteOnly, focus, typewriter, notes, openNote }: PaletteInputs): PaletteCommand[] {
  const fixed = fixedCommands(focus, typewriter).map(({ id, label, action, silent }): PaletteCommand => {
    const bound = action ?? silent;
    const run = bound ? () => void findAction(actions, bound).run() : paletteOnly[id as PaletteOnlyId];
    const hint = action ? shownKeys(action) || undefined : undefined;
    return { id, label, hint, run };
  });
  const opens = notes.slice(0, NOTES_LISTED).map(
    (note): PaletteCommand => ({
      id: `open-${note.id}`,
      label: `Open note: ${note.title || "(untitled)"}`,
      hint: note.tags.length > 0 ? note.tags.map((tag) => `#${tag}`).join(" ") : undefined,
      run: () => openNote(note.id),
    }),
  );
  return [...fixed, ...opens];
}
