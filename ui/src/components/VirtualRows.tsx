import { useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useLayoutEffect, useRef, type ReactNode } from "react";

const OVERSCAN = 12;
const ROW_GUESS = 26;

interface Props {
  count: number;
  /** The element that scrolls the rows. */
  scroller: { current: HTMLElement | null };
  rowKey: (index: number) => string;
  /** Rows of one kind are one line each and all of one height; the default is one kind for all. */
  rowKind?: (index: number) => string;
  row: (index: number) => ReactNode;
  className?: string;
}

const oneKind = () => "row";

/** Heights by kind of row, alike in every tree of the page: a tree drawn anew starts with them. */
const kindHeights = new Map<string, number>();

/**
 * Rows of a tree drawn only near the viewport, however many there are: a vault
 * of many thousand notes costs a keystroke no more than a small one.
 *
 * Each kind of row is measured once, not each row: every measured row would
 * place all the rows after it anew, which at 100,000 rows costs seconds.
 */
export function VirtualRows({ count, scroller, rowKey, rowKind = oneKind, row, className }: Props) {
  const sizes = useRef(kindHeights);
  const kindOf = useRef(rowKind);
  kindOf.current = rowKind;
  const box = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize: (index) => sizes.current.get(kindOf.current(index)) ?? ROW_GUESS,
    // Rows are placed by index (cheap at 100,000 rows); a new set of rows places them anew.
    // React still tells rows apart by their own keys.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    getItemKey: useCallback((index: number) => index, [rowKey]),
    overscan: OVERSCAN,
  });

  // The first drawn row of each kind sizes all rows of that kind; the rows are placed
  // again only when a kind's height changed (the first drawing, another font).
  useLayoutEffect(() => {
    const seen = new Set<string>();
    let changed = false;
    for (const element of box.current?.children ?? []) {
      const kind = element.getAttribute("data-kind") ?? "";
      if (seen.has(kind)) continue;
      seen.add(kind);
      const height = element.getBoundingClientRect().height;
      if (height > 0 && sizes.current.get(kind) !== height) {
        sizes.current.set(kind, height);
        changed = true;
      }
    }
    if (changed) virtualizer.measure();
  });

  return (
    <div ref={box} className={`virtual-rows${className ? ` ${className}` : ""}`} style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((item) => (
        <div
          key={rowKey(item.index)}
          data-index={item.index}
          data-kind={rowKind(item.index)}
          className="virtual-row"
          style={{ transform: `translateY(${item.start}px)` }}
        >
          {row(item.index)}
        </div>
      ))}
    </div>
  );
}
