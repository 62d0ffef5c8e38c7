// Preferences kept in the web view's local storage. Storage may be missing,
// full or refuse access, and any value may have been written by an older build
// or by hand: every read falls back to its default and every write is best effort.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export const KEYS = {
  showSidebar: "quorvel-show-sidebar",
  showStatusbar: "quorvel-show-statusbar",
  typewriter: "quorvel-typewriter",
  tabs: "quorvel-tabs",
  tabsActive: "quorvel-tabs-active",
  tabsVault: "quorvel-tabs-vault",
  notelistWidth: "quorvel-notelist-w",
  editorFontSize: "quorvel-editor-font-size",
  settings: "quorvel-settings",
  sidebarView: "quorvel-sidebar-view",
  favoriteFolders: "quorvel-favorite-folders",
  foldersExpanded: "quorvel-folders-expanded",
  tagsExpanded: "quorvel-tags-expanded",
  notelistSort: "quorvel-notelist-sort",
  notelistDensity: "quorvel-notelist-density",
  paletteRecents: "quorvel-palette-recents",
  editMode: "quorvel-edit-mode",
  viewMode: "quorvel-view-mode",
} as const;

export const NOTELIST_WIDTH = { min: 160, max: 480, initial: 220 } as const;
export const EDITOR_FONT_SIZE = { min: 11, max: 22, initial: 14.5 } as const;
export const SIDEBAR_WIDTH = { min: 200, max: 500, initial: 260 } as const;
export const AUTO_SYNC_INTERVAL = { min: 15, initial: 60 } as const;
export const PALETTE_RECENTS_MAX = 6;

/** What an interval field holds after an edit: the number typed, 60 when none, at least 15. */
export function intervalFromField(text: string): number {
  const value = Math.round(Number(text));
  const typed = Number.isFinite(value) && value !== 0 ? value : AUTO_SYNC_INTERVAL.initial;
  return Math.max(AUTO_SYNC_INTERVAL.min, typed);
}

function browserStore(): KeyValueStore | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

let store: KeyValueStore | null | undefined;

function current(): KeyValueStore | null {
  if (store === undefined) store = browserStore();
  return store;
}

/** Tests hand in their own store; `undefined` goes back to the browser's. */
export function useStoreForTesting(replacement: KeyValueStore | null | undefined): void {
  store = replacement;
}

