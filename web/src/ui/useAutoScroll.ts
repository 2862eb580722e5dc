// Keeps the transcript at its bottom while the user has not scrolled away, and
// remembers per session where the user left off.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { isTextField } from '../App/send-logic';
import {
  edgeKey,
  firstPlacement,
  isAtBottom,
  offsetToSave,
  scrollsUp,
  parseSavedOffset,
  scrollKey,
  shouldShowJumpButton,
  type ScrollMetrics,
} from './thread-logic';

export interface AutoScroll {
  showJumpButton: boolean;
  scrollToBottom(smooth?: boolean): void;
  /** Stops following the bottom, as a jump elsewhere in the transcript does. */
  unpin(): void;
  /** Whether the view follows the bottom now. */
  isPinned(): boolean;
}

function metrics(el: HTMLElement | null): ScrollMetrics | null {
  return el ? { scrollTop: el.scrollTop, clientHeight: el.clientHeight, scrollHeight: el.scrollHeight } : null;
}

function scrollElTo(el: HTMLElement, top: number, smooth: boolean): void {
  if (typeof el.scrollTo === 'function') el.scrollTo({ top, behavior: smooth ? 'smooth' : 'auto' });
  else el.scrollTop = top;
}

const PASSIVE: AddEventListenerOptions = { passive: true };

/** A press on a control inside the transcript is no scroll gesture. */
function onControl(e: Event): boolean {
  return e.target instanceof Element && e.target.closest('button') !== null;
}

/**
 * Pinning for a scroll element and its inner column. Gestures (wheel, touch,
 * keys, a pointer drag on the scroll bar) decide whether the view follows the
 * bottom; plain scroll events never do, since smooth scrolling emits them too.
 * A gesture upwards unpins at once, before any growth can pull the view back.
 * Listeners and the size observer bind to the elements present at mount.
 */
