import { describe, expect, it } from "vitest";
import { ACTIONS, bindActions, type ActionId } from "./actions";
import { paletteCommands, type PaletteOnlyId } from "./paletteCommands";

const ran: string[] = [];
const actions = bindActions(
  Object.fromEntries(ACTIONS.map((action) => [action.id, () => void ran.push(action.id)])) as Record<ActionId, () => void>,
);
const paletteOnly = Object.fromEntries(
  (["identity", "trash", "diagnostics", "switch-vault", "all-notes"] as PaletteOnlyId[]).map((id) => [id, () => void ran.push(id)]),
) as Record<PaletteOnlyId, () => void>;
const note = (n: number, tags: string[] = []) => ({ id: `n${n}`, title: n === 0 ? "" : `Note ${n}`, folder_id: null, tags, updated_at: n, pinned: false });

describe("palette commands", () => {
  const list = (focus = false, typewriter = false, notes = [note(0), note(1, ["a", "b"])]) =>
    paletteCommands({ actions, paletteOnly, focus, typewriter, notes, openNote: (id) => void ran.push(`open ${id}`) });

  it("are the fixed commands in order, with chords as hints off macOS, then one per note", () => {
    expect(list().map((c) => [c.id, c.label, c.hint ?? null])).toEqual([
      ["new-note", "New note", "Ctrl+N"],
      ["new-tab", "New tab", "Ctrl+T"],
      ["daily-note", "Open today's daily note", "Ctrl+⇧D"],
      ["close-tab", "Close tab", "Ctrl+W"],
      ["reopen-tab", "Reopen closed tab", "Ctrl+⇧T"],
      ["focus-search", "Focus search", "Ctrl+K"],
      ["zoom-in", "Editor text: bigger", "Ctrl++"],
      ["zoom-out", "Editor text: smaller", "Ctrl+−"],
      ["zoom-reset", "Editor text: reset", "Ctrl+0"],
      ["focus-mode", "Focus mode", "Ctrl+."],
      ["typewriter-mode", "Typewriter mode", "Alt+Ctrl+T"],
      ["toggle-sidebar", "Toggle sidebar (folders + tags)", "Alt+Ctrl+1"],
      ["toggle-notelist", "Toggle note list", "Alt+Ctrl+2"],
      ["toggle-statusbar", "Toggle status bar (E2E / sync / proof)", "Alt+Ctrl+S"],
      ["inspector", "Toggle inspector panel", "Alt+Ctrl+I"],
      ["graph", "Open graph view", null],
      ["sync", "Cloud sync settings…", null],
      ["identity", "Identity & proof settings…", null],
      ["settings", "Settings", "Ctrl+,"],
      ["trash", "Open Trash", null],
      ["templates", "New from template…", "Ctrl+⇧N"],
      ["diagnostics", "Run diagnostics (test bot)", null],
      ["switch-vault", "Switch vault (lock current)", null],
      ["lock", "Lock vault", null],
      ["all-notes", "Go to: All notes", null],
      ["open-n0", "Open note: (untitled)", null],
      ["open-n1", "Open note: Note 1", "#a #b"],
    ]);
  });

  it("name the modes by what running them does", () => {
    const labels = list(true, true).map((c) => c.label);
    expect(labels).toContain("Exit focus mode");
    expect(labels).toContain("Exit typewriter mode");
  });

  it("run their action, and list only the first 50 notes", () => {
    ran.length = 0;
    const commands = list(false, false, Array.from({ length: 60 }, (_, i) => note(i + 1)));
    for (const id of ["lock", "switch-vault", "inspector", "trash", "open-n3"]) commands.find((c) => c.id === id)!.run();
    expect(ran).toEqual(["lock", "switch-vault", "inspector", "trash", "open n3"]);
    expect(commands.filter((c) => c.id.startsWith("open-"))).toHaveLength(50);
  });
});
