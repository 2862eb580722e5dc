import { describe, expect, it, vi } from 'vitest';
import { Router, STDERR_WINDOW, UNANNOUNCED_HOLD_LIMIT, type RouterHooks } from '../src/App/router';
import type { Action } from '../src/App/types';

function setup() {
  const frames: (() => void)[] = [];
  const hooks = {
    tabOpened: vi.fn(),
    tabClosed: vi.fn(),
    workspaceChanged: vi.fn(),
    endedBeforeTabs: vi.fn(),
  } satisfies RouterHooks;
  const router = new Router(hooks, { requestFrame: (cb) => frames.push(cb) });
  const got: Record<string, Action[]> = {};
  const mount = (id: string) => router.registerDispatch(id, (a) => (got[id] ??= []).push(a));
  const frame = () => frames.splice(0).forEach((cb) => cb());
  const line = (o: object) => router.line(JSON.stringify(o));
  const kinds = (id: string) => (got[id] ?? []).map((a) => (a.t === 'incoming' ? a.event.type : a.t));
  return { router, hooks, got, mount, frame, frames, line, kinds };
}

const delta = (tabId: string, text: string, turn = 1) => ({ type: 'model.delta', tabId, turn, channel: 'content', text });

describe('router', () => {
  it('delivers a frame of text as one batch, before a later event of the same tab', () => {
    const r = setup();
    r.mount('a');
    r.line(delta('a', 'Hel'));
    r.line(delta('a', 'lo'));
    expect(r.frames).toHaveLength(1);
    r.line({ type: 'tool.intent', tabId: 'a', turn: 1, callId: 't1', name: 'read_file', args: '{}' });
    expect(r.kinds('a')).toEqual(['batch_delta', 'tool.intent']);
    const batch = r.got.a[0] as Extract<Action, { t: 'batch_delta' }>;
    expect(batch.items.map((i) => i.text)).toEqual(['Hel', 'lo']);
    r.frame();
    expect(r.kinds('a')).toHaveLength(2);
  });

  it('one frame serves every tab', () => {
    const r = setup();
    r.mount('a');
    r.mount('b');
    r.line(delta('a', 'x'));
    r.line(delta('b', 'y'));
    r.line(delta('a', 'z'));
    expect(r.frames).toHaveLength(1);
    r.frame();
    expect(r.kinds('a')).toEqual(['batch_delta']);
    expect(r.kinds('b')).toEqual(['batch_delta']);
  });

  it('holds events for a tab until it mounts and replays them in order; $jobs is never held', () => {
    const r = setup();
    r.line({ type: '$tab_opened', tabId: 'a', workspaceDir: '/w' });
    r.line({ type: '$ready', tabId: 'a' });
    r.line({ type: '$jobs', items: [] });
    r.line(delta('a', 'hi'));
    r.frame();
    r.line({ type: '$needs_setup', tabId: 'a' });
    expect(r.got.a).toBeUndefined();
    r.mount('a');
    expect(r.kinds('a')).toEqual(['$ready', 'batch_delta', '$needs_setup']);
    expect(r.hooks.tabOpened).toHaveBeenCalledWith({ id: 'a', workspaceDir: '/w' }, false);
  });

  it('$jobs reaches every mounted tab', () => {
    const r = setup();
    r.mount('a');
    r.mount('b');
    r.line({ type: '$jobs', items: [] });
    expect([r.kinds('a'), r.kinds('b')]).toEqual([['$jobs'], ['$jobs']]);
  });

  it('the end flushes held text first, reaches mounted and announced-but-unmounted tabs, and never restarts', () => {
    const r = setup();
    r.mount('a');
    r.line({ type: '$tab_opened', tabId: 'b' });
    r.line(delta('a', 'tail'));
    r.router.exit(3);
    expect(r.kinds('a')).toEqual(['batch_delta', 'rpc_exit']);
    expect(r.hooks.endedBeforeTabs).not.toHaveBeenCalled();
    r.mount('b');
    expect(r.got.b).toEqual([{ t: 'rpc_exit', code: 3 }]);
  });

  it('an end before any tab mounted is a start-up failure', () => {
    const r = setup();
    r.router.exit(null);
    expect(r.hooks.endedBeforeTabs).toHaveBeenCalledWith(null);
  });

  it('drops bad lines, lines without tabId and unknown types without disturbing other tabs', () => {
    const r = setup();
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    r.mount('a');
    r.router.line('not json');
    r.router.line('{"type":');
    r.line({ type: '$ready' });
    r.line({ type: 'no.such.event', tabId: 'a' });
    r.line({ type: '$ready', tabId: 'a' });
    expect(r.kinds('a')).toEqual(['$ready']);
    err.mockRestore();
    warn.mockRestore();
  });

  it('a closed tab drops its held events and deltas, and later events for it', () => {
    const r = setup();
    r.line({ type: '$tab_opened', tabId: 'a' });
    r.line({ type: '$ready', tabId: 'a' });
    r.line(delta('a', 'x'));
    r.line({ type: '$tab_closed', tabId: 'a' });
    r.frame();
    r.line({ type: '$ready', tabId: 'a' });
    r.mount('a');
    expect(r.got.a).toBeUndefined();
    expect(r.hooks.tabClosed).toHaveBeenCalledWith('a');
  });

  it('bounds only what is held for ids never announced', () => {
    const r = setup();
    for (let i = 0; i < UNANNOUNCED_HOLD_LIMIT + 50; i++) r.line({ type: '$ready', tabId: 'ghost' });
    r.line({ type: '$tab_opened', tabId: 'a' });
    for (let i = 0; i < UNANNOUNCED_HOLD_LIMIT + 50; i++) r.line({ type: '$ready', tabId: 'a' });
    r.mount('ghost');
    r.mount('a');
    expect(r.got.ghost).toHaveLength(UNANNOUNCED_HOLD_LIMIT);
    expect(r.got.a).toHaveLength(UNANNOUNCED_HOLD_LIMIT + 50);
  });

  it('keeps the last 12 standard-error lines', () => {
    const r = setup();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    for (let i = 0; i < 20; i++) r.router.stderr(`line ${i}`);
    expect(r.router.stderrWindow()).toEqual(Array.from({ length: STDERR_WINDOW }, (_, i) => `line ${i + 8}`));
    r.router.resetStderr();
    expect(r.router.stderrWindow()).toEqual([]);
    warn.mockRestore();
  });

  it('tells the shell of workspace changes from $settings and still delivers the event', () => {
    const r = setup();
    r.mount('a');
    r.line({
      type: '$settings',
      tabId: 'a',
      workspaceDir: '/w2',
      recentWorkspaces: [],
      model: 'm',
      version: '1',
      reasoningEffort: 'high',
      editMode: 'auto',
      autoApprove: false,
      budgetUsd: null,
      language: 'en',
      baseUrl: '',
    });
    expect(r.hooks.workspaceChanged).toHaveBeenCalledWith('a', '/w2');
  });
});
