import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fmtElapsed, useElapsed } from '../src/ui/live';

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

  it('draws again only when the shown text changes: every tenth of a second, then every second', () => {
    vi.useFakeTimers();
    let now = 0;
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return useElapsed(true, () => now);
    });
    const tick = (to: number) => {
      now = to;
      act(() => vi.advanceTimersByTime(80));
    };
    const start = renders;
    tick(40); // "0.0s" still
    expect(renders).toBe(start);
    tick(120);
    expect(fmtElapsed(result.current)).toBe('0.1s');
    expect(renders).toBe(start + 1);
    tick(12_000);
    const at12 = renders;
    for (let ms = 12_080; ms < 13_000; ms += 80) tick(ms); // "12s" throughout
    expect(renders).toBe(at12);
    tick(13_000);
    expect(fmtElapsed(result.current)).toBe('13s');
    expect(renders).toBe(at12 + 1);
  });
});
