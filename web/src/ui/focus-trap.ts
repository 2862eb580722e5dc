// Keeps Tab and Shift+Tab inside a modal surface while it is shown.
import { useEffect, type RefObject } from 'react';
import { tabbable } from 'tabbable';

/**
 * Where Tab (or Shift+Tab when `back`) must move the focus so that it stays among `items`
 * (the surface's tabbable elements in order, at least one), or null when the browser's own move stays inside.
 */
function trapTarget(items: readonly Element[], current: Element | null, inside: boolean, back: boolean): Element | null {
  const first = items[0];
  const last = items[items.length - 1];
  if (!inside || !current) return back ? last : first;
  const dir = back ? Node.DOCUMENT_POSITION_PRECEDING : Node.DOCUMENT_POSITION_FOLLOWING;
  const next = items.some((it) => it !== current && (current.compareDocumentPosition(it) & dir) !== 0);
  return next ? null : back ? last : first;
}

export function useFocusTrap(ref: RefObject<HTMLElement | null>, enabled = true): void {
  useEffect(() => {
    if (!enabled) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || e.ctrlKey || e.metaKey || e.altKey || e.defaultPrevented) return;
      const root = ref.current;
      // A surface in a hidden tab has no boxes: Tab there belongs to the shown tab.
      if (!root || root.getClientRects().length === 0) return;
      const current = document.activeElement;
      const inside = current !== null && root.contains(current);
      const items = tabbable(root);
      if (items.length === 0) {
        e.preventDefault();
        return;
      }
      const target = trapTarget(items, current, inside, e.shiftKey);
      if (!target) return;
      e.preventDefault();
      (target as HTMLElement).focus();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [ref, enabled]);
}
