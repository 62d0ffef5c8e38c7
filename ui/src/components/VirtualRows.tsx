import { measureElement, useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useRef, type ReactNode } from "react";

const OVERSCAN = 12;
const ROW_GUESS = 26;

interface Props {
  count: number;
  /** The element that scrolls the rows. */
  scroller: { current: HTMLElement | null };
  rowKey: (index: number) => string;
  row: (index: number) => ReactNode;
  className?: string;
}

/**
 * Rows of a tree drawn only near the viewport, however many there are: a vault
 * of many thousand notes costs a keystroke no more than a small one.
 */
export function VirtualRows({ count, scroller, rowKey, row, className }: Props) {
  const size = useRef(ROW_GUESS);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    // Rows are one line each, so the last one measured sizes the rows not yet seen.
    estimateSize: () => size.current,
    measureElement: (element, entry, instance) => {
      const measured = measureElement(element, entry, instance);
      if (measured > 0) size.current = measured;
      return measured;
    },
    getItemKey: useCallback((index: number) => rowKey(index), [rowKey]),
    overscan: OVERSCAN,
  });
  return (
    <div className={`virtual-rows${className ? ` ${className}` : ""}`} style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((item) => (
        <div
          key={item.key}
          data-index={item.index}
          ref={virtualizer.measureElement}
          className="virtual-row"
          style={{ transform: `translateY(${item.start}px)` }}
        >
          {row(item.index)}
        </div>
      ))}
    </div>
  );
}
