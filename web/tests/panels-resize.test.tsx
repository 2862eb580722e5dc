import { cleanup, fireEvent, render, renderHook } from '@testing-library/react';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dragWidth, initialWidth, useResizable, type PanelSide } from '../src/ui/useResizable';

function setWindowWidth(w: number) {
  Object.defineProperty(window, 'innerWidth', { value: w, configurable: true, writable: true });
}

beforeEach(() => {
  localStorage.clear();
  setWindowWidth(1400);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.body.style.cursor = '';
  document.body.style.userSelect = '';
});

describe('initialWidth', () => {
  it.each<[PanelSide, string | null, number]>([
    ['side', null, 244],
    ['ctx', null, 320],
    ['side', '300', 300],
    ['ctx', '250.5', 250.5],
    ['side', '160', 160],
    ['side', '159', 244],
    ['ctx', '-400', 320],
    ['side', 'abc', 244],
    ['side', '300px', 244],
    ['side', '', 244],
    ['side', '   ', 244],
    ['ctx', 'Infinity', 320],
    ['ctx', 'NaN', 320],
    ['side', '2000', 2000],
  ])('%s with stored %j starts at %i', (side, stored, width) => {
    expect(initialWidth(side, stored)).toBe(width);
  });
});

describe('dragWidth', () => {
  it.each<[PanelSide, number, number, number, number]>([
    ['side', 244, 50, 1400, 294],
    ['side', 244, -50, 1400, 194],
    ['ctx', 320, -50, 1400, 370],
    ['ctx', 320, 50, 1400, 270],
    ['side', 244, 1000, 1400, 560],
    ['side', 244, 1000, 1001, 400],
    ['ctx', 320, -1000, 1001, 400],
    ['side', 244, -500, 1400, 160],
    ['side', 244, 100, 380, 160],
    ['ctx', 320, -100, 380, 160],
  ])('%s from %i moved %i in a %i px window gives %i', (side, start, delta, win, width) => {
    expect(dragWidth(side, start, delta, win)).toBe(width);
  });
});

function Panels({ side, collapsed = false }: { side: PanelSide; collapsed?: boolean }) {
  const { width, onMouseDown } = useResizable(side, collapsed);
  return (
    <div className="app" data-testid="root">
      <span data-testid="width">{width}</span>
      {!collapsed && <div className="resize-handle" data-side={side === 'side' ? 'left' : 'right'} onMouseDown={onMouseDown} />}
    </div>
  );
}

function mount(side: PanelSide, collapsed = false) {
  const view = render(<Panels side={side} collapsed={collapsed} />);
  const root = view.getByTestId('root');
  const width = () => Number(view.getByTestId('width').textContent);
  const handle = () => root.querySelector('.resize-handle')!;
  return { ...view, root, width, handle };
}

