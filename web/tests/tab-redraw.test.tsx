// How far a keystroke in the composer and a frame of streamed text reach: typing draws
// neither the transcript nor the jump bar, and a frame draws only the reply it changes.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { memo } from 'react';
import { afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import type { TabDispatcher } from '../src/App/router';
import type { Action } from '../src/App/types';
import type { IncomingEvent } from '../src/protocol';
import { loadPageParser } from '../src/markdown-service';
import { tabProps } from './tab-props';

const draws = vi.hoisted(() => ({ thread: 0, jumpBar: 0, replies: {} as Record<string, number> }));

vi.mock('../src/ui/thread', async (load) => {
  const real = await load<typeof import('../src/ui/thread')>();
  const Counted = (props: Parameters<typeof real.Thread>[0]) => {
    draws.thread++;
    return <real.Thread {...props} />;
  };
  return { ...real, Thread: memo(Counted) };
});
vi.mock('../src/ui/jump-bar', async (load) => {
  const real = await load<typeof import('../src/ui/jump-bar')>();
  const Counted = (props: Parameters<typeof real.JumpBar>[0]) => {
    draws.jumpBar++;
    return <real.JumpBar {...props} />;
  };
  return { ...real, JumpBar: memo(Counted) };
});

vi.mock('../src/ui/live', async (load) => {
  const real = await load<typeof import('../src/ui/live')>();
  const Counted = (props: Parameters<typeof real.AssistantMsg>[0]) => {
    const first = props.segments[0];
    const key = first !== undefined && first.kind !== 'tool' ? first.text.slice(0, 4) : '';
    draws.replies[key] = (draws.replies[key] ?? 0) + 1;
    return <real.AssistantMsg {...props} />;
  };
  return { ...real, AssistantMsg: memo(Counted) };
});

const { TabRuntime } = await import('../src/App/TabRuntime');

// Reply rows are drawn once the page's parser is in.
beforeAll(() => loadPageParser());

const dispatchers = new Map<string, TabDispatcher>();
const dispatch = (action: Action) => dispatchers.get('a')!(action);

beforeEach(() => {
  (globalThis as Record<string, unknown>).__VARNOSIL_IPC__ = {
    invoke: () => Promise.resolve(null),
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

function mountTab() {
  render(<TabRuntime {...tabProps('a', 'a', [{ id: 'a', workspaceDir: '/w/a' }], dispatchers)} />);
}

const incoming = (e: Record<string, unknown>): Action => ({ t: 'incoming', event: { tabId: 'a', ...e } as IncomingEvent });

/** A finished first turn answered with `answer`, the second question, then `more`. */
function twoTurns(answer: string, ...more: Record<string, unknown>[]) {
  act(() => {
    for (const e of [
      { type: '$ready' },
      { type: 'user.message', id: 1, text: 'first question', turn: 1 },
      { type: 'model.turn.started', turn: 1, model: 'm' },
      { type: 'model.delta', turn: 1, channel: 'content', text: answer },
      { type: 'model.final', turn: 1 },
      { type: '$turn_complete' },
      { type: 'user.message', id: 2, text: 'second question', turn: 2 },
      ...more,
    ]) dispatch(incoming(e));
  });
}

it('typing ten characters draws neither the transcript nor the jump bar', async () => {
  mountTab();
  await act(async () => {});
  twoTurns('an answer');
  await act(async () => {});
  expect(document.querySelectorAll('.jump-item')).toHaveLength(2);

  const box = document.querySelector<HTMLTextAreaElement>('textarea')!;
  const before = { ...draws };
  let text = '';
  for (const ch of 'hello worl') {
    text += ch;
    act(() => {
      fireEvent.change(box, { target: { value: text } });
    });
  }
  expect(box.value).toBe('hello worl');
  expect(draws).toEqual(before);
}, 60_000);

it('a frame of streamed text and events draws the transcript once and only the reply it changes', async () => {
  mountTab();
  await act(async () => {});
  twoTurns('done before', { type: 'model.turn.started', turn: 2, model: 'm' }, { type: 'model.delta', turn: 2, channel: 'content', text: 'live' });
  await act(async () => {});
  const before = { thread: draws.thread, replies: { ...draws.replies } };
  expect(before.replies).toMatchObject({ done: expect.any(Number), live: expect.any(Number) });
  act(() => {
    dispatch({
      t: 'actions',
      actions: [
        { t: 'batch_delta', items: [{ turn: 2, channel: 'content', text: ' one' }] },
        incoming({ type: 'tool.intent', turn: 2, callId: 'c1', name: 'read_file', args: '{"path":"a.ts"}' }),
        { t: 'batch_delta', items: [{ turn: 2, channel: 'content', text: ' two' }] },
      ],
    });
  });
  await act(async () => {});
  expect(draws.thread - before.thread).toBe(1);
  expect(draws.replies.done).toBe(before.replies.done);
  expect(draws.replies.live - before.replies.live).toBe(1);
}, 60_000);
