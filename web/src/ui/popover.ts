// Where every popover opens: the opener's anchor rule, then kept inside the window. All
// lengths are CSS pixels of the zoomed root (see theme/zoom).
import { useLayoutEffect, useState, type RefObject } from 'react';
import { cssRect, cssWindow, measureZoom } from '../theme/zoom';
import { anchorAbove, anchorBelow, placePopover, type PopoverAnchor } from './sidebar-logic';

export type { PopoverAnchor } from './sidebar-logic';

/** Anchor 6 px below an element, at its left edge. */
export function anchorBelowElement(el: Element): PopoverAnchor {
  return anchorBelow(cssRect(el));
}

/** Anchor 6 px above an element, at its left edge. */
export function anchorAboveElement(el: Element): PopoverAnchor {
  const scale = measureZoom(el.ownerDocument);
  return anchorAbove(cssRect(el, scale), cssWindow(scale).height);
}

/** Anchor at an element's bottom-right corner. */
export function anchorAtCorner(el: Element): PopoverAnchor {
  const r = cssRect(el);
  return { left: r.right, top: r.bottom };
}

/** Fixed-position offsets of a popover at `anchor`, corrected once it is laid out and whenever its size changes. */
export function usePopoverPlacement(
  ref: RefObject<HTMLElement | null>,
  anchor: PopoverAnchor,
  relayout: unknown = null,
): { left: number; top?: number; bottom?: number } {
  const [placed, setPlaced] = useState<{ left: number; top: number } | null>(null);
  const { left, top, bottom } = anchor;
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const place = () => {
      const scale = measureZoom(el.ownerDocument);
      const next = placePopover({ left, top, bottom }, cssRect(el, scale), cssWindow(scale));
      setPlaced((cur) => (cur && cur.left === next.left && cur.top === next.top ? cur : next));
    };
    place();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(place);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref, left, top, bottom, relayout]);
  if (placed) return placed;
  return bottom !== undefined ? { left, bottom } : { left, top: top ?? 0 };
}
