// Converts what the engine reports under the root's zoom into the CSS pixels that a
// positioned style takes. Engines differ in which lengths they report zoomed, so the
// factors come from a measurement: a probe of known CSS size against its rectangle, and
// the zoom in force. Pointer positions and the window's size are window pixels.

/** How reported lengths relate to CSS pixels of the zoomed root. */
export interface ZoomScale {
  /** Rectangle units per CSS pixel. */
  rect: number;
  /** Window pixels per CSS pixel (pointer positions, innerWidth, innerHeight). */
  window: number;
}

export const UNIT_SCALE: ZoomScale = { rect: 1, window: 1 };

const PROBE_PX = 100;

const positive = (n: number): number => (Number.isFinite(n) && n > 0 ? n : 1);

/** The zoom factor set on the root element (1 when none). */
export function rootZoom(doc: Document = document): number {
  const root = doc.documentElement;
  const own = parseFloat(root.style.getPropertyValue('zoom'));
  if (Number.isFinite(own) && own > 0) return own;
  const computed = parseFloat(doc.defaultView?.getComputedStyle(root).getPropertyValue('zoom') ?? '');
  return positive(computed);
}

/** Measures the factors now: one fixed probe inside the zoomed root, removed at once. */
export function measureZoom(doc: Document = document): ZoomScale {
  const body = doc.body;
  if (!body) return UNIT_SCALE;
  const probe = doc.createElement('div');
  probe.setAttribute('aria-hidden', 'true');
  probe.style.cssText = `position:fixed;left:0;top:0;width:${PROBE_PX}px;height:${PROBE_PX}px;visibility:hidden;pointer-events:none;zoom:1;transform:none;translate:none;scale:none;`;
  body.appendChild(probe);
  const width = probe.getBoundingClientRect().width;
  probe.remove();
  const zoom = rootZoom(doc);
  // A layout engine without boxes (tests without layout) reports 0: take the zoom.
  const rect = width > 0 ? width / PROBE_PX : zoom;
  return { rect: positive(rect), window: zoom };
}

export interface CssRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

/** An element's rectangle in CSS pixels of the root. */
export function rectToCss(r: Pick<DOMRectReadOnly, 'left' | 'top' | 'right' | 'bottom' | 'width' | 'height'>, s: ZoomScale): CssRect {
  const k = s.rect;
  return { left: r.left / k, top: r.top / k, right: r.right / k, bottom: r.bottom / k, width: r.width / k, height: r.height / k };
}

/** A pointer coordinate (or a pointer's travel) in CSS pixels. */
export function pointerToCss(v: number, s: ZoomScale): number {
  return v / s.window;
}

/** The window's size in CSS pixels. */
export function windowToCss(size: { width: number; height: number }, s: ZoomScale): { width: number; height: number } {
  return { width: size.width / s.window, height: size.height / s.window };
}

/** The window's size now, in CSS pixels. */
export function cssWindow(s: ZoomScale, win: Window = window): { width: number; height: number } {
  return windowToCss({ width: win.innerWidth, height: win.innerHeight }, s);
}

/** An element's rectangle now, in CSS pixels. */
export function cssRect(el: Element, s: ZoomScale = measureZoom(el.ownerDocument)): CssRect {
  return rectToCss(el.getBoundingClientRect(), s);
}
