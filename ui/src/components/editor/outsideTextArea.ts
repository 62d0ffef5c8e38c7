// A text from elsewhere written into the Markdown text area while the same note stays shown.
import { differingRange, positionMapper } from "../../writing/outsideText";

/**
 * Gives the text area a whole new text (another note's, or its first). WebKit keeps a text written
 * into a text area that stands in the page as one piece and lays all of it out again for every key
 * typed after it (about 50 ms a key at the end of 2,000 lines); the same text written while the
 * area is out of the page types as fast as a short one. The focus comes back with the area.
 */
export function writeWholeText(area: HTMLTextAreaElement, text: string): void {
  const parent = area.parentNode;
  if (!parent) {
    area.value = text;
    return;
  }
  const next = area.nextSibling;
  const focused = area.ownerDocument.activeElement === area;
  parent.removeChild(area);
  area.value = text;
  parent.insertBefore(area, next);
  if (focused) area.focus({ preventScroll: true });
}

/**
 * Replaces only the range that differs. The caret, the selection and the scroll position stay
 * where they were, moved with the text around them. In a focused text area the replacement goes
 * through the browser's own editing, which keeps the user's undo history (setting the value
 * would drop it); the text area's input handler sees the new text as it already is.
 */
export function takeOutsideText(area: HTMLTextAreaElement, next: string): void {
  const before = area.value;
  if (before === next) return;
  const { from, to, insert } = differingRange(before, next);
  const map = positionMapper(before, next);
  const start = map(area.selectionStart);
  const end = map(area.selectionEnd);
  const direction = area.selectionDirection ?? "none";
  const { scrollTop, scrollLeft } = area;
  const document = area.ownerDocument;
  if (document.activeElement === area) {
    area.setSelectionRange(from, to);
    if (insert === "") document.execCommand("delete");
    else document.execCommand("insertText", false, insert);
  }
  if (area.value === before) area.setRangeText(insert, from, to);
  if (area.value !== next) area.value = next;
  area.setSelectionRange(start, end, direction);
  area.scrollTop = scrollTop;
  area.scrollLeft = scrollLeft;
}
