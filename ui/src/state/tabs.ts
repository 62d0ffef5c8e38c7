// The tab strip's model: ordered tabs, the active key and the recently closed
// note ids. Pure functions so that the hand-over rules are checked without a page.

export interface TabEntry {
  /** The note id, or "draft-…" for a note not saved yet. */
  key: string;
  /** The note id; empty for a draft. */
  id: string;
  title: string;
}

export interface TabsState {
  tabs: TabEntry[];
  activeKey: string | null;
  /** Note ids of closed tabs, oldest first. */
  recentlyClosed: string[];
}

export const RECENTLY_CLOSED_MAX = 20;
export const UNTITLED = "(untitled)";

export function draftKey(nowMs: number, random: () => number = Math.random): string {
  const suffix = random().toString(36).slice(2, 8).padEnd(6, "0");
  return `draft-${nowMs}-${suffix}`;
}

export function isDraftKey(key: string): boolean {
  return key.startsWith("draft-");
}

/** Tabs as restored at start: titles are not stored, and a draft's active key has no tab any more. */
export function restoreTabs(stored: readonly { key: string; id: string }[], activeKey: string | null): TabsState {
  const tabs = stored.map((tab) => ({ key: tab.key, id: tab.id, title: "" }));
  const active = activeKey !== null && tabs.some((tab) => tab.key === activeKey) ? activeKey : null;
  return { tabs, activeKey: active, recentlyClosed: [] };
}

export function addDraftTab(state: TabsState, key: string, title = "New note"): TabsState {
  return { ...state, tabs: [...state.tabs, { key, id: "", title }], activeKey: key };
}

/** Activates the tab of a note, appending one when it has none. */
export function openNoteTab(state: TabsState, id: string, title: string): TabsState {
  const existing = state.tabs.find((tab) => tab.id === id);
  if (existing) return { ...state, activeKey: existing.key };
  return { ...state, tabs: [...state.tabs, { key: id, id, title }], activeKey: id };
}

/**
 * Removes a tab. A closed active tab hands over to the tab now at its position,
 * else the one before it, else none.
 */
export function closeTab(state: TabsState, key: string): TabsState {
  const index = state.tabs.findIndex((tab) => tab.key === key);
  if (index < 0) return state;
  const closed = state.tabs[index]!;
  const tabs = state.tabs.filter((_, i) => i !== index);
  let recentlyClosed = state.recentlyClosed;
  if (closed.id !== "") recentlyClosed = [...recentlyClosed, closed.id].slice(-RECENTLY_CLOSED_MAX);
  let activeKey = state.activeKey;
  if (activeKey === key) activeKey = (tabs[index] ?? tabs[index - 1])?.key ?? null;
  return { tabs, activeKey, recentlyClosed };
}

export function closeTabsOfNotes(state: TabsState, ids: readonly string[]): TabsState {
  const doomed = new Set(ids);
  let next = state;
  for (const tab of state.tabs) if (doomed.has(tab.id)) next = closeTab(next, tab.key);
  return next;
}

/** Takes the last closed note id off the list; null when there is none. */
export function popRecentlyClosed(state: TabsState): { state: TabsState; id: string | null } {
  const id = state.recentlyClosed.at(-1) ?? null;
  if (id === null) return { state, id };
  return { state: { ...state, recentlyClosed: state.recentlyClosed.slice(0, -1) }, id };
}

/** Moves the tab at `from` to `to`: a tab dropped on another takes that tab's place. */
export function moveTab(tabs: readonly TabEntry[], from: number, to: number): TabEntry[] {
  if (from === to || from < 0 || to < 0 || from >= tabs.length || to >= tabs.length) return [...tabs];
  const next = [...tabs];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

/** After a save: the active tab takes the note's id and title; a draft's key becomes the id. */
export function noteSaved(state: TabsState, id: string, title: string): TabsState {
  const shown = title.trim() === "" ? UNTITLED : title;
  const activeKey = state.activeKey;
  if (activeKey === null) return state;
  // A draft saved while another tab of the same note exists would leave two
  // tabs with one key; that other tab gives way.
  const clash = isDraftKey(activeKey) && id !== "" && state.tabs.some((tab) => tab.key === id);
  const base = clash ? state.tabs.filter((tab) => tab.key !== id) : state.tabs;
  let newKey = activeKey;
  const tabs = base.map((tab) => {
    if (tab.key !== activeKey) return tab;
    if (isDraftKey(tab.key) && id !== "") newKey = id;
    return { key: newKey, id, title: shown };
  });
  return { ...state, tabs, activeKey: newKey };
}

/** Restored tabs have no title until the note list arrives. */
export function fillTitles(tabs: readonly TabEntry[], notes: readonly { id: string; title: string }[]): TabEntry[] {
  // Only tabs without a title look their note up: a large vault's list is walked once at most.
  const wanted = new Set(tabs.filter((tab) => tab.title === "" && tab.id !== "").map((tab) => tab.id));
  if (wanted.size === 0) return tabs as TabEntry[];
  const titles = new Map<string, string>();
  for (const note of notes) if (wanted.has(note.id)) titles.set(note.id, note.title);
  let changed = false;
  const next = tabs.map((tab) => {
    if (tab.title !== "" || tab.id === "") return tab;
    const title = titles.get(tab.id);
    if (!title) return tab;
    changed = true;
    return { ...tab, title };
  });
  return changed ? next : (tabs as TabEntry[]);
}

export function activeTab(state: TabsState): TabEntry | undefined {
  return state.tabs.find((tab) => tab.key === state.activeKey);
}
