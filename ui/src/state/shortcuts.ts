// The root's keyboard chords (⌘ on macOS, Ctrl elsewhere), tried in order.

export type ShortcutAction =
  | { kind: "new-note" }
  | { kind: "focus-search" }
  | { kind: "palette" }
  | { kind: "cheat-sheet" }
  | { kind: "toggle-inspector" }
  | { kind: "toggle-sidebar" }
  | { kind: "toggle-notelist" }
  | { kind: "toggle-statusbar" }
  | { kind: "text-bigger" }
  | { kind: "text-smaller" }
  | { kind: "text-reset" }
  | { kind: "reopen-tab" }
  | { kind: "daily-note" }
  | { kind: "template-picker" }
  | { kind: "toggle-typewriter" }
  | { kind: "new-tab" }
  | { kind: "close-tab" }
  | { kind: "tab"; index: number }
  | { kind: "toggle-focus" }
  | { kind: "toggle-settings" };

export interface KeyChord {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

type Row = [test: (chord: KeyChord) => boolean, action: (chord: KeyChord) => ShortcutAction];

const plain = (letter: string) => (c: KeyChord) => c.key === letter;
const shifted = (letter: string) => (c: KeyChord) => c.shiftKey && c.key.toLowerCase() === letter;
// Option changes the character on a macOS keyboard, so its product counts too.
const option = (...keys: string[]) => (c: KeyChord) => c.altKey && keys.includes(c.key);
const fixed = (action: ShortcutAction) => () => action;

const ROWS: Row[] = [
  [plain("n"), fixed({ kind: "new-note" })],
  [plain("k"), fixed({ kind: "focus-search" })],
  [shifted("p"), fixed({ kind: "palette" })],
  [plain("/"), fixed({ kind: "cheat-sheet" })],
  [option("i", "I", "ˆ"), fixed({ kind: "toggle-inspector" })],
  [option("1", "¡"), fixed({ kind: "toggle-sidebar" })],
  [option("2", "™"), fixed({ kind: "toggle-notelist" })],
  [option("s", "S", "ß"), fixed({ kind: "toggle-statusbar" })],
  [(c) => c.key === "=" || c.key === "+", fixed({ kind: "text-bigger" })],
  [(c) => c.key === "-" || c.key === "_", fixed({ kind: "text-smaller" })],
  [plain("0"), fixed({ kind: "text-reset" })],
  [shifted("t"), fixed({ kind: "reopen-tab" })],
  [shifted("d"), fixed({ kind: "daily-note" })],
  [shifted("n"), fixed({ kind: "template-picker" })],
  [option("t", "T", "†"), fixed({ kind: "toggle-typewriter" })],
  [plain("t"), fixed({ kind: "new-tab" })],
  [plain("w"), fixed({ kind: "close-tab" })],
  [(c) => c.key.length === 1 && c.key >= "1" && c.key <= "9", (c) => ({ kind: "tab", index: Number(c.key) - 1 })],
  [plain("."), fixed({ kind: "toggle-focus" })],
  [plain(","), fixed({ kind: "toggle-settings" })],
];

export function matchShortcut(chord: KeyChord): ShortcutAction | null {
  if (!chord.metaKey && !chord.ctrlKey) return null;
  for (const [test, action] of ROWS) if (test(chord)) return action(chord);
  return null;
}
