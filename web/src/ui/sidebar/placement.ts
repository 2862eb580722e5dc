// Keeps a fixed popover laid out at an anchor point inside the window.
import { useLayoutEffect, useState, type DependencyList, type RefObject } from 'react';
import { placePopover, type Point } from '../sidebar-logic';

export function usePopoverPlacement(
  ref: RefObject<HTMLElement | null>,
  anchor: Point,
  relayout: DependencyList = [],
): { left: number; top: number } {
  const [pos, setPos] = useState({ left: anchor.x, top: anchor.y });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    const next = placePopover(
      anchor,
      { width: rect.width, height: rect.height },
      { width: window.innerWidth, height: window.innerHeight },
    );
    setPos((cur) => (cur.left === next.left && cur.top === next.top ? cur : next));
  }, [anchor.x, anchor.y, ...relayout]);
  return pos;
}