export function readRaw(key: string): string | null {
  try {
    return current()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeRaw(key: string, value: string): void {
  try {
    current()?.setItem(key, value);
  } catch {
    // storage full or refused: the preference simply does not persist
  }
}

export function removeRaw(key: string): void {
  try {
    current()?.removeItem(key);
  } catch {
    // as above
  }
}

function readJson(key: string): unknown {
  const raw = readRaw(key);
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return undefined;
  }
}

function readStringList(key: string): string[] {
  const value = readJson(key);
  if (!Array.isArray(value)) return [];
  return value.filter((item): item is string => typeof item === "string");
}

function readChoice<T extends string>(key: string, choices: readonly T[], fallback: T): T {
  const raw = readRaw(key);
  return (choices as readonly string[]).includes(raw ?? "") ? (raw as T) : fallback;
}

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** A stored number, or null when absent or not a finite number. */
function readNumber(key: string): number | null {
  const raw = readRaw(key);
  if (raw === null || raw.trim() === "") return null;
  const value = Number(raw);
  return Number.isFinite(value) ? value : null;
}

// Pane flags and typewriter mode.

export const readShowSidebar = (): boolean => readRaw(KEYS.showSidebar) !== "0";
export const readShowStatusbar = (): boolean => readRaw(KEYS.showStatusbar) !== "0";
export const readTypewriter = (): boolean => readRaw(KEYS.typewriter) === "1";
export const writeFlag = (key: string, on: boolean): void => writeRaw(key, on ? "1" : "0");

// Tabs.

export interface StoredTab {
  key: string;
  id: string;
}

export function readStoredTabs(): StoredTab[] {
  const value = readJson(KEYS.tabs);
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const tabs: StoredTab[] = [];
  for (const item of value) {
    if (typeof item !== "object" || item === null) continue;
    const { key, id } = item as { key?: unknown; id?: unknown };
    // Drafts are never stored; an empty id or a repeated key could only come
    // from a damaged value and would make tabs that cannot be told apart.
    if (typeof key !== "string" || typeof id !== "string" || key === "" || id === "") continue;
    if (seen.has(key)) continue;
    seen.add(key);
    tabs.push({ key, id });
  }
  return tabs;
}

export function writeStoredTabs(tabs: readonly { key: string; id: string }[]): void {
  const stored = tabs.filter((tab) => tab.id !== "").map((tab) => ({ key: tab.key, id: tab.id }));
  writeRaw(KEYS.tabs, JSON.stringify(stored));
}

export function readActiveTabKey(): string | null {
  const raw = readRaw(KEYS.tabsActive);
  return raw === null || raw === "" ? null : raw;
}

export function writeActiveTabKey(key: string | null): void {
  if (key === null) removeRaw(KEYS.tabsActive);
  else writeRaw(KEYS.tabsActive, key);
}

/** The vault whose notes the stored tabs show; null when unknown (tabs stored by an older build). */
export function readTabsVault(): string | null {
  const raw = readRaw(KEYS.tabsVault);
  return raw === null || raw === "" ? null : raw;
}

export function writeTabsVault(vaultId: string): void {
  writeRaw(KEYS.tabsVault, vaultId);
}

// Sizes.

export function readNotelistWidth(): number | null {
  const value = readNumber(KEYS.notelistWidth);
  return value === null ? null : clamp(Math.round(value), NOTELIST_WIDTH.min, NOTELIST_WIDTH.max);
}

export function clampNotelistWidth(px: number): number {
  return clamp(Math.round(px), NOTELIST_WIDTH.min, NOTELIST_WIDTH.max);
}

export function readEditorFontSize(): number | null {
  const value = readNumber(KEYS.editorFontSize);
  return value === null ? null : clampEditorFontSize(value);
}

export function clampEditorFontSize(px: number): number {
  return clamp(px, EDITOR_FONT_SIZE.min, EDITOR_FONT_SIZE.max);
}

export function clampSidebarWidth(px: number): number {
  return clamp(Math.round(px), SIDEBAR_WIDTH.min, SIDEBAR_WIDTH.max);
}

// Interface settings.

export type Theme = "system" | "dark" | "light";

export interface UiSettings {
  theme: Theme;
  auto_sync_interval: number;
  sidebar_width: number;
}

export const DEFAULT_SETTINGS: UiSettings = {
  theme: "system",
  auto_sync_interval: AUTO_SYNC_INTERVAL.initial,
  sidebar_width: SIDEBAR_WIDTH.initial,
};

/** The defaults overlaid with each stored field that is usable on its own. */
export function readSettings(): UiSettings {
  const value = readJson(KEYS.settings);
  const settings = { ...DEFAULT_SETTINGS };
  if (typeof value !== "object" || value === null || Array.isArray(value)) return settings;
  const stored = value as Record<string, unknown>;
  if (stored.theme === "system" || stored.theme === "dark" || stored.theme === "light") {
    settings.theme = stored.theme;
  }
  if (typeof stored.auto_sync_interval === "number" && Number.isFinite(stored.auto_sync_interval)) {
    settings.auto_sync_interval = Math.max(AUTO_SYNC_INTERVAL.min, Math.round(stored.auto_sync_interval));
  }
  if (typeof stored.sidebar_width === "number" && Number.isFinite(stored.sidebar_width)) {
    settings.sidebar_width = clampSidebarWidth(stored.sidebar_width);
  }
  return settings;
}

export function writeSettings(settings: UiSettings): void {
  writeRaw(KEYS.settings, JSON.stringify(settings));
}

// Preferences of the sidebar, note list, palette and editor.

export const readSidebarView = () => readChoice(KEYS.sidebarView, ["folders", "tags"] as const, "folders");
export const readFavoriteFolders = (): string[] => readStringList(KEYS.favoriteFolders);
export const readFoldersExpanded = (): string[] => readStringList(KEYS.foldersExpanded);
export const readNotelistSort = () => readChoice(KEYS.notelistSort, ["updated", "title"] as const, "updated");
export const readNotelistDensity = () =>
  readChoice(KEYS.notelistDensity, ["compact", "dense", "cozy"] as const, "compact");
export const readPaletteRecents = (): string[] => readStringList(KEYS.paletteRecents).slice(0, PALETTE_RECENTS_MAX);
export const readEditMode = () => readChoice(KEYS.editMode, ["markdown", "richtext"] as const, "markdown");
export const readViewMode = () => readChoice(KEYS.viewMode, ["edit", "split", "preview"] as const, "split");

// Tag names are vault content and local storage lies outside the encrypted
// vault, so the expanded tags are kept for the page's life only. A value left
// by a build that did store them is removed on first use.
const tagsExpanded = new Set<string>();
let staleTagsCleared = false;

export function readTagsExpanded(): string[] {
  if (!staleTagsCleared) {
    staleTagsCleared = true;
    if (readRaw(KEYS.tagsExpanded) !== null) removeRaw(KEYS.tagsExpanded);
  }
  return [...tagsExpanded];
}

export function writeTagsExpanded(tags: Iterable<string>): void {
  tagsExpanded.clear();
  for (const tag of tags) tagsExpanded.add(tag);
}
