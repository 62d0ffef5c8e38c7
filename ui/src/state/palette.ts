// The command palette's matching, its list of rows and its recently run commands.
import { KEYS, PALETTE_RECENTS_MAX, readPaletteRecents, writeRaw } from "./storage";

export interface PaletteCommand {
  id: string;
  label: string;
  /** Shown on the right: a key chord or a note's tags. */
  hint?: string;
  run: () => void;
}

export const PALETTE_MAX_ROWS = 30;

/**
 * How well a query matches a text, both compared lower-cased: a substring scores
 * 100 minus where it starts, the query's characters found in order score their
 * count, anything else 0. An empty query scores 1.
 */
export function paletteScore(query: string, text: string): number {
  const q = query.toLowerCase();
  const t = text.toLowerCase();
  if (q === "") return 1;
  const at = t.indexOf(q);
  if (at >= 0) return 100 - at;
  let from = 0;
  for (const ch of q) {
    const found = t.indexOf(ch, from);
    if (found < 0) return 0;
    from = found + ch.length;
  }
  return [...q].length;
}

export interface PaletteList {
  rows: PaletteCommand[];
  /** The "Recent" heading stands above the rows. */
  recentHeading: boolean;
}

export function paletteRows(commands: readonly PaletteCommand[], query: string, recents: readonly string[]): PaletteList {
  if (query === "") {
    const byId = new Map(commands.map((command) => [command.id, command]));
    const first = recents.map((id) => byId.get(id)).filter((c): c is PaletteCommand => c !== undefined);
    const firstIds = new Set(first.map((c) => c.id));
    const rest = commands.filter((command) => !firstIds.has(command.id));
    return { rows: [...first, ...rest].slice(0, PALETTE_MAX_ROWS), recentHeading: recents.length > 0 };
  }
  const scored = commands
    .map((command, order) => ({ command, order, score: paletteScore(query, `${command.label} ${command.hint ?? ""}`) }))
    .filter((entry) => entry.score > 0);
  scored.sort((a, b) => b.score - a.score || a.order - b.order);
  return { rows: scored.slice(0, PALETTE_MAX_ROWS).map((entry) => entry.command), recentHeading: false };
}

/** The recents after running `id`: it first, no repeats, at most six. */
export function withRecent(recents: readonly string[], id: string): string[] {
  return [...new Set([id, ...recents])].slice(0, PALETTE_RECENTS_MAX);
}

export function rememberRun(id: string): void {
  writeRaw(KEYS.paletteRecents, JSON.stringify(withRecent(readPaletteRecents(), id)));
}
