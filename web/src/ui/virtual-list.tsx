// A list that draws only the rows in view (plus a few on each side), inside a scrolling
// ancestor. Rows keep their own height; moving the focus onto a row scrolls it into view
// and the rows around it follow; the focused row and its neighbours stay drawn, so Tab and
// Shift+Tab always find the next row in the page. The list's offset in the scroller and the rows' heights
// are read in resize observers, after layout, so a change of its rows forces no layout.
import { defaultRangeExtractor, measureElement, useVirtualizer } from '@tanstack/react-virtual';
import { useEffect, useImperativeHandle, useRef, useState, type ReactNode, type Ref } from 'react';

export interface VirtualListHandle {
  scrollToIndex(index: number): void;
}

export interface VirtualListProps {
  count: number;
  /** A key unique in the list for each index. */
  getKey: (index: number) => string | number;
  /** Expected row height in CSS px before a row of its group is measured. */
  estimateSize: number;
  /**
   * Rows of one group share a height: a row not yet drawn is expected at the height last
   * measured in its group, so drawing it moves no row after it. One group unless given.
   */
  sizeGroup?: (index: number) => string;
  /** The scrolling element: the list's parent unless given. */
  scroller?: (list: HTMLElement) => HTMLElement | null;
  renderRow: (index: number) => ReactNode;
  className?: string;
  role?: string;
  overscan?: number;
  handle?: Ref<VirtualListHandle>;
}

const FALLBACK_HEIGHT = 800;

/** The indexes to draw: those in view plus the focused row and the rows on each side of it. */
function withFocused(indexes: number[], focused: number | null, count: number): number[] {
  if (focused === null || focused >= count) return indexes;
  const extra = [focused - 1, focused, focused + 1].filter((i) => i >= 0 && i < count && !indexes.includes(i));
  return extra.length === 0 ? indexes : [...indexes, ...extra].sort((a, b) => a - b);
}

/** Distance of `list` from the top of the scroller's content, in CSS px. */
function offsetWithin(list: HTMLElement, scroller: HTMLElement): number {
  const box = scroller.getBoundingClientRect();
  // Rectangle units per CSS px, measured on the scroller itself (see theme/zoom).
  const scale = scroller.offsetHeight > 0 && box.height > 0 ? box.height / scroller.offsetHeight : 1;
  const delta = (list.getBoundingClientRect().top - box.top) / scale;
  return Math.max(0, Math.round(delta + scroller.scrollTop));
}

export function VirtualList({
  count,
  getKey,
  estimateSize,
  sizeGroup,
  scroller,
  renderRow,
  className,
  role,
  overscan = 4,
  handle,
}: VirtualListProps): ReactNode {
  const listRef = useRef<HTMLDivElement>(null);
  const [margin, setMargin] = useState(0);
  const [focused, setFocused] = useState<number | null>(null);
  const measured = useRef(new Map<string, number>());
  const groupOf = (index: number) => (sizeGroup ? sizeGroup(index) : '');
  const scrollEl = () => {
    const list = listRef.current;
    if (!list) return null;
    return scroller ? scroller(list) : list.parentElement;
  };
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: scrollEl,
    estimateSize: (i) => measured.current.get(groupOf(i)) ?? estimateSize,
    getItemKey: getKey,
    overscan,
    rangeExtractor: (range) => withFocused(defaultRangeExtractor(range), focused, count),
    scrollMargin: margin,
    // A scroller without a box (a hidden tab) still draws a window's worth of rows.
    initialRect: { width: 0, height: FALLBACK_HEIGHT },
    // The scroller's box as its resize observer reports it, after layout (never read at
    // once, which would force a layout as the list appears).
    observeElementRect: (instance, cb) => {
      const el = instance.scrollElement;
      if (!el || typeof ResizeObserver === 'undefined') return;
      const observer = new ResizeObserver(() => {
        const height = el.clientHeight;
        cb(height > 0 ? { width: el.clientWidth, height } : { width: el.clientWidth, height: FALLBACK_HEIGHT });
      });
      observer.observe(el);
      return () => observer.disconnect();
    },
    // A row just drawn keeps its known size (or the estimate) until the resize observer
    // reports it after layout: reading it at once would force a layout per new row.
    measureElement: (el, entry, instance) => {
      const index = Number(el.getAttribute('data-index'));
      if (!entry) return instance.itemSizeCache.get(instance.options.getItemKey(index)) ?? instance.options.estimateSize(index);
      const size = measureElement(el, entry, instance);
      if (size <= 0) return estimateSize;
      if (index < count) measured.current.set(groupOf(index), size);
      return size;
    },
  });

  // The list's offset in the scroller changes only when something above it or a box
  // around it changes size: watch those.
  useEffect(() => {
    const list = listRef.current;
    const el = scrollEl();
    if (!list || !el || el === list.parentElement) {
      setMargin(0);
      return;
    }
    const update = () => setMargin(offsetWithin(list, el));
    if (typeof ResizeObserver === 'undefined') {
      update();
      return;
    }
    const observer = new ResizeObserver(update);
    observer.observe(el);
    for (let node: Element | null = list; node && node !== el; node = node.parentElement) {
      if (node !== list) observer.observe(node);
      for (let above = node.previousElementSibling; above; above = above.previousElementSibling) observer.observe(above);
    }
    return () => observer.disconnect();
  }, []);

  useImperativeHandle(handle, () => ({ scrollToIndex: (i: number) => virtualizer.scrollToIndex(i, { align: 'auto' }) }), [virtualizer]);

  const items = virtualizer.getVirtualItems();
  return (
    <div
      ref={listRef}
      className={className}
      role={role}
      style={{ position: 'relative', height: virtualizer.getTotalSize() }}
      onFocus={(e) => {
        const row = (e.target as Element).closest('[data-index]');
        if (row && row.parentElement === listRef.current) setFocused(Number(row.getAttribute('data-index')));
      }}
      onBlur={(e) => {
        if (!(e.relatedTarget instanceof Node && listRef.current?.contains(e.relatedTarget))) setFocused(null);
      }}
    >
      {items.map((item) => (
        <div
          key={item.key}
          data-index={item.index}
          ref={virtualizer.measureElement}
          style={{ position: 'absolute', top: 0, left: 0, width: '100%', transform: `translateY(${item.start - margin}px)` }}
        >
          {renderRow(item.index)}
        </div>
      ))}
    </div>
  );
}
