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
    // Text of one run (turn and channel) arrives joined, as the reducer would join it.
    expect(batch.items).toEqual([{ turn: 1, channel: 'content', text: 'Hello' }]);
    r.frame();
    expect(r.kinds('a')).toHaveLength(2);
  });

  it('keeps the runs of text apart where the turn or the channel changes', () => {
    const r = setup();
    r.mount('a');
    r.line(delta('a', 'a'));
    r.line({ ...delta('a', 'b'), channel: 'reasoning' });
    r.line({ ...delta('a', 'c'), channel: 'reasoning' });
    r.line(delta('a', 'd', 2));
    r.line(delta('a', 'e'));
    r.frame();
    const batch = r.got.a[0] as Extract<Action, { t: 'batch_delta' }>;
    expect(batch.items).toEqual([
      { turn: 1, channel: 'content', text: 'a' },
      { turn: 1, channel: 'reasoning', text: 'bc' },
      { turn: 2, channel: 'content', text: 'd' },
      { turn: 1, channel: 'content', text: 'e' },
    ]);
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
    expect(r.hooks.tabOpened).toHaveBeenCalledWith({ id: 'a', workspaceDir: '/w', opening: 1 }, false);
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

  it('takes a line the channel parsed as it takes its text: the same actions in order, the same console entries', () => {
    // As the channel hands lines over: a record line parsed, any other line as {data: text}.
    const asDelivered = (l: string): object => {
      try {
        const v: unknown = JSON.parse(l);
        if (typeof v === 'object' && v !== null && !Array.isArray(v) && typeof (v as { type?: unknown }).type === 'string') return v as object;
      } catch {
        // text
      }
      return { data: l };
    };
    // [line, true when it is a bad line]
    const table: [string, boolean][] = [
      ['{"type":"$tab_opened","tabId":"a","workspaceDir":"/w"}', false],
      [JSON.stringify(delta('a', 'Hel')), false],
      ['not json', true],
      ['{"type":', true],
      ['[1,2]', true],
      ['"a string"', true],
      ['{"kind":"no type"}', true],
      ['{"data":"{\\"type\\":\\"$ready\\",\\"tabId\\":\\"a\\"}"}', true],
      ['{"type":"model.delta","tabId":"a","turn":1,"channel":"content","text":"\\ud83d lone"}', false],
      ['{"type":"tool.intent","tabId":"a","turn":1,"callId":"c","name":"read_file","args":"{\\"path\\":\\"x\\"}"}', false],
      ['{"type":"no.such.event","tabId":"a"}', false],
      ['{"type":"$ready","tabId":""}', false],
      [JSON.stringify(delta('a', 'lo')), false],
      ['{"type":"user.message","tabId":"a","id":2,"text":"\\udc00 and \\u2028"}', false],
    ];
    const lines = table.map(([l]) => l);
    const run = (data: (l: string) => string | object) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      const err = vi.spyOn(console, 'error').mockImplementation(() => {});
      const r = setup();
      r.mount('a');
      for (const l of lines) r.router.line(data(l));
      r.frame();
      r.router.line(asDelivered('{"type":"$ready","tabId":"a"}'));
      const out = { got: r.got, warn: warn.mock.calls, err: err.mock.calls };
      warn.mockRestore();
      err.mockRestore();
      return out;
    };
    const asText = run((l) => l);
    const parsed = run(asDelivered);
    expect(parsed).toEqual(asText);
    expect(asText.warn.filter((c) => c[0] === 'bad rpc:event line').map((c) => c[1])).toEqual(
      table.filter(([, bad]) => bad).map(([l]) => l),
    );
    const texts = asText.got.a.flatMap((a) => (a.t === 'batch_delta' ? a.items.map((i) => i.text) : []));
    expect(texts).toEqual(['Hel\ud83d lone', 'lo']);
    expect(asText.got.a.map((a) => (a.t === 'incoming' ? a.event.type : a.t))).toEqual([
      'batch_delta',
      'tool.intent',
      'batch_delta',
      'user.message',
      '$ready',
    ]);
  });

  it('a payload that is neither a record nor {data: text} is a bad line, logged as its JSON', () => {
    const r = setup();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    r.mount('a');
    r.router.line({ kind: 'x', n: [1] });
    r.router.line({ data: 5 });
    r.router.line({ data: '{"type":"$ready","tabId":"a"}' });
    expect(warn.mock.calls).toEqual([
      ['bad rpc:event line', '{"kind":"x","n":[1]}'],
      ['bad rpc:event line', '{"data":5}'],
    ]);
    expect(r.kinds('a')).toEqual(['$ready']);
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

  it('a tab closed and opened again under its id is a new opening that gets only the new events', () => {
    const r = setup();
    r.line({ type: '$tab_opened', tabId: 'a' });
    r.mount('a');
    r.line({ type: '$ready', tabId: 'a' });
    r.line(delta('a', 'old'));
    r.line({ type: '$tab_closed', tabId: 'a' });
    r.line({ type: '$tab_opened', tabId: 'a' });
    r.line({ type: 'user.message', tabId: 'a', id: 1, text: 'new' });
    r.line({ type: '$tab_opened', tabId: 'a' });
    r.frame();
    expect(r.hooks.tabOpened.mock.calls.map((c) => c[0].opening)).toEqual([1, 2, 2]);
    expect(r.kinds('a')).toEqual(['$ready']);
    // The new opening's runtime registers and receives what arrived since.
    r.mount('a');
    expect(r.kinds('a')).toEqual(['$ready', 'user.message']);
  });

  it('drops an event whose tabId is empty, with the reader\'s entry', () => {
    const r = setup();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    r.mount('');
    r.line({ type: '$tab_opened', tabId: '' });
    r.line({ type: '$ready', tabId: '' });
    r.line(delta('', 'x'));
    r.frame();
    expect(r.got['']).toBeUndefined();
    expect(r.hooks.tabOpened).not.toHaveBeenCalled();
    expect(warn.mock.calls.map((c) => String(c[0]))).toEqual([
      'rpc event $tab_opened dropped: `tabId` is empty',
      'rpc event $ready dropped: `tabId` is empty',
      'rpc event model.delta dropped: `tabId` is empty',
    ]);
    warn.mockRestore();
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

describe('router handing each tab its actions once per task', () => {
  function grouped() {
    const frames: (() => void)[] = [];
    const tasks: (() => void)[] = [];
    const hooks = { tabOpened: vi.fn(), tabClosed: vi.fn(), workspaceChanged: vi.fn(), endedBeforeTabs: vi.fn() } satisfies RouterHooks;
    const router = new Router(hooks, { requestFrame: (cb) => frames.push(cb), group: (cb) => tasks.push(cb) });
    const got: Record<string, Action[]> = {};
    const dispatcher = (id: string) => (a: Action) => (got[id] ??= []).push(a);
    const line = (o: object) => router.line(JSON.stringify(o));
    const endTask = () => tasks.splice(0).forEach((cb) => cb());
    const frame = () => frames.splice(0).forEach((cb) => cb());
    /** Each delivery as the kinds of the actions in it. */
    const kinds = (id: string) =>
      (got[id] ?? []).map((a) => (a.t === 'actions' ? a.actions : [a]).map((x) => (x.t === 'incoming' ? x.event.type : x.t)));
    return { router, got, dispatcher, line, endTask, frame, kinds };
  }

  it('two tabs interleaved: each gets its own actions in order, in one delivery at the end of the task', () => {
    const r = grouped();
    r.router.registerDispatch('a', r.dispatcher('a'));
    r.router.registerDispatch('b', r.dispatcher('b'));
    r.line(delta('a', 'x'));
    r.line(delta('b', 'y'));
    r.line({ type: 'tool.intent', tabId: 'a', turn: 1, callId: 't1', name: 'read_file', args: '{}' });
    r.line({ type: '$jobs', items: [] });
    r.line(delta('a', 'z'));
    r.line({ type: 'user.message', tabId: 'b', id: 1, text: 'q' });
    expect(r.got).toEqual({});
    r.endTask();
    expect([r.kinds('a'), r.kinds('b')]).toEqual([
      [['batch_delta', 'tool.intent', '$jobs']],
      [['$jobs', 'batch_delta', 'user.message']],
    ]);
    r.frame();
    expect(r.kinds('a')).toEqual([['batch_delta', 'tool.intent', '$jobs'], ['batch_delta']]);
    expect(r.got.b).toHaveLength(1);
    const texts = (id: string) => r.got[id].flatMap((a) => (a.t === 'actions' ? a.actions : [a])).flatMap((a) => (a.t === 'batch_delta' ? a.items.map((i) => i.text) : []));
    expect([texts('a'), texts('b')]).toEqual([['x', 'z'], ['y']]);
  });

  it('a tab whose dispatcher goes gets what was collected for it first; later events are held in order', () => {
    const r = grouped();
    r.line({ type: '$tab_opened', tabId: 'a' });
    r.router.registerDispatch('a', r.dispatcher('a'));
    r.line({ type: '$ready', tabId: 'a' });
    r.router.registerDispatch('a', null);
    r.line({ type: '$needs_setup', tabId: 'a' });
    expect(r.kinds('a')).toEqual([['$ready']]);
    r.router.registerDispatch('a', r.dispatcher('a'));
    r.endTask();
    expect(r.kinds('a')).toEqual([['$ready'], ['$needs_setup']]);
  });

  it('the end and a closed tab deliver at once, after what was collected before them', () => {
    const r = grouped();
    r.router.registerDispatch('a', r.dispatcher('a'));
    r.router.registerDispatch('b', r.dispatcher('b'));
    r.line({ type: '$ready', tabId: 'b' });
    r.line({ type: '$tab_closed', tabId: 'b' });
    expect(r.kinds('b')).toEqual([['$ready']]);
    r.line({ type: '$ready', tabId: 'a' });
    r.line(delta('a', 'tail'));
    r.router.exit(1);
    expect(r.kinds('a')).toEqual([['$ready', 'batch_delta', 'rpc_exit']]);
    r.endTask();
    r.frame();
    expect(r.got.a).toHaveLength(1);
    expect(r.got.b).toHaveLength(1);
  });
});

describe('router with time slices', () => {
  /** A stream for two tabs: text, and now and then another event, in a fixed order. */
  const stream = (n: number): string[] =>
    Array.from({ length: n }, (_, i) => {
      const tabId = i % 3 === 0 ? 'b' : 'a';
      if (i % 17 === 0) return JSON.stringify({ type: 'user.message', tabId, id: i, text: `u${i}` });
      return JSON.stringify(delta(tabId, `${i},`));
    });

  /** What each tab saw, text batches joined: equal however the lines were sliced. */
  const seen = (got: Record<string, Action[]>) =>
    Object.fromEntries(
      Object.entries(got).map(([id, actions]) => {
        const out: string[] = [];
        for (const a of actions) {
          const piece = a.t === 'batch_delta' ? a.items.map((i) => i.text).join('') : a.t === 'incoming' ? `[${a.event.type}]` : `[${a.t}]`;
          if (a.t === 'batch_delta' && out.length > 0 && !out[out.length - 1].startsWith('[')) out[out.length - 1] += piece;
          else out.push(piece);
        }
        return [id, out];
      }),
    );

  function sliced() {
    const frames: (() => void)[] = [];
    const timers: (() => void)[] = [];
    const clock = { t: 0 };
    const hooks = { tabOpened: vi.fn(), tabClosed: vi.fn(), workspaceChanged: vi.fn(), endedBeforeTabs: vi.fn() } satisfies RouterHooks;
    const afterTask: (() => void)[] = [];
    const router = new Router(hooks, {
      requestFrame: (cb) => frames.push(cb),
      slice: { ms: 8, fallbackMs: 50, now: () => clock.t, setTimer: (cb) => timers.push(cb), afterTask: (cb) => afterTask.push(cb) },
    });
    const got: Record<string, Action[]> = {};
    // Every delivered action costs a millisecond.
    for (const id of ['a', 'b']) router.registerDispatch(id, (a) => ((got[id] ??= []).push(a), (clock.t += 1)));
    const endTask = () => afterTask.splice(0).forEach((cb) => cb());
    return { router, frames, timers, clock, got, endTask };
  }

  function unsliced(lines: string[]) {
    const frames: (() => void)[] = [];
    const router = new Router({ tabOpened() {}, tabClosed() {}, workspaceChanged() {}, endedBeforeTabs() {} }, { requestFrame: (cb) => frames.push(cb) });
    const got: Record<string, Action[]> = {};
    for (const id of ['a', 'b']) router.registerDispatch(id, (a) => (got[id] ??= []).push(a));
    for (const l of lines) router.line(l);
    router.exit(0);
    return seen(got);
  }

  it('handles a large delivery in slices, one per frame, in order and with held text first', () => {
    const lines = stream(2000);
    const r = sliced();
    for (const l of lines) r.router.line(l);
    r.router.exit(0);
    r.endTask();
    const waiting = r.router.backlog;
    expect(waiting).toBeGreaterThan(0);
    expect(waiting).toBeLessThan(lines.length + 1);
    let frames = 0;
    while (r.frames.length > 0) {
      const before = r.router.backlog;
      const start = r.clock.t;
      r.frames.splice(0).forEach((cb) => cb());
      r.endTask();
      frames++;
      // A slice stops soon after its time is up: at most the lines between two looks at the clock more.
      if (r.router.backlog > 0) expect(r.clock.t - start).toBeLessThan(8 + 40);
      expect(r.router.backlog).toBeLessThan(before + 1);
    }
    expect(frames).toBeGreaterThan(2);
    expect(r.router.backlog).toBe(0);
    expect(seen(r.got)).toEqual(unsliced(lines));
  });

  it('parsed lines wait and end as their text does', () => {
    const lines = stream(2000);
    const r = sliced();
    for (const l of lines) r.router.line(JSON.parse(l) as object);
    r.router.exit(0);
    r.endTask();
    expect(r.router.backlog).toBeGreaterThan(0);
    while (r.frames.length > 0) {
      r.frames.splice(0).forEach((cb) => cb());
      r.endTask();
    }
    expect(seen(r.got)).toEqual(unsliced(lines));
  });

  it('a new task starts a new slice; lines arriving while others wait queue behind them', () => {
    const r = sliced();
    const first = stream(400);
    for (const l of first) r.router.line(l);
    expect(r.router.backlog).toBeGreaterThan(0);
    r.endTask();
    r.router.line(JSON.stringify({ type: '$ready', tabId: 'a' }));
    expect(r.got.a.at(-1)).not.toEqual(expect.objectContaining({ event: expect.objectContaining({ type: '$ready' }) }));
    while (r.frames.length > 0) r.frames.splice(0).forEach((cb) => cb());
    expect(r.got.a.at(-1)).toMatchObject({ t: 'incoming', event: { type: '$ready' } });
    // Nothing waits now: the next task's line is handled at once.
    r.endTask();
    r.router.line(JSON.stringify({ type: '$needs_setup', tabId: 'b' }));
    expect(r.got.b.at(-1)).toMatchObject({ t: 'incoming', event: { type: '$needs_setup' } });
  });

  it('when no frame comes (a hidden window), the fallback timer runs the slices; a late frame then does nothing extra', () => {
    const lines = stream(600);
    const r = sliced();
    for (const l of lines) r.router.line(l);
    r.endTask();
    const staleFrames = r.frames.splice(0);
    for (let i = 0; i < 1000 && r.timers.length > 0; i++) r.timers.splice(0).forEach((cb) => cb());
    expect(r.router.backlog).toBe(0);
    const delivered = JSON.stringify(r.got);
    staleFrames.forEach((cb) => cb());
    expect(JSON.stringify(r.got)).toBe(delivered);
    r.frames.splice(0).forEach((cb) => cb());
    expect(seen(r.got)).toEqual((({ a, b }) => ({ a: a.slice(0, -1), b: b.slice(0, -1) }))(unsliced(lines)));
  });
});
