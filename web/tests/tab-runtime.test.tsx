// The tab controller mounted with its components and a stand-in native channel.
import { act, cleanup, fireEvent, render, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TabDispatcher } from '../src/App/router';
import { TabRuntime, type TabRuntimeProps } from '../src/App/TabRuntime';
import type { IncomingEvent } from '../src/protocol';
import { tabProps } from './tab-props';

type Handler = (e: { event: string; id: number; payload: unknown }) => void;

let invoke: ReturnType<typeof vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>>;
let listeners: Map<number, { event: string; handler: Handler }>;
let writeText: ReturnType<typeof vi.fn>;
const dispatchers = new Map<string, TabDispatcher>();

beforeEach(() => {
  listeners = new Map();
  let nextId = 1;
  invoke = vi.fn(() => Promise.resolve(null));
  (globalThis as Record<string, unknown>).__VARNOSIL_IPC__ = {
    invoke,
    listen: (event: string, handler: Handler) => {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten: (_event: string, id: number) => {
      listeners.delete(id);
    },
  };
  writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  // No splash over the tabs.
  sessionStorage.setItem('varnosil.splash.shown', '1');
  // Timeouts wait for the test: a toast is still there when a slow machine gets to it.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  dispatchers.clear();
  delete (globalThis as Record<string, unknown>).__VARNOSIL_IPC__;
  document.body.removeAttribute('data-drag-over');
});

const TABS = [
  { id: 'a', workspaceDir: '/w/a' },
  { id: 'b', workspaceDir: '/w/b' },
];

const props = (tabId: string, activeTabId: string): TabRuntimeProps => tabProps(tabId, activeTabId, TABS, dispatchers);

function Tabs({ shown, ids }: { shown: string; ids: string[] }) {
  return (
    <>
      {ids.map((id) => (
        <TabRuntime key={id} {...props(id, shown)} />
      ))}
    </>
  );
}

const flush = () => act(async () => {});

async function mount(ids: string[], shown = ids[0]) {
  const view = render(<Tabs shown={shown} ids={ids} />);
  await flush();
  return view;
}

function feed(tabId: string, ...events: Record<string, unknown>[]) {
  act(() => {
    for (const e of events) dispatchers.get(tabId)!({ t: 'incoming', event: { tabId, ...e } as IncomingEvent });
  });
}

const ready = (tabId: string) =>
  feed(tabId, { type: '$ready' }, {
    type: '$settings',
    reasoningEffort: 'high',
    editMode: 'review',
    budgetUsd: null,
    workspaceDir: `/w/${tabId}`,
    recentWorkspaces: [],
    model: 'm-flash',
    version: '1.0.0',
  });

const tab = (id: string) => document.querySelector<HTMLElement>(`[data-tab-id="${id}"]`)!;
const textarea = (id: string) => tab(id).querySelector('textarea')!;
const userTexts = (id: string) => [...tab(id).querySelectorAll('.msg.user .msg-text')].map((e) => e.textContent);

/** The lines written through `rpc_send`, in order. */
const sentLines = () =>
  invoke.mock.calls.filter(([cmd]) => cmd === 'rpc_send').map(([, args]) => String((args as { line: string }).line));
const sentFor = (tabId: string, cmd: string) =>
  sentLines()
    .map((l) => JSON.parse(l) as { tabId: string; cmd: string })
    .filter((l) => l.tabId === tabId && l.cmd === cmd);

describe('tab runtime', () => {
  it('writes a typed prompt as one exact rpc_send line and shows it as the user turn', async () => {
    await mount(['a']);
    ready('a');
    fireEvent.change(textarea('a'), { target: { value: '  hello there ' } });
    fireEvent.keyDown(textarea('a'), { key: 'Enter' });
    await flush();
    expect(sentLines()).toContain('{"tabId":"a","cmd":"user_input","text":"hello there"}');
    expect(userTexts('a')).toEqual(['hello there']);
    expect(textarea('a').value).toBe('');
  });

  it('prompts entered during a turn go out one per turn, a settings shorthand among them at once', async () => {
    await mount(['a']);
    ready('a');
    const enter = (text: string) => {
      fireEvent.change(textarea('a'), { target: { value: text } });
      fireEvent.keyDown(textarea('a'), { key: 'Enter' });
    };
    enter('first');
    await flush();
    enter('/effort max');
    enter('second');
    enter('third');
    await flush();
    const sent = () => sentLines().filter((l) => !l.includes('"jobs_list"') && !l.includes('"qq_status_get"'));
    expect(sent()).toEqual(['{"tabId":"a","cmd":"user_input","text":"first"}']);
    expect(textarea('a').value).toBe('');

    feed('a', { type: '$turn_complete' });
    await flush();
    expect(sent().slice(1)).toEqual([
      '{"tabId":"a","cmd":"settings_save","reasoningEffort":"max"}',
      '{"tabId":"a","cmd":"user_input","text":"second"}',
    ]);
    expect(tab('a').querySelector('.toast')?.textContent).toBe('Effort → max');

    feed('a', { type: '$turn_complete' });
    await flush();
    expect(sent().slice(3)).toEqual(['{"tabId":"a","cmd":"user_input","text":"third"}']);
    expect(userTexts('a')).toEqual(['first', 'second', 'third']);
  });

  it('with two tabs, Mod+N clears and renews only the shown one', async () => {
    await mount(['a', 'b'], 'a');
    for (const id of ['a', 'b']) {
      ready(id);
      feed(id, { type: 'user.message', id: 1, text: `question ${id}` });
    }
    expect(tab('b').hidden).toBe(true);
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'n', ctrlKey: true, cancelable: true }));
    });
    await flush();
    expect(userTexts('a')).toEqual([]);
    expect(userTexts('b')).toEqual(['question b']);
    expect(sentFor('a', 'new_chat')).toHaveLength(1);
    expect(sentFor('b', 'new_chat')).toHaveLength(0);
  });

  it('a file dropped on the window goes only to the shown tab', async () => {
    const view = await mount(['a', 'b'], 'a');
    ready('a');
    ready('b');
    const drop = (paths: string[]) =>
      act(() => {
        for (const { event, handler } of listeners.values()) {
          if (event === 'webview:drag-drop') handler({ event, id: 0, payload: { type: 'drop', paths, position: { x: 1, y: 1 } } });
        }
      });
    drop(['/w/a/src/main.ts']);
    expect(textarea('a').value).toBe('@src/main.ts ');
    expect(textarea('b').value).toBe('');
    expect(document.activeElement).toBe(textarea('a'));
    expect(sentFor('a', 'mention_picked')).toEqual([{ tabId: 'a', cmd: 'mention_picked', path: 'src/main.ts' }]);
    expect(sentFor('b', 'mention_picked')).toEqual([]);

    // Showing the other tab moves the drop gate with it.
    view.rerender(<Tabs shown="b" ids={['a', 'b']} />);
    await flush();
    drop(['/elsewhere/notes.md']);
    expect(textarea('a').value).toBe('@src/main.ts ');
    expect(textarea('b').value).toBe('@/elsewhere/notes.md ');
    expect(sentFor('b', 'mention_picked')).toHaveLength(1);
  });

  it('an abort with an empty composer puts the running prompt back and focuses it', async () => {
    await mount(['a']);
    ready('a');
    fireEvent.change(textarea('a'), { target: { value: 'fix the build' } });
    fireEvent.keyDown(textarea('a'), { key: 'Enter' });
    await flush();
    expect(textarea('a').value).toBe('');
    textarea('a').blur();
    act(() => {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    });
    await flush();
    expect(textarea('a').value).toBe('fix the build');
    expect(document.activeElement).toBe(textarea('a'));
    expect(sentFor('a', 'abort')).toHaveLength(1);
  });

  it('an approved plan is sent and its card gives way to the active plan', async () => {
    await mount(['a']);
    ready('a');
    feed('a', { type: '$plan_required', id: 7, plan: 'Step one', summary: 'Do it' });
    const card = within(tab('a'));
    fireEvent.click(card.getByText('Approve'));
    await flush();
    expect(sentFor('a', 'plan_response')).toEqual([{ tabId: 'a', cmd: 'plan_response', id: 7, response: { type: 'approve' } }]);
    expect(tab('a').querySelector('.ap-plan')).toBeNull();
  });

  it('exports the conversation through the save panel and write_text_file under the default name', async () => {
    await mount(['a']);
    ready('a');
    feed('a', { type: 'user.message', id: 1, text: 'Fix: src/a.ts' });
    invoke.mockImplementation((cmd: string) => Promise.resolve(cmd === 'plugin:dialog|save' ? '/tmp/out.md' : null));
    fireEvent.click(within(tab('a')).getByTitle('Export as Markdown file'));
    await flush();
    const save = invoke.mock.calls.find(([cmd]) => cmd === 'plugin:dialog|save');
    expect(save?.[1]).toEqual({
      options: { defaultPath: 'Fix_ src_a.ts.md', filters: [{ name: 'Markdown', extensions: ['md'] }], title: 'Export conversation' },
    });
    expect(invoke).toHaveBeenCalledWith('write_text_file', { path: '/tmp/out.md', content: '### You\n\nFix: src/a.ts' });
    expect(tab('a').querySelector('.toast')?.textContent).toBe('Exported as Markdown file');
  });

  it('a cancelled save writes nothing, and a failed write shows the error', async () => {
    await mount(['a']);
    ready('a');
    feed('a', { type: 'user.message', id: 1, text: 'hi' });
    const button = within(tab('a')).getByTitle('Export as Markdown file');
    fireEvent.click(button);
    await flush();
    expect(invoke.mock.calls.some(([cmd]) => cmd === 'write_text_file')).toBe(false);

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    invoke.mockImplementation((cmd: string) =>
      cmd === 'plugin:dialog|save' ? Promise.resolve('/ro/out.md') : cmd === 'write_text_file' ? Promise.reject('disk full') : Promise.resolve(null),
    );
    fireEvent.click(button);
    await flush();
    expect(tab('a').querySelector('.toast')?.textContent).toBe('Export failed: disk full');
    expect(error).toHaveBeenCalledWith('export failed', 'disk full');
    error.mockRestore();
  });
});
