import { useLayoutEffect, useReducer, useRef, useState, type RefObject } from "react";
import type { Match } from "../../writing/find";
import { mirrorLayout } from "./textMirror";

interface Props {
  textarea: RefObject<HTMLTextAreaElement | null>;
  /** The match the find bar selected, and the text it was found in. */
  match: Match & { text: string };
  body: string;
}

/**
 * Marks the find bar's match over the text area while the text area does not have the focus: a
 * text area draws its selection only while focused, and the focus stays in the find input while
 * the user steps through the matches. The mark goes once the text changes.
 */
export function FindHighlight({ textarea, match, body }: Props) {
  const mirror = useRef<HTMLDivElement>(null);
  const [areaFocused, setAreaFocused] = useState(() => document.activeElement === textarea.current);
  const [, relayout] = useReducer((n: number) => n + 1, 0);

  // The mark follows the text area's focus, scrolling and size.
  useLayoutEffect(() => {
    const area = textarea.current;
    if (!area) return;
    const follow = () => {
      if (mirror.current) mirror.current.scrollTop = area.scrollTop;
    };
    const focus = () => setAreaFocused(true);
    const blur = () => setAreaFocused(false);
    area.addEventListener("scroll", follow);
    area.addEventListener("focus", focus);
    area.addEventListener("blur", blur);
    const resized = new ResizeObserver(relayout);
    resized.observe(area);
    return () => {
      area.removeEventListener("scroll", follow);
      area.removeEventListener("focus", focus);
      area.removeEventListener("blur", blur);
      resized.disconnect();
    };
  }, [textarea]);

  const shown = !areaFocused && match.text === body;
  useLayoutEffect(() => {
    const area = textarea.current;
    const box = mirror.current;
    if (!area || !box) return;
    mirrorLayout(area, box);
    box.style.left = `${area.offsetLeft + area.clientLeft}px`;
    box.style.top = `${area.offsetTop + area.clientTop}px`;
    box.scrollTop = area.scrollTop;
  });

  if (!shown) return null;
  return (
    <div ref={mirror} className="find-highlight" aria-hidden="true">
      {body.slice(0, match.start)}
      <mark className="find-highlight-match">{body.slice(match.start, match.end)}</mark>
      {body.slice(match.end)}
      {/* A last empty line, which the text area shows after a final line feed. */}
      {"\u200b"}
    </div>
  );
}