export function useAutoScroll(
  scrollRef: RefObject<HTMLElement | null>,
  innerRef: RefObject<HTMLElement | null>,
  busy: boolean,
  /** The saved offset to open at; null for none, undefined while it cannot be known yet (tried again as the content grows). */
  restore?: () => number | null | undefined,
  /** Told once the first placement has been made. */
  onPlaced?: () => void,
): AutoScroll {
  const [showJumpButton, setShowJumpButton] = useState(false);
  const pinned = useRef(true);
  const lastBusy = useRef(busy);
  const restoreRef = useRef(restore);
  restoreRef.current = restore;
  const placedRef = useRef(onPlaced);
  placedRef.current = onPlaced;

  const refreshButton = useCallback(() => {
    setShowJumpButton(shouldShowJumpButton(pinned.current, metrics(scrollRef.current)));
  }, [scrollRef]);

  const scrollToBottom = useCallback(
    (smooth = true) => {
      pinned.current = true;
      setShowJumpButton(false);
      const el = scrollRef.current;
      if (el) scrollElTo(el, el.scrollHeight, smooth);
    },
    [scrollRef],
  );

  const unpin = useCallback(() => {
    pinned.current = false;
    refreshButton();
  }, [refreshButton]);
  const isPinned = useCallback(() => pinned.current, []);

  // Gestures, drags and content growth.
  useEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    let gestureFrame = 0;
    let sizeFrame = 0;
    let dragging = false;

    const check = () => {
      pinned.current = isAtBottom(metrics(el));
      refreshButton();
    };
    const scheduleCheck = () => {
      if (gestureFrame) cancelAnimationFrame(gestureFrame);
      gestureFrame = requestAnimationFrame(() => {
        gestureFrame = 0;
        check();
      });
    };
    const upwards = () => {
      if (el.scrollTop <= 0) return false;
      if (gestureFrame) cancelAnimationFrame(gestureFrame);
      gestureFrame = 0;
      pinned.current = false;
      refreshButton();
      return true;
    };
    const onWheel = (e: WheelEvent) => {
      if (!(e.deltaY < 0 && upwards())) scheduleCheck();
    };
    const onKeyDown = (e: KeyboardEvent) => {
      const edge = e.defaultPrevented || isTextField(e.target) ? null : edgeKey(e);
      if (edge !== null) {
        // The engine's own smooth scroll to an end stops short when a row drawn
        // on the way corrects its estimated height: jump there at once.
        e.preventDefault();
        if (edge === 'bottom') {
          scrollToBottom(false);
        } else {
          upwards();
          el.scrollTop = 0;
        }
        return;
      }
      if (!(scrollsUp(e.key, e.shiftKey) && upwards())) scheduleCheck();
    };
    const onPointerDown = (e: PointerEvent) => {
      if (onControl(e)) return;
      scheduleCheck();
      if (!dragging) {
        dragging = true;
        el.addEventListener('scroll', check, PASSIVE);
      }
    };
    const onPointerUp = () => {
      if (!dragging) return;
      dragging = false;
      el.removeEventListener('scroll', check);
      scheduleCheck();
    };

    el.addEventListener('wheel', onWheel, PASSIVE);
    el.addEventListener('touchmove', scheduleCheck, PASSIVE);
    el.addEventListener('keydown', onKeyDown);
    el.addEventListener('pointerdown', onPointerDown);
    window.addEventListener('pointerup', onPointerUp);
    window.addEventListener('pointercancel', onPointerUp);

    const inner = innerRef.current;
    let observer: ResizeObserver | null = null;
    if (inner && typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(() => {
        if (sizeFrame) cancelAnimationFrame(sizeFrame);
        sizeFrame = requestAnimationFrame(() => {
          sizeFrame = 0;
          if (pinned.current) scrollElTo(el, el.scrollHeight, false);
          else refreshButton();
        });
      });
      observer.observe(inner);
    }

    return () => {
      if (gestureFrame) cancelAnimationFrame(gestureFrame);
      if (sizeFrame) cancelAnimationFrame(sizeFrame);
      observer?.disconnect();
      el.removeEventListener('wheel', onWheel);
      el.removeEventListener('touchmove', scheduleCheck);
      el.removeEventListener('keydown', onKeyDown);
      el.removeEventListener('pointerdown', onPointerDown);
      el.removeEventListener('scroll', check);
      window.removeEventListener('pointerup', onPointerUp);
      window.removeEventListener('pointercancel', onPointerUp);
    };
  }, [scrollRef, innerRef, refreshButton, scrollToBottom]);

  // First placement, once per mount. While the saved offset cannot be known, or
  // lies beyond the content so far (the session still arriving), it is tried
  // again as the content grows, until a gesture comes first.
  useEffect(() => {
    const el = scrollRef.current;
    const GESTURES = ['wheel', 'keydown', 'pointerdown', 'touchmove'] as const;
    let waiting: ResizeObserver | null = null;
    const stopWaiting = () => {
      if (!waiting) return;
      waiting.disconnect();
      waiting = null;
      for (const type of GESTURES) el?.removeEventListener(type, placed);
    };
    const placed = () => {
      stopWaiting();
      placedRef.current?.();
    };
    // True once placed; false to try again when the content changes size.
    const place = (): boolean => {
      const restoring = restoreRef.current;
      const saved = restoring ? restoring() : null;
      if (saved === undefined) return false;
      const placement = firstPlacement(saved);
      if (placement.pinned) {
        scrollToBottom(false);
        return true;
      }
      pinned.current = false;
      if (!el) return true;
      el.scrollTop = placement.scrollTop;
      refreshButton();
      return el.scrollHeight - el.clientHeight >= placement.scrollTop;
    };
    const timer = setTimeout(() => {
      const inner = innerRef.current;
      if (!place() && el && inner && typeof ResizeObserver === 'function') {
        waiting = new ResizeObserver(() => {
          if (place()) placed();
        });
        waiting.observe(inner);
        for (const type of GESTURES) el.addEventListener(type, placed, PASSIVE);
        return;
      }
      placed();
    }, 60);
    return () => {
      clearTimeout(timer);
      stopWaiting();
    };
  }, [scrollRef, innerRef, scrollToBottom, refreshButton]);

  // Both edges of a turn settle on the bottom.
  useEffect(() => {
    if (busy === lastBusy.current) return;
    lastBusy.current = busy;
    scrollToBottom(true);
  }, [busy, scrollToBottom]);

  return { showJumpButton, scrollToBottom, unpin, isPinned };
}

/** The saved offset of `session`, or null without a session or a usable value. */
export function readSavedOffset(session: string | null | undefined): number | null {
  if (!session) return null;
  try {
    return parseSavedOffset(localStorage.getItem(scrollKey(session)));
  } catch {
    return null;
  }
}

/**
 * Saves the scroll element's offset under the session's key 250 ms after the
 * last scroll; a scroll that ends near the bottom removes the key. Rebinds
 * whenever the session changes; saves nothing without one.
 */
export function useScrollOffsetSaver(scrollRef: RefObject<HTMLElement | null>, session: string | null | undefined): void {
  useEffect(() => {
    const el = scrollRef.current;
    if (!el || !session) return;
    const key = scrollKey(session);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const save = () => {
      timer = undefined;
      const value = offsetToSave({ scrollTop: el.scrollTop, clientHeight: el.clientHeight, scrollHeight: el.scrollHeight });
      try {
        if (value === null) localStorage.removeItem(key);
        else localStorage.setItem(key, value);
      } catch {
        // Storage unavailable: the offset is simply not kept.
      }
    };
    const onScroll = () => {
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(save, 250);
    };
    el.addEventListener('scroll', onScroll, PASSIVE);
    return () => {
      el.removeEventListener('scroll', onScroll);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [scrollRef, session]);
}
