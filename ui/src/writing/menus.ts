// The two completion menus of the text area and the keys that the writing aids
// take, in order: an open menu's keys, then pairs, then list continuation.
import type { NoteSummary } from "../records";
import { completionRows, wikilinkQuery } from "./completion";
import { caretAt, replaceRange, type Caret, type TextEdit, type TextState } from "./edit";
import { continueList } from "./lists";
import { pairEdit } from "./pairs";
import { slashQuery, slashRows, type SlashCommand } from "./slash";

export interface Menu {
  /** Where the text that a pick replaces begins. */
  start: number;
  query: string;
  /** The active row. */
  selected: number;
}

export interface Menus {
  slash: Menu | null;
  wikilink: Menu | null;
}

export const CLOSED: Menus = { slash: null, wikilink: null };

/** The menus after the text changed: each opened, renewed (selection back to the first row) or closed. */
export function menusAt(text: string, caret: number): Menus {
  const slash = slashQuery(text, caret);
  const wikilink = wikilinkQuery(text, caret);
  return {
    slash: slash && { ...slash, selected: 0 },
    wikilink: wikilink && { ...wikilink, selected: 0 },
  };
}

export type MenuRows = { kind: "slash"; rows: SlashCommand[] } | { kind: "wikilink"; rows: NoteSummary[] };

/** The rows of the menu shown; the slash menu wins when both are open. */
export function menuRows(menus: Menus, notes: readonly NoteSummary[]): MenuRows | null {
  if (menus.slash) return { kind: "slash", rows: slashRows(menus.slash.query) };
  if (menus.wikilink) return { kind: "wikilink", rows: completionRows(notes, menus.wikilink.query) };
  return null;
}

export interface KeyInput {
  key: string;
  shiftKey: boolean;
}

export interface KeyOutcome {
  /** The key's ordinary effect is replaced. */
  handled: boolean;
  edit: TextEdit | null;
  /** New menu state when the key changed it; after an edit the menus are read again from the text. */
  menus: Menus | null;
}

const PASS: KeyOutcome = { handled: false, edit: null, menus: null };

export function caretOf(state: TextState): Caret {
  return caretAt(state.text, state.selectionStart);
}

/** The edit that picking row `index` of the menu shown makes (the last row when `index` lies beyond). */
export function pickEdit(state: TextState, menus: Menus, shown: MenuRows, index: number, now: Date = new Date()): TextEdit {
  const at = Math.min(index, shown.rows.length - 1);
  const caret = state.selectionStart;
  if (shown.kind === "slash") return replaceRange(menus.slash!.start, caret, shown.rows[at]!.insert(now));
  // The closing brackets that the pairing put after the caret belong to the link being completed.
  const closed = state.text.startsWith("]]", caret) ? caret + 2 : caret;
  return replaceRange(menus.wikilink!.start, closed, `[[${shown.rows[at]!.title ?? ""}]]`);
}

function pick(state: TextState, menus: Menus, shown: MenuRows, now: Date): TextEdit {
  const menu = (shown.kind === "slash" ? menus.slash : menus.wikilink)!;
  return pickEdit(state, menus, shown, menu.selected, now);
}

/** Letters, digits and blanks: keys that no aid acts on, whatever the text and the menus. */
export function isPlainKey(key: string): boolean {
  return /^[\p{L}\p{N} ]$/u.test(key);
}

export function keyOutcome(state: TextState, key: KeyInput, menus: Menus, notes: readonly NoteSummary[], now: Date = new Date()): KeyOutcome {
  const shown = menuRows(menus, notes);
  if (shown) {
    const menuKey = ["Escape", "ArrowDown", "ArrowUp", "Enter", "Tab"].includes(key.key);
    if (key.key === "Escape") return { handled: true, edit: null, menus: CLOSED };
    if (menuKey && shown.rows.length === 0) return PASS;
    const count = shown.rows.length;
    const which = shown.kind === "slash" ? "slash" : "wikilink";
    const menu = menus[which]!;
    if (key.key === "ArrowDown" || key.key === "ArrowUp") {
      const step = key.key === "ArrowDown" ? 1 : count - 1;
      return { handled: true, edit: null, menus: { ...menus, [which]: { ...menu, selected: (Math.min(menu.selected, count - 1) + step) % count } } };
    }
    if (key.key === "Enter" || key.key === "Tab") return { handled: true, edit: pick(state, menus, shown, now), menus: CLOSED };
  }
  const paired = pairEdit(state, key.key);
  if (paired) return { handled: true, edit: paired, menus: null };
  if (key.key === "Enter" && !key.shiftKey) {
    const continued = continueList(state);
    if (continued) return { handled: true, edit: continued, menus: null };
  }
  return PASS;
}
