import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { t } from '../src/i18n';
import { TASK_COMPLETE_TOAST_MS, Toast, TOAST_MS, useToast, YOLO_TOAST_MS, type FlashToastOptions } from '../src/ui/toast';

let flash: (msg: string, options?: FlashToastOptions) => void = () => {};

function Harness() {
  const { toast, flashToast } = useToast();
  flash = flashToast;
  return <Toast message={toast} />;
}

const shown = () => document.querySelector('.toast');
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const show = (msg: string, options?: FlashToastOptions) => act(() => flash(msg, options));

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('Toast', () => {
  it('draws nothing without a message, the plain toast, and the YOLO variant with its badge first', () => {
    const { container, rerender } = render(<Toast message={null} />);
    expect(container.innerHTML).toBe('');
    rerender(<Toast message={{ msg: 'Copied' }} />);
    expect(container.innerHTML).toBe('<div class="toast">Copied</div>');
    rerender(<Toast message={{ msg: t('app.yolo.toast'), yolo: true }} />);
    const el = container.firstElementChild!;
    expect(el.className).toBe('toast toast-yolo');
    expect(el.firstElementChild!.className).toBe('toast-yolo-badge');
    expect(el.firstElementChild!.textContent).toBe('YOLO');
    expect(el.textContent).toBe('YOLOAll operations will be auto-approved without asking');
  });
});

describe('flashToast lifetimes', () => {
  it('uses 1600, 3000 and 2400 ms for the plain, YOLO and completion toasts', () => {
    expect([TOAST_MS, YOLO_TOAST_MS, TASK_COMPLETE_TOAST_MS]).toEqual([1600, 3000, 2400]);
  });

  it.each([
    ['a plain toast', undefined, 1600],
    ['the YOLO toast', { yolo: true, duration: YOLO_TOAST_MS }, 3000],
    ['"Task complete"', { duration: TASK_COMPLETE_TOAST_MS }, 2400],
  ] as const)('%s stays exactly its duration', (_name, options, ms) => {
    render(<Harness />);
    show('hello', options);
    expect(shown()!.textContent).toContain('hello');
    expect(shown()!.classList.contains('toast-yolo')).toBe(Boolean(options && 'yolo' in options));
    advance(ms - 1);
    expect(shown()).not.toBeNull();
    advance(1);
    expect(shown()).toBeNull();
  });

  it('a YOLO toast shown 1 s after another replaces it at once and still stays its full 3000 ms', () => {
    render(<Harness />);
    show('Copied');
    advance(1000);
    show(t('app.yolo.toast'), { yolo: true, duration: YOLO_TOAST_MS });
    expect(shown()!.className).toBe('toast toast-yolo');
    advance(600); // the first toast's timer would have ended here
    expect(shown()).not.toBeNull();
    advance(3000 - 600 - 1);
    expect(shown()).not.toBeNull();
    advance(1);
    expect(shown()).toBeNull();
  });

  it('the same text shown twice restarts the lifetime', () => {
    render(<Harness />);
    show('Copied');
    advance(1500);
    show('Copied');
    advance(1500);
    expect(shown()!.textContent).toBe('Copied');
    advance(100);
    expect(shown()).toBeNull();
  });

  it('leaves no timer behind after unmount', () => {
    const { unmount } = render(<Harness />);
    show('Copied');
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
