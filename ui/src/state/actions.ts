// The page's actions: what the keyboard chords, the tray's events and the menus
// run, and what a hint shows for each. The catalogue holds what never changes
// (name, title, keys); the root binds each action to what it does at the moment.
import { chordMatches, formatChord, type Chord, type KeyPress } from "./keys";

export interface ActionInfo {
  id: string;
  title: string;
  keys: Chord | null;
}

export interface Action extends ActionInfo {
  /** Returns false when there was nothing to act on; a chord then keeps its default. */
  run: () => boolean | void;
}

const TAB_POSITIONS = [1, 2, 3, 4, 5, 6, 7, 8, 9] as const;
export type TabActionId = `tab-${(typeof TAB_POSITIONS)[number]}`;

// In the order chords are tried: an Option chord comes before the plain chord
// of the same key.
const CATALOGUE = [
  { id: "new-note", title: "New note", keys: { key: "n" } },
  { id: "focus-search", title: "Focus search", keys: { key: "k" } },
  { id: "palette", title: "Command palette", keys: { key: "p", shift: true } },
  { id: "cheat-sheet", title: "Keyboard cheat sheet", keys: { key: "/" } },
  { id: "inspector", title: "Toggle inspector panel", keys: { key: "i", alt: true, also: ["ˆ"] } },
  { id: "toggle-sidebar", title: "Toggle sidebar (folders + tags)", keys: { key: "1", alt: true, also: ["¡"] } },
  { id: "toggle-notelist", title: "Toggle note list", keys: { key: "2", alt: true, also: ["™"] } },
  { id: "toggle-statusbar", title: "Toggle status bar", keys: { key: "s", alt: true, also: ["ß"] } },
  { id: "zoom-in", title: "Editor text: bigger", keys: { key: "=", also: ["+"], label: "+" } },
  { id: "zoom-out", title: "Editor text: smaller", keys: { key: "-", also: ["_"], label: "−" } },
  { id: "zoom-reset", title: "Editor text: reset", keys: { key: "0" } },
  { id: "reopen-tab", title: "Reopen closed tab", keys: { key: "t", shift: true } },
  { id: "daily-note", title: "Open today's daily note", keys: { key: "d", shift: true } },
  { id: "templates", title: "New from template…", keys: { key: "n", shift: true } },
  { id: "typewriter-mode", title: "Typewriter mode", keys: { key: "t", alt: true, also: ["†"] } },
  { id: "new-tab", title: "New tab", keys: { key: "t" } },
  { id: "close-tab", title: "Close tab", keys: { key: "w" } },
  ...TAB_POSITIONS.map((n) => ({ id: `tab-${n}` as TabActionId, title: `Go to tab ${n}`, keys: { key: String(n) } })),
  { id: "focus-mode", title: "Focus mode", keys: { key: "." } },
  { id: "settings", title: "Settings", keys: { key: "," } },
  { id: "graph", title: "Open graph view", keys: null },
  { id: "lock", title: "Lock vault", keys: null },
] as const satisfies readonly ActionInfo[];

export type ActionId = (typeof CATALOGUE)[number]["id"];

export const ACTIONS: readonly ActionInfo[] = CATALOGUE;

const byId = new Map<string, ActionInfo>(ACTIONS.map((action) => [action.id, action]));

/** An action's keys as shown, such as "Ctrl+N" or "⌘N"; empty when it has none. */
export function keysText(action: ActionInfo | undefined): string {
  return action?.keys ? formatChord(action.keys) : "";
}

export function shownKeys(id: ActionId): string {
  return keysText(byId.get(id));
}

/** The catalogue with each action bound to what it does. */
export function bindActions(runners: Record<ActionId, () => boolean | void>): Action[] {
  return ACTIONS.map((info) => ({ ...info, run: runners[info.id as ActionId] }));
}

/** The first action whose chord the key press is. */
export function actionForKey(actions: readonly Action[], press: KeyPress): Action | null {
  return actions.find((action) => action.keys !== null && chordMatches(action.keys, press)) ?? null;
}

export function findAction(actions: readonly Action[], id: ActionId): Action {
  const action = actions.find((candidate) => candidate.id === id);
  if (!action) throw new Error(`no action ${id}`);
  return action;
}

export function runAction(actions: readonly Action[], id: ActionId): boolean {
  return findAction(actions, id).run() !== false;
}
