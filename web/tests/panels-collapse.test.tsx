import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { responsiveStage, stageChange, type ResponsiveStage } from '../src/App/responsive';
import { collapseStep, CTX_COLLAPSED_KEY, SIDE_COLLAPSED_KEY, useAutoCollapse, type CollapseOp, type CollapseState } from '../src/ui/useAutoCollapse';

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const expanded: CollapseState = { collapsed: false, source: 'user' };
const byUser: CollapseState = { collapsed: true, source: 'user' };
const auto: CollapseState = { collapsed: true, source: 'auto' };

describe('collapseStep', () => {
  it.each<[string, CollapseState, CollapseOp, CollapseState, '1' | '0' | null]>([
    ['expanded', expanded, 'toggle', byUser, '1'],
    ['expanded', expanded, 'require', auto, null],
    ['expanded', expanded, 'release', expanded, null],
    ['collapsed by the user', byUser, 'toggle', expanded, '0'],
    ['collapsed by the user', byUser, 'require', byUser, null],
    ['collapsed by the user', byUser, 'release', byUser, null],
    ['collapsed automatically', auto, 'toggle', expanded, '0'],
    ['collapsed automatically', auto, 'require', auto, null],
    ['collapsed automatically', auto, 'release', expanded, null],
  ])('%s, %s', (_name, from, op, to, store) => {
    expect(collapseStep(from, op)).toEqual({ state: to, store });
  });
});

describe('useAutoCollapse', () => {
  it.each([
    ['1', true],
    ['0', false],
    [null, false],
    ['true', false],
  ])('starts collapsed only when the stored value is "1" (%j)', (stored, collapsed) => {
    if (stored !== null) localStorage.setItem(SIDE_COLLAPSED_KEY, stored);
    const { result } = renderHook(() => useAutoCollapse(SIDE_COLLAPSED_KEY));
    expect(result.current.collapsed).toBe(collapsed);
  });

  it('stores the user toggle as "1" and "0" under its own key', () => {
    const { result } = renderHook(() => useAutoCollapse(CTX_COLLAPSED_KEY));
    act(() => result.current.toggle());
    expect(result.current.collapsed).toBe(true);
    expect(localStorage.getItem(CTX_COLLAPSED_KEY)).toBe('1');
    act(() => result.current.toggle());
    expect(result.current.collapsed).toBe(false);
    expect(localStorage.getItem(CTX_COLLAPSED_KEY)).toBe('0');
    expect(localStorage.getItem(SIDE_COLLAPSED_KEY)).toBeNull();
  });

  it('a forced collapse is not stored and a release reopens it', () => {
    localStorage.setItem(SIDE_COLLAPSED_KEY, '0');
    const { result } = renderHook(() => useAutoCollapse(SIDE_COLLAPSED_KEY));
    act(() => result.current.requireCollapsed());
    expect(result.current.collapsed).toBe(true);
    expect(localStorage.getItem(SIDE_COLLAPSED_KEY)).toBe('0');
    act(() => result.current.releaseCollapsed());
    expect(result.current.collapsed).toBe(false);
    expect(localStorage.getItem(SIDE_COLLAPSED_KEY)).toBe('0');
  });

  it('a release never reopens a panel the user collapsed, even after a forced collapse', () => {
    const { result } = renderHook(() => useAutoCollapse(SIDE_COLLAPSED_KEY));
    act(() => result.current.toggle());
    act(() => result.current.requireCollapsed());
    act(() => result.current.releaseCollapsed());
    expect(result.current.collapsed).toBe(true);
    expect(localStorage.getItem(SIDE_COLLAPSED_KEY)).toBe('1');
  });

  it('several operations in one event see each other', () => {
    const { result } = renderHook(() => useAutoCollapse(SIDE_COLLAPSED_KEY));
    act(() => {
      result.current.requireCollapsed();
      result.current.releaseCollapsed();
      result.current.toggle();
    });
    expect(result.current.collapsed).toBe(true);
    expect(localStorage.getItem(SIDE_COLLAPSED_KEY)).toBe('1');
  });

  it('keeps working when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const { result } = renderHook(() => useAutoCollapse(SIDE_COLLAPSED_KEY));
    expect(result.current.collapsed).toBe(false);
    act(() => result.current.toggle());
    expect(result.current.collapsed).toBe(true);
  });
});

describe('with the shell\'s width stages', () => {
  // Drives both panels the way the shell does: stageChange's force/release per panel.
  function shell() {
    const side = renderHook(() => useAutoCollapse(SIDE_COLLAPSED_KEY)).result;
    const ctx = renderHook(() => useAutoCollapse(CTX_COLLAPSED_KEY)).result;
    let previous: ResponsiveStage | null = null;
    const resize = (width: number) => {
      const stage = responsiveStage(width);
      const ops = stageChange(previous, stage);
      previous = stage;
      if (!ops) return;
      act(() => {
        for (const [panel, op] of [[side, ops.left], [ctx, ops.right]] as const) {
          if (op === 'force') panel.current.requireCollapsed();
          else if (op === 'release') panel.current.releaseCollapsed();
        }
      });
    };
    return { side, ctx, resize };
  }

  it('a side panel collapsed by hand stays collapsed after narrowing below 760 and widening past 1120', () => {
    const { side, resize } = shell();
    resize(1300);
    act(() => side.current.toggle());
    resize(700);
    resize(1200);
    expect(side.current.collapsed).toBe(true);
  });

  it('a collapse forced by a narrow window is undone when it widens, and nothing is stored', () => {
    const { side, ctx, resize } = shell();
    resize(1300);
    resize(700);
    expect([side.current.collapsed, ctx.current.collapsed]).toEqual([true, true]);
    resize(1200);
    expect([side.current.collapsed, ctx.current.collapsed]).toEqual([false, false]);
    expect(localStorage.length).toBe(0);
  });

  it('a context panel reopened while narrow stays open when the window grows to compact', () => {
    const { ctx, resize } = shell();
    resize(1300);
    resize(700);
    expect(ctx.current.collapsed).toBe(true);
    act(() => ctx.current.toggle());
    resize(1000);
    expect(ctx.current.collapsed).toBe(false);
  });

  it('a context panel forced shut at the first compact check reopens when the window becomes wide', () => {
    const { ctx, resize } = shell();
    resize(1000);
    expect(ctx.current.collapsed).toBe(true);
    resize(1300);
    expect(ctx.current.collapsed).toBe(false);
  });
});
