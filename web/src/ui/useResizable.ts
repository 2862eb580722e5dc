// Width of a side panel, dragged by its edge handle and remembered in local storage.
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { cssWindow, measureZoom, pointerToCss, type ZoomScale } from '../theme/zoom';
import { getThreadMaxWidth } from './thread-layout';

export type PanelSide = 'side' | 'ctx';

export const MIN_PANEL_WIDTH = 160;
export const DEFAULT_WIDTH: Readonly<Record<PanelSide, number>> = { side: 244, ctx: 320 };
export const WIDTH_KEY: Readonly<Record<PanelSide, string>> = { side: 'varnosil.sideWidth', ctx: 'varnosil.ctxWidth' };
const WIDTH_PROP: Readonly<Record<PanelSide, string>> = { side: '--side-width', ctx: '--ctx-width' };

/** The stored width when it is a finite number of at least the minimum, else the default. */
export function initialWidth(side: PanelSide, stored: string | null): number {
  if (stored !== null && stored.trim() !== '') {
    const n = Number(stored);
    if (Number.isFinite(n) && n >= MIN_PANEL_WIDTH) return n;
  }
  return DEFAULT_WIDTH[side];
}

/** Widest a panel may be in a window `windowWidth` CSS px wide: 40 %, but never below the minimum. */
export function maxPanelWidth(windowWidth: number): number {
  return Math.max(MIN_PANEL_WIDTH, Math.floor(windowWidth * 0.4));
}

/** Width while dragging: the pointer's travel applied to the start width, kept within bounds. */
export function dragWidth(side: PanelSide, startWidth: number, delta: number, windowWidth: number): number {
  const raw = side === 'side' ? startWidth + delta : startWidth - delta;
  return Math.max(MIN_PANEL_WIDTH, Math.min(raw, Math.floor(windowWidth * 0.4)));
}

/** The width shown: the stored one, within the window's cap (the stored one is kept for a wider window). */
export function shownWidth(stored: number, windowWidth: number): number {
  return Math.min(stored, maxPanelWidth(windowWidth));
}

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function layoutRoot(from: EventTarget | null): HTMLElement | null {
  const own = from instanceof Element ? from.closest<HTMLElement>('.app') : null;
  return own ?? document.querySelector<HTMLElement>('.app');
}

function pxValue(el: HTMLElement, prop: string): number {
  const n = parseFloat(el.style.getPropertyValue(prop));
  return Number.isFinite(n) ? n : 0;
}

interface Drag {
  scale: ZoomScale;
  /** In CSS px. */
  startX: number;
  startWidth: number;
  root: HTMLElement | null;
  cursor: string;
  userSelect: string;
}

export function useResizable(
  side: PanelSide,
  collapsed: boolean,
): { width: number; onMouseDown: (e: ReactMouseEvent) => void } {
  const [stored, setStored] = useState(() => initialWidth(side, readStored(WIDTH_KEY[side])));
  const [windowWidth, setWindowWidth] = useState(() => cssWindow(measureZoom()).width);
  const width = shownWidth(stored, windowWidth);
  const widthRef = useRef(width);
  widthRef.current = width;
  const drag = useRef<Drag | null>(null);

  // The cap follows the window (at most once a frame while it resizes).
  useEffect(() => {
    let frame = 0;
    const onResize = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setWindowWidth(cssWindow(measureZoom()).width);
      });
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);

  const onMouseDown = useCallback((e: ReactMouseEvent) => {
    e.preventDefault();
    const root = layoutRoot(e.currentTarget);
    const body = document.body.style;
    const scale = measureZoom();
    drag.current = {
      scale,
      startX: pointerToCss(e.clientX, scale),
      startWidth: widthRef.current,
      root,
      cursor: body.cursor,
      userSelect: body.userSelect,
    };
    root?.setAttribute('data-dragging', 'true');
    body.cursor = 'col-resize';
    body.userSelect = 'none';
  }, []);

  useEffect(() => {
    if (collapsed) return;
    const finish = (store: boolean) => {
      const d = drag.current;
      if (!d) return;
      drag.current = null;
      d.root?.removeAttribute('data-dragging');
      document.body.style.cursor = d.cursor;
      document.body.style.userSelect = d.userSelect;
      if (!store) return;
      try {
        window.localStorage.setItem(WIDTH_KEY[side], String(widthRef.current));
      } catch {
        // The width still holds for this page.
      }
    };
    const onMove = (e: MouseEvent) => {
      const d = drag.current;
      if (!d) return;
      const win = cssWindow(d.scale).width;
      const next = dragWidth(side, d.startWidth, pointerToCss(e.clientX, d.scale) - d.startX, win);
      widthRef.current = next;
      setStored(next);
      setWindowWidth(win);
      if (!d.root) return;
      d.root.style.setProperty(WIDTH_PROP[side], `${next}px`);
      const other = pxValue(d.root, WIDTH_PROP[side === 'side' ? 'ctx' : 'side']);
      const max = getThreadMaxWidth({
        viewportWidth: win,
        visibleSide: side === 'side' ? next : other,
        visibleCtx: side === 'ctx' ? next : other,
      });
      d.root.style.setProperty('--thread-max-width', `${max}px`);
      d.root.style.setProperty('--composer-max-width', `${max}px`);
    };
    const onUp = () => finish(true);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      // A panel that collapses mid-drag ends the drag without storing.
      finish(false);
    };
  }, [side, collapsed]);

  return { width, onMouseDown };
}
