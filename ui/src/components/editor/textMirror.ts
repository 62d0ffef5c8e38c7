// A copy of the text area's text laid out exactly as the text area lays it out, so that a
// position in the text can be measured and marked where the text area draws it.

/** The text area's properties that decide where its text wraps and stands. */
const LAYOUT_PROPERTIES = [
  "fontFamily",
  "fontSize",
  "fontWeight",
  "fontStyle",
  "fontVariant",
  "fontStretch",
  "lineHeight",
  "letterSpacing",
  "wordSpacing",
  "tabSize",
  "textIndent",
  "textTransform",
  "whiteSpace",
  "overflowWrap",
  "wordBreak",
  "direction",
  "paddingTop",
  "paddingRight",
  "paddingBottom",
  "paddingLeft",
] as const;

/**
 * Styles a mirror over the text area's inner box: the same width inside (its scroll bar left out),
 * the same padding, font and wrapping; the mirror has no border of its own.
 */
export function mirrorLayout(area: HTMLTextAreaElement, mirror: HTMLElement) {
  const style = getComputedStyle(area);
  for (const property of LAYOUT_PROPERTIES) mirror.style[property] = style[property];
  mirror.style.boxSizing = "border-box";
  mirror.style.width = `${area.clientWidth}px`;
  mirror.style.height = `${area.clientHeight}px`;
  mirror.style.border = "0";
  mirror.style.margin = "0";
  mirror.style.overflow = "hidden";
}

/** The top and bottom of the text from `start` to `end`, from the top of the scrollable text. */
export function measureRange(area: HTMLTextAreaElement, start: number, end: number): { top: number; bottom: number } {
  const mirror = document.createElement("div");
  mirrorLayout(area, mirror);
  mirror.style.position = "absolute";
  mirror.style.visibility = "hidden";
  mirror.style.left = "-10000px";
  mirror.style.top = "0";
  mirror.style.height = "auto";
  const marked = document.createElement("span");
  marked.textContent = area.value.slice(start, end) || "\u200b";
  mirror.append(area.value.slice(0, start), marked, area.value.slice(end));
  document.body.append(mirror);
  const box = marked.getBoundingClientRect();
  const origin = mirror.getBoundingClientRect().top;
  mirror.remove();
  return { top: box.top - origin, bottom: box.bottom - origin };
}
