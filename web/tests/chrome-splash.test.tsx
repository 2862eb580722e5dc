import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { shouldShowSplash, Splash } from '../src/ui/splash';

beforeEach(() => {
  vi.useFakeTimers();
  sessionStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  sessionStorage.clear();
});

const splash = () => document.querySelector('.splash')!;

describe('Splash', () => {
  it('starts leaving at 1350 ms and ends at 1800 ms, storing the flag', () => {
    const onDone = vi.fn();
    render(<Splash onDone={onDone} />);
    expect(splash().textContent).toContain('DeepSeek Agents');
    act(() => vi.advanceTimersByTime(1349));
    expect(splash().getAttribute('data-leaving')).toBe('false');
    act(() => vi.advanceTimersByTime(1));
    expect(splash().getAttribute('data-leaving')).toBe('true');
    act(() => vi.advanceTimersByTime(449));
    expect(onDone).not.toHaveBeenCalled();
    expect(shouldShowSplash()).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(shouldShowSplash()).toBe(false);
  });

  it.each(['Escape', 'Enter', ' '])('the key %j skips it at once, and it ends only once', (key) => {
    const onDone = vi.fn();
    render(<Splash onDone={onDone} />);
    fireEvent.keyDown(window, { key });
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(shouldShowSplash()).toBe(false);
    act(() => vi.advanceTimersByTime(2000));
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('other keys leave it running; a click skips it', () => {
    const onDone = vi.fn();
    render(<Splash onDone={onDone} />);
    fireEvent.keyDown(window, { key: 'a' });
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(onDone).not.toHaveBeenCalled();
    fireEvent.click(splash());
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(shouldShowSplash()).toBe(false);
  });

  it('ends even when the flag cannot be stored', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    const onDone = vi.fn();
    render(<Splash onDone={onDone} />);
    act(() => vi.advanceTimersByTime(1800));
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(shouldShowSplash()).toBe(true);
  });

  it('stops its timers and key handler when it goes away early', () => {
    const onDone = vi.fn();
    const { unmount } = render(<Splash onDone={onDone} />);
    unmount();
    act(() => vi.advanceTimersByTime(2000));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onDone).not.toHaveBeenCalled();
  });
});
