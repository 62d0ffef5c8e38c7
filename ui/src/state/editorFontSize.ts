// The editor's text size: a style token on the document, kept in storage.
import { clampEditorFontSize, EDITOR_FONT_SIZE, KEYS, readEditorFontSize, writeRaw } from "./storage";

function apply(px: number) {
  document.documentElement.style.setProperty("--editor-font-size", `${px}px`);
}

export function applyStoredEditorFontSize(): void {
  const stored = readEditorFontSize();
  if (stored !== null) apply(stored);
}

function applied(): number {
  const value = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--editor-font-size"));
  return Number.isFinite(value) ? value : EDITOR_FONT_SIZE.initial;
}

export function setEditorFontSize(px: number): void {
  const size = clampEditorFontSize(px);
  apply(size);
  writeRaw(KEYS.editorFontSize, String(size));
}

export const editorTextBigger = () => setEditorFontSize(applied() + 1);
export const editorTextSmaller = () => setEditorFontSize(applied() - 1);
export const editorTextReset = () => setEditorFontSize(EDITOR_FONT_SIZE.initial);
