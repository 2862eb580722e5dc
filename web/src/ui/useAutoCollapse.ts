// Collapse flag of a side panel: the user's toggles are remembered, a collapse forced by
// the window's width is not, and only a forced collapse is undone by the layout.
import { useCallback, useRef, useState } from 'react';

export const SIDE_COLLAPSED_KEY = 'varnosil.sideCollapsed';
export const CTX_COLLAPSED_KEY = 'varnosil.ctxCollapsed';

export interface CollapseState {
  collapsed: boolean;
  source: 'user' | 'auto';
}

export type CollapseOp = 'toggle' | 'require' | 'release';

/** The next state, and the value to store ("1"/"0") when the change is the user's. */
export function collapseStep(state: CollapseState, op: CollapseOp): { state: CollapseState; store: '1' | '0' | null } {
  switch (op) {
    case 'toggle': {
      const collapsed = !state.collapsed;
      return { state: { collapsed, source: 'user' }, store: collapsed ? '1' : '0' };
    }
    case 'require':
      if (state.collapsed) return { state, store: null };
      return { state: { collapsed: true, source: 'auto' }, store: null };
    case 'release':
      if (state.collapsed && state.source === 'auto') return { state: { collapsed: false, source: 'user' }, store: null };
      return { state, store: null };
  }
}

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The flag still holds for this page.
  }
}

export function useAutoCollapse(persistKey: string): {
  collapsed: boolean;
  toggle: () => void;
  requireCollapsed: () => void;
  releaseCollapsed: () => void;
} {
  const current = useRef<CollapseState | null>(null);
  if (current.current === null) current.current = { collapsed: readStored(persistKey) === '1', source: 'user' };
  const [collapsed, setCollapsed] = useState(current.current.collapsed);

  // The ref holds the latest state so that several calls in one event see each other.
  const apply = useCallback(
    (op: CollapseOp) => {
      const { state, store } = collapseStep(current.current!, op);
      current.current = state;
      if (store !== null) writeStored(persistKey, store);
      setCollapsed(state.collapsed);
    },
    [persistKey],
  );

  const toggle = useCallback(() => apply('toggle'), [apply]);
  const requireCollapsed = useCallback(() => apply('require'), [apply]);
  const releaseCollapsed = useCallback(() => apply('release'), [apply]);
  return { collapsed, toggle, requireCollapsed, releaseCollapsed };
}
