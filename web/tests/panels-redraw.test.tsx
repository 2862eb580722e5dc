// What a tab redraws: the side panels stay as they are while a reply streams, and a
// search or a change of one session redraws the list and its row only.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import type { ComponentType } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TabDispatcher } from '../src/App/router';
import { TabRuntime, type TabRuntimeProps } from '../src/App/TabRuntime';
import type { IncomingEvent } from '../src/protocol';
import { tabProps } from './tab-props';

const draws = vi.hoisted(() => ({ counts: new Map<string, number>() }));

/** The module with its memoised component `name` counting each of its drawings. */
async function counted<M extends Record<string, unknown>>(load: () => Promise<M>, name: keyof M & string): Promise<M> {
  const mod = await load();
  const real = mod[name] as { type: (props: Record<string, unknown>) => unknown; compare?: null };
  const { memo } = await import('react');
  const draw = (props: Record<string, unknown>) => {
    draws.counts.set(name, (draws.counts.get(name) ?? 0) + 1);
    return real.type(props);
  };
  return { ...mod, [name]: memo(draw as ComponentType<Record<string, unknown>>, real.compare ?? undefined) };
}

vi.mock('../src/ui/sidebar/SidebarView', async (orig) => counted(orig as () => Promise<Record<string, unknown>>, 'SidebarView'));
vi.mock('../src/ui/context-panel/panel-view', async (orig) => counted(orig as () => Promise<Record<string, unknown>>, 'ContextPanelView'));
vi.mock('../src/ui/statusbar-view', async (orig) => counted(orig as () => Promise<Record<string, unknown>>, 'StatusBarView'));
vi.mock('../src/ui/sidebar/SessionRow', async (orig) => counted(orig as () => Promise<Record<string, unknown>>, 'SessionRow'));

const dispatchers = new Map<string, TabDispatcher>();

beforeEach(() => {
  (globalThis as Record<string, unknown>).__VARNOSIL_IPC__ = {
    invoke: vi.fn(() => Promise.resolve(null)),
    listen: () => Promise.resolve(1),
    unlisten: () => {},
  };
  sessionStorage.setItem('varnosil.splash.shown', '1');
});
afterEach(() => {
  cleanup();
  dispatchers.clear();
  delete (globalThis as Record<string, unknown>).__VARNOSIL_IPC__;
});

const props = (): TabRuntimeProps => tabProps('a', 'a', [{ id: 'a', workspaceDir: '/w/a' }], dispatchers);

function feed(...events: Record<string, unknown>[]) {
  act(() => {
    for (const e of events) dispatchers.get('a')!({ t: 'incoming', event: { tabId: 'a', ...e } as IncomingEvent });
  });
}

const session = (name: string, summary: string, messageCount = 2) => ({ name, summary, messageCount, mtime: '2026-01-01T00:00:00Z' });
const sessions = [session('s1', 'first'), session('s2', 'second'), session('s3', 'third')];

async function mountTab() {
  render(<TabRuntime {...props()} />);
  await act(async () => {});
  feed(
    { type: '$ready' },
    { type: '$settings', reasoningEffort: 'high', editMode: 'review', budgetUsd: null, workspaceDir: '/w/a', recentWorkspaces: [], model: 'm', version: '1' },
    { type: '$sessions', items: sessions },
    { type: 'tool.intent', turn: 1, callId: 'c1', name: 'read_file', args: '{"path":"src/a.ts"}' },
  );
}

const snapshot = () => Object.fromEntries(draws.counts);
const drawnSince = (before: Record<string, number>) =>
  Object.fromEntries([...draws.counts].map(([k, v]) => [k, v - (before[k] ?? 0)]).filter(([, v]) => v !== 0));

describe('side panel redraws', () => {
  it('a streamed reply draws none of the side panels', async () => {
    await mountTab();
    feed({ type: 'user.message', id: 1, text: 'go' }, { type: 'model.turn.started', turn: 2, model: 'm' });
    const before = snapshot();
    for (let i = 0; i < 20; i++) feed({ type: 'model.delta', turn: 2, channel: 'content', text: `chunk ${i} ` });
    expect(drawnSince(before)).toEqual({});
    expect(document.querySelector('[data-tab-id="a"] main')?.textContent).toContain('chunk 19');
  });

  it('typing in the search draws the list, not the other panels; one changed session draws its row', async () => {
    await mountTab();
    let before = snapshot();
    fireEvent.change(document.querySelector('.search-row input')!, { target: { value: 'sec' } });
    // The field, then the list (deferred); the row left standing is the one already drawn.
    expect(drawnSince(before)).toEqual({ SidebarView: 2 });
    expect([...document.querySelectorAll('.session-item .title')].map((e) => e.textContent)).toEqual(['second']);
    fireEvent.change(document.querySelector('.search-row input')!, { target: { value: '' } });

    before = snapshot();
    feed({ type: '$sessions', items: [session('s1', 'first'), session('s2', 'second, renamed'), session('s3', 'third')] });
    expect(drawnSince(before)).toEqual({ SidebarView: 1, SessionRow: 1 });
    expect([...document.querySelectorAll('.session-item .title')].map((e) => e.textContent)).toEqual(['first', 'second, renamed', 'third']);
  });
});
