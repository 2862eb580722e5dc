import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../src/App/types';
import { Thread, type ThreadProps } from '../src/ui/thread';

// jsdom has no layout: the scroll element gets a scripted geometry, the size
// observer is driven by hand and animation frames run on the fake clock.
let observers: Array<(entries: unknown[]) => void> = [];

class FakeResizeObserver {
  constructor(private cb: (entries: unknown[]) => void) {}
  observe() {
    observers.push(this.cb);
  }
  disconnect() {
    observers = observers.filter((c) => c !== this.cb);
  }
  unobserve() {}
}

beforeEach(() => {
  vi.useFakeTimers();
  observers = [];
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => setTimeout(() => cb(0), 16));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

interface Geometry {
  el: HTMLElement;
  scrollHeight: number;
  scrollTop: number;
  smoothScrolls: number;
}

function geometry(el: HTMLElement, scrollHeight: number, clientHeight = 500): Geometry {
  const g = { el, scrollHeight, scrollTop: 0, smoothScrolls: 0 };
  const clamp = (v: number) => Math.max(0, Math.min(v, g.scrollHeight - clientHeight));
  Object.defineProperty(el, 'clientHeight', { configurable: true, get: () => clientHeight });
  Object.defineProperty(el, 'scrollHeight', { configurable: true, get: () => g.scrollHeight });
  Object.defineProperty(el, 'scrollTop', {
    configurable: true,
    get: () => g.scrollTop,
    set: (v: number) => {
      g.scrollTop = clamp(v);
    },
  });
  el.scrollTo = ((opts: ScrollToOptions) => {
    if (opts.behavior === 'smooth') g.smoothScrolls += 1;
    g.scrollTop = clamp(opts.top ?? 0);
  }) as typeof el.scrollTo;
  return g;
}

const messages: ChatMessage[] = [{ kind: 'user', text: 'hi', clientId: 'c1', turn: 1 }];

function props(over: Partial<ThreadProps> = {}): ThreadProps {
  return {
    messages,
    pendingPlans: [],
    pendingCheckpoints: [],
    pendingRevisions: [],
    pendingConfirms: [],
    pendingPathAccess: [],
    pendingChoices: [],
    activePlan: null,
    busy: true,
    ready: true,
    renderSegments: () => null,
    renderApproval: () => null,
    onDismissError: () => {},
    onApproveConfirm: () => {},
    onRejectConfirm: () => {},
    onAlwaysAllowConfirm: () => {},
    ...over,
  };
}

function mount(over: Partial<ThreadProps> = {}, scrollHeight = 2000) {
  const view = render(<Thread {...props(over)} />);
  const el = view.container.querySelector('.thread') as HTMLElement;
  const g = geometry(el, scrollHeight);
  return { ...view, el, g };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const grow = (g: Geometry, to: number) => {
  g.scrollHeight = to;
  act(() => observers.forEach((cb) => cb([])));
  advance(16);
};
const jumpButton = (c: HTMLElement) => c.querySelector('.thread-jump-bottom') as HTMLButtonElement | null;

describe('following the bottom', () => {
  it('a wheel scroll up unpins: growth stays put, the button appears, and pressing it pins again', () => {
    const { container, el, g } = mount();
    advance(60);
    expect(g.scrollTop).toBe(1500);

    g.scrollTop = 600;
    fireEvent.wheel(el);
    advance(16);
    expect(jumpButton(container)).not.toBeNull();
    expect(jumpButton(container)!.title).toBe('Jump to bottom');

    grow(g, 2600);
    expect(g.scrollTop).toBe(600);

    fireEvent.click(jumpButton(container)!);
    expect(g.smoothScrolls).toBe(1);
    expect(g.scrollTop).toBe(2100);
    expect(jumpButton(container)).toBeNull();
    grow(g, 3000);
    expect(g.scrollTop).toBe(2500);
  });

  it('hides the button while unpinned content is not more than 80 px taller than the view', () => {
    const { container, el, g } = mount();
    advance(60);
    g.scrollTop = 0;
    fireEvent.keyDown(el, { key: 'ArrowUp' });
    advance(16);
    expect(jumpButton(container)).not.toBeNull();
    grow(g, 580);
    expect(jumpButton(container)).toBeNull();
    grow(g, 581);
    expect(jumpButton(container)).not.toBeNull();
  });

  it('dragging the thumb away unpins at once and releasing near the bottom pins again', () => {
    const { container, el, g } = mount();
    advance(60);
    fireEvent.pointerDown(el);
    g.scrollTop = 300;
    fireEvent.scroll(el);
    expect(jumpButton(container)).not.toBeNull();
    grow(g, 2400);
    expect(g.scrollTop).toBe(300);

    g.scrollTop = 1850;
    fireEvent.scroll(el);
    expect(jumpButton(container)).toBeNull();
    fireEvent.pointerUp(window);
    advance(16);
    grow(g, 3000);
    expect(g.scrollTop).toBe(2500);
  });

  it('plain scroll events outside a drag do not unpin', () => {
    const { container, el, g } = mount();
    advance(60);
    g.scrollTop = 100;
    fireEvent.scroll(el);
    advance(300);
    expect(jumpButton(container)).toBeNull();
    grow(g, 2400);
    expect(g.scrollTop).toBe(1900);
  });

  it.each([
    [true, false],
    [false, true],
  ])('a busy edge (%s to %s) scrolls smoothly to the bottom even after scrolling away', (from, to) => {
    const { container, el, g, rerender } = mount({ busy: from });
    advance(60);
    g.scrollTop = 200;
    fireEvent.wheel(el);
    advance(16);
    expect(jumpButton(container)).not.toBeNull();
    rerender(<Thread {...props({ busy: to })} />);
    expect(g.smoothScrolls).toBe(1);
    expect(g.scrollTop).toBe(1500);
    expect(jumpButton(container)).toBeNull();
  });
});

describe('saved offsets', () => {
  it.each([
    ['50', 3500, false],
    ['1500', 1500, true],
    ['', 3500, false],
    ['junk', 3500, false],
  ])('a saved offset of %j opens at %i (button %s)', (stored, top, button) => {
    localStorage.setItem('varnosil.scroll.s1', stored);
    const { container, g } = mount({ currentSession: 's1' }, 4000);
    advance(60);
    expect(g.scrollTop).toBe(top);
    expect(jumpButton(container) !== null).toBe(button);
    // Unpinned after a restored offset: growth leaves the view where it is.
    grow(g, 4500);
    expect(g.scrollTop).toBe(button ? 1500 : 4000);
  });

  it('without a session nothing is restored or saved', () => {
    localStorage.setItem('varnosil.scroll.undefined', '1500');
    const { el, g } = mount({}, 4000);
    advance(60);
    expect(g.scrollTop).toBe(3500);
    g.scrollTop = 200;
    fireEvent.scroll(el);
    advance(300);
    expect(localStorage.length).toBe(1);
  });

  it('stores the rounded offset 250 ms after the last scroll, and removes it near the bottom', () => {
    const { el, g } = mount({ currentSession: 's1' }, 4000);
    advance(60);
    g.scrollTop = 1200.6;
    fireEvent.scroll(el);
    advance(200);
    fireEvent.scroll(el);
    advance(249);
    expect(localStorage.getItem('varnosil.scroll.s1')).toBeNull();
    advance(1);
    expect(localStorage.getItem('varnosil.scroll.s1')).toBe('1201');

    g.scrollTop = 3430;
    fireEvent.scroll(el);
    advance(250);
    expect(localStorage.getItem('varnosil.scroll.s1')).toBeNull();
  });

  it('saves under the session that is current when the scroll ends', () => {
    const { el, g, rerender } = mount({ currentSession: 'old' }, 4000);
    advance(60);
    g.scrollTop = 100;
    fireEvent.scroll(el);
    rerender(<Thread {...props({ currentSession: 'new' })} />);
    advance(300);
    expect(localStorage.getItem('varnosil.scroll.old')).toBeNull();
    fireEvent.scroll(el);
    advance(250);
    expect(localStorage.getItem('varnosil.scroll.new')).toBe('100');
  });
});
