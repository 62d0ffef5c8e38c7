// Typewriter scrolling: the caret's line kept at the text area's vertical middle.

export const FALLBACK_LINE_HEIGHT = 20;

export interface TypewriterView {
  /** Line feeds before the caret. */
  lineIndex: number;
  lineHeight: number;
  /** The empty space above the text, which scrolls with it. */
  spaceAbove: number;
  visibleHeight: number;
}

export function typewriterScrollTop({ lineIndex, lineHeight, spaceAbove, visibleHeight }: TypewriterView): number {
  const offset = spaceAbove + lineIndex * lineHeight;
  return Math.max(0, offset - visibleHeight / 2 + lineHeight / 2);
}

export function lineHeightOf(style: Pick<CSSStyleDeclaration, "lineHeight">): number {
  const height = parseFloat(style.lineHeight);
  return Number.isFinite(height) && height > 0 ? height : FALLBACK_LINE_HEIGHT;
}
