import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useElapsed } from '../src/ui/live';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('turn timer', () => {
  it('counts from the moment it becomes active in 80 ms ticks and reads 0 when stopped', () => {
    vi.useFakeTimers();
    let now = 1000;
    const clock = () => now;
    const { result, rerender } = renderHook(({ active }) => useElapsed(active, clock), {
      initialProps: { active: false },
    });
    expect(result.current).toBe(0);

    now = 5000;
    rerender({ active: true });
    expect(result.current).toBe(0);
    now = 5079;
    act(() => vi.advanceTimersByTime(79));
    expect(result.current).toBe(0);
    now = 5080;
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(80);
    now = 8400;
    act(() => vi.advanceTimersByTime(80));
    expect(result.current).toBe(3400);

    rerender({ active: false });
    expect(result.current).toBe(0);
    now = 9000;
    act(() => vi.advanceTimersByTime(400));
    expect(result.current).toBe(0);

    // A new turn starts from its own start.
    rerender({ active: true });
    now = 9080;
    act(() => vi.advanceTimersByTime(80));
    expect(result.current).toBe(80);
  });
});
