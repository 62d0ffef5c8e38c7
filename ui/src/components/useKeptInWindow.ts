import { useLayoutEffect, type RefObject } from "react";

const MARGIN = 6;

/** How far a box must move to lie inside the window, keeping a small margin; zero when it does. */
export function shiftIntoWindow(box: { left: number; top: number; right: number; bottom: number }, width: number, height: number) {
  const dx = box.right > width - MARGIN ? width - MARGIN - box.right : 0;
  const dy = box.bottom > height - MARGIN ? height - MARGIN - box.bottom : 0;
  return { dx: Math.max(dx, MARGIN - box.left), dy: Math.max(dy, MARGIN - box.top) };
}

/**
 * A menu shown at a point or beside its button moves, before it paints, as far
 * as it must to lie wholly inside the window: never cut off by a column's edge.
 * Menus are fixed to the window so no column clips them.
 */
export function useKeptInWindow(ref: RefObject<HTMLElement | null>, shown: unknown) {
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    element.style.translate = "";
    const { dx, dy } = shiftIntoWindow(element.getBoundingClientRect(), window.innerWidth, window.innerHeight);
    if (dx !== 0 || dy !== 0) element.style.translate = `${dx}px ${dy}px`;
  }, [ref, shown]);
}
