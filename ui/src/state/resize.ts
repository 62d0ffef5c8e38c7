// Column widths set by dragging the sidebar and note-list handles.
import {
  clampNotelistWidth,
  clampSidebarWidth,
  KEYS,
  readSettings,
  writeRaw,
  writeSettings,
} from "./storage";

/** The sidebar's width with its handle under a pointer at x (the sidebar starts at the window's edge). */
export const sidebarWidthAt = (pointerX: number): number => clampSidebarWidth(pointerX);

/** The note list's width with its handle under a pointer at x; the note list starts where the sidebar column ends. */
export const notelistWidthAt = (pointerX: number, sidebarColumn: number): number =>
  clampNotelistWidth(pointerX - sidebarColumn);

/** A length such as "312px" in pixels, or the fallback for anything else (empty, another unit, an expression). */
export function pixels(value: string, fallback: number): number {
  const match = /^\s*(-?\d+(?:\.\d+)?)px\s*$/.exec(value);
  return match ? Number(match[1]) : fallback;
}

/** Keeps the other interface settings as they are stored. */
export function storeSidebarWidth(width: number): void {
  writeSettings({ ...readSettings(), sidebar_width: clampSidebarWidth(width) });
}

export function storeNotelistWidth(width: number): void {
  writeRaw(KEYS.notelistWidth, String(clampNotelistWidth(width)));
}
