// The tab's handlers against a recording dispatch and a stand-in native channel:
// what goes out, what changes locally, and in which order.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialState } from '../src/App/state';
import type { Action, State } from '../src/App/types';
import { buildTabCommands, sendRpc, type TabLive, type TabUi } from '../src/App/use-tab-commands';

let log: string[];
let invoke: ReturnType<typeof vi.fn>;

beforeEach(() => {
  log = [];
  invoke = vi.fn((cmd: string, args?: { line?: string }) => {
    log.push(cmd === 'rpc_send' ? `send ${JSON.parse(String(args?.line)).cmd}` : cmd);
    return Promise.resolve(null);
  });
  (globalThis as Record<string, unknown>).__VARNOSIL_IPC__ = { invoke, listen: () => Promise.resolve(1), unlisten: () => {} };
});

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__VARNOSIL_IPC__;
});

function commands(over: Partial<State> = {}) {
  const live = { current: { state: { ...initialState(), ready: true, ...over }, draft: '', settingsOpen: false } as TabLive };
  const ui = {
    current: {
      setDraft: (text: string) => log.push(`draft ${text}`),
      flashToast: (msg: string) => log.push(`toast ${msg}`),
      openSettings: (page: string) => log.push(`settings ${page}`),
      onToggleTheme: () => {},
      onToggleCurrency: () => {},
    } as TabUi,
  };
  return buildTabCommands({
    tabId: 't',
    dispatch: (a: Action) => log.push(`local ${a.t}`),
    live,
    abortDraft: { current: null },
    textareaRef: { current: null },
    ui,
  });
}

describe('tab commands', () => {
  it.each([
    ['shell confirmation', (c: ReturnType<typeof commands>) => c.answerConfirm(1, { type: 'run_once' }, false), 'confirm_response', 'resolve_confirm'],
    ['path access', (c: ReturnType<typeof commands>) => c.answerConfirm(2, { type: 'deny' }, true), 'confirm_response', 'resolve_path_access'],
    ['choice', (c: ReturnType<typeof commands>) => c.answerChoice(3, { type: 'pick', optionId: 'x' }), 'choice_response', 'resolve_choice'],
    ['plan', (c: ReturnType<typeof commands>) => c.answerPlan(4, { type: 'refine' }), 'plan_response', 'resolve_plan'],
    ['checkpoint', (c: ReturnType<typeof commands>) => c.answerCheckpoint(5, { type: 'stop' }), 'checkpoint_response', 'resolve_checkpoint'],
    ['revision', (c: ReturnType<typeof commands>) => c.answerRevision(6, { type: 'accepted' }), 'revision_response', 'resolve_revision'],
  ])('a %s answer is sent before its local resolve', (_name, answer, cmd, resolve) => {
    answer(commands());
    expect(log).toEqual([`send ${cmd}`, `local ${resolve}`]);
  });

  it('a settings change merges locally, then saves, then confirms', () => {
    commands().send('/mode yolo');
    expect(log).toEqual(['local settings_patch', 'send settings_save', 'toast All operations will be auto-approved without asking']);
  });

  it('a rejected rpc_send is only logged with the command name', async () => {
    invoke.mockImplementation(() => Promise.reject('rpc not spawned'));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    sendRpc('t', { cmd: 'jobs_stop', jobId: 3 });
    await Promise.resolve();
    await Promise.resolve();
    expect(error).toHaveBeenCalledWith('jobs_stop failed', 'rpc not spawned');
    error.mockRestore();
  });

  it('copy from the palette trims the last reply, from /copy it does not; the toast waits for the clipboard', async () => {
    let accept = (): void => {};
    const writeText = vi.fn(() => new Promise<void>((ok) => (accept = ok)));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const c = commands({
      messages: [{ kind: 'assistant', turn: 1, pending: false, segments: [{ kind: 'text', text: '  done \n' }] }],
    });
    c.copyLast(true);
    expect(log).toEqual([]);
    accept();
    await vi.waitFor(() => expect(log).toEqual(['toast Copied']));
    c.slashActions.copyLast();
    accept();
    await vi.waitFor(() => expect(log).toEqual(['toast Copied', 'toast Copied']));
    expect(writeText.mock.calls).toEqual([['done'], ['  done \n']]);
  });

  it.each([
    ['a refusing clipboard', { writeText: () => Promise.reject(new Error('denied')) }],
    ['no clipboard', undefined],
  ])('copying with %s shows no success toast', async (_name, clipboard) => {
    Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const c = commands({
      messages: [{ kind: 'assistant', turn: 1, pending: false, segments: [{ kind: 'text', text: 'done' }] }],
    });
    c.copyLast(true);
    await vi.waitFor(() => expect(error).toHaveBeenCalled());
    expect(log).toEqual([]);
    error.mockRestore();
  });
});