describe('useResizable dragging', () => {
  it('dragging the side handle right widens the panel and writes the layout variables at every move', () => {
    const { root, width, handle } = mount('side');
    root.style.setProperty('--ctx-width', '320px');
    document.body.style.cursor = 'auto';
    const down = fireEvent.mouseDown(handle(), { clientX: 244 });
    expect(down).toBe(false); // default prevented
    expect(root.getAttribute('data-dragging')).toBe('true');
    expect(document.body.style.cursor).toBe('col-resize');
    expect(document.body.style.userSelect).toBe('none');

    fireEvent.mouseMove(window, { clientX: 300 });
    expect(width()).toBe(300);
    expect(root.style.getPropertyValue('--side-width')).toBe('300px');
    // 1400 - 300 - 320 - 80 = 700
    expect(root.style.getPropertyValue('--thread-max-width')).toBe('700px');
    expect(root.style.getPropertyValue('--composer-max-width')).toBe('700px');
    expect(localStorage.getItem('varnosil.sideWidth')).toBeNull();

    fireEvent.mouseMove(window, { clientX: 310 });
    expect(width()).toBe(310);
    fireEvent.mouseUp(window);
    expect(localStorage.getItem('varnosil.sideWidth')).toBe('310');
    expect(root.hasAttribute('data-dragging')).toBe(false);
    expect(document.body.style.cursor).toBe('auto');
    expect(document.body.style.userSelect).toBe('');

    // After the drag, moves change nothing.
    fireEvent.mouseMove(window, { clientX: 400 });
    expect(width()).toBe(310);
  });

  it('dragging the context handle left widens it, with a missing side variable read as 0', () => {
    const { root, width, handle } = mount('ctx');
    fireEvent.mouseDown(handle(), { clientX: 1000 });
    fireEvent.mouseMove(window, { clientX: 900 });
    expect(width()).toBe(420);
    expect(root.style.getPropertyValue('--ctx-width')).toBe('420px');
    // min(1400 - 0 - 420 - 80, 1120) = 900
    expect(root.style.getPropertyValue('--thread-max-width')).toBe('900px');
    fireEvent.mouseUp(window);
    expect(localStorage.getItem('varnosil.ctxWidth')).toBe('420');
  });

  it('clamps to 160 in a 380 px window and to 40 % rounded down in a wide one', () => {
    setWindowWidth(380);
    const narrow = mount('side');
    fireEvent.mouseDown(narrow.handle(), { clientX: 0 });
    fireEvent.mouseMove(window, { clientX: 500 });
    expect(narrow.width()).toBe(160);
    expect(narrow.root.style.getPropertyValue('--thread-max-width')).toBe('580px');
    fireEvent.mouseUp(window);
    cleanup();

    setWindowWidth(1001);
    const wide = mount('side');
    fireEvent.mouseDown(wide.handle(), { clientX: 0 });
    fireEvent.mouseMove(window, { clientX: 900 });
    expect(wide.width()).toBe(400);
  });

  it('caps a stored width at 40 % of the window at every width and keeps it for a wider window', async () => {
    localStorage.setItem('varnosil.sideWidth', '900');
    const { width } = mount('side');
    expect(width()).toBe(560);
    const resize = async (w: number) => {
      setWindowWidth(w);
      await act(async () => {
        window.dispatchEvent(new Event('resize'));
        await new Promise((r) => requestAnimationFrame(() => r(null)));
      });
    };
    await resize(800);
    expect(width()).toBe(320);
    await resize(2400);
    expect(width()).toBe(900);
    expect(localStorage.getItem('varnosil.sideWidth')).toBe('900');
  });

  it('ignores bad stored widths', () => {
    localStorage.setItem('varnosil.sideWidth', 'wide');
    localStorage.setItem('varnosil.ctxWidth', '120');
    expect(renderHook(() => useResizable('side', false)).result.current.width).toBe(244);
    expect(renderHook(() => useResizable('ctx', false)).result.current.width).toBe(320);
  });

  it('has no pointer listeners while collapsed, and a collapse mid-drag ends the drag unstored', () => {
    const add = vi.spyOn(window, 'addEventListener');
    const { root, width, handle, rerender } = mount('side', true);
    expect(add.mock.calls.some(([type]) => type === 'mousemove' || type === 'mouseup')).toBe(false);

    rerender(<Panels side="side" />);
    fireEvent.mouseDown(handle(), { clientX: 244 });
    fireEvent.mouseMove(window, { clientX: 264 });
    expect(width()).toBe(264);
    rerender(<Panels side="side" collapsed />);
    expect(root.hasAttribute('data-dragging')).toBe(false);
    expect(document.body.style.cursor).toBe('');
    fireEvent.mouseMove(window, { clientX: 300 });
    fireEvent.mouseUp(window);
    expect(width()).toBe(264);
    expect(localStorage.getItem('varnosil.sideWidth')).toBeNull();
  });

  it('uses the defaults and still drags when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const { width, handle, root } = mount('ctx');
    expect(width()).toBe(320);
    fireEvent.mouseDown(handle(), { clientX: 500 });
    fireEvent.mouseMove(window, { clientX: 480 });
    fireEvent.mouseUp(window);
    expect(width()).toBe(340);
    expect(root.hasAttribute('data-dragging')).toBe(false);
  });
});
