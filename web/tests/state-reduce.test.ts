import { describe, expect, it } from 'vitest';
import {
  initialState,
  reduce,
  zeroUsage,
  type Action,
  type ActivePlan,
  type DeltaBatchItem,
  type PendingPlan,
  type PendingRevision,
  type State,
} from '../src/App/state';
import type { IncomingEvent } from '../src/protocol';
import { NOW, prompt, reply, run, settingsEvent, state, tool, user, type Ev } from './state-fixtures';

const step = (id: string) => ({ id, title: id.toUpperCase(), action: `do ${id}` });

describe('a new tab', () => {
  it('starts not ready, idle and empty, with zero usage', () => {
    expect(initialState()).toStrictEqual({
      ready: false,
      needsSetup: false,
      busy: false,
      messages: [],
      pendingConfirms: [],
      pendingPathAccess: [],
      pendingChoices: [],
      pendingPlans: [],
      pendingCheckpoints: [],
      pendingRevisions: [],
      activePlan: null,
      usage: zeroUsage(),
      sessions: [],
      externalImportSources: [],
      settings: null,
      qq: null,
      balance: null,
      mentionResults: null,
      mentionPreview: null,
      mcpSpecs: [],
      mcpBridged: false,
      skills: [],
      sessionFiles: [],
      memory: [],
      memoryDetail: null,
      jobs: [],
      activeSkill: null,
      queuedSends: [],
      retryNonce: 0,
    });
    expect(zeroUsage()).toStrictEqual({
      totalCostUsd: 0,
      totalPromptTokens: 0,
      totalCompletionTokens: 0,
      cacheHitTokens: 0,
      cacheMissTokens: 0,
      lastCallCacheHit: null,
      lastCallCacheMiss: null,
      reservedTokens: 0,
      liveLogTokens: 0,
    });
  });
});

describe('sending', () => {
  it('appends the user message with the next turn and turns busy', () => {
    const s = run(state({ messages: [user('a', 1), reply(4)] }), { t: 'send_user', text: 'hi', clientId: 'c-1' });
    expect(s.busy).toBe(true);
    expect(s.messages[2]).toStrictEqual({ kind: 'user', text: 'hi', clientId: 'c-1', turn: 5 });
  });

  it.each([
    [undefined, '/review'],
    ['', '/review'],
    ['src/a.ts', '/review src/a.ts'],
  ])('start_skill with args %j shows %j and records the skill', (args, text) => {
    const skill = { name: 'review', runAs: 'subagent' } as const;
    const s = run(state(), { t: 'start_skill', skill, args, clientId: 'skill-1-ab' });
    expect(s.messages).toStrictEqual([{ kind: 'user', text, clientId: 'skill-1-ab', turn: 1, skill }]);
    expect(s.activeSkill).toBe(skill);
    expect(s.busy).toBe(true);
  });
});

describe('rpc_exit', () => {
  it.each([
    [null, 'varnosil exited (code ?)'],
    [0, 'varnosil exited (code 0)'],
    [137, 'varnosil exited (code 137)'],
  ])('code %j appends %j and stops the tab', (code, message) => {
    const before = state({ ready: true, busy: true, activeSkill: { name: 's', runAs: 'inline' }, queuedSends: ['q'] });
    const s = reduce(before, { t: 'rpc_exit', code }, NOW);
    expect(s).toMatchObject({ ready: false, busy: false, activeSkill: null, queuedSends: [] });
    expect(s.messages).toHaveLength(1);
    expect(s.messages[0]).toStrictEqual({ kind: 'error', message, id: expect.stringMatching(/^err-/) });
  });
});

describe('clear', () => {
  it('empties the conversation and keeps the tab, panel and retry text fields', () => {
    const kept = {
      ready: true,
      needsSetup: true,
      model: 'm-pro',
      sessions: [{ name: 'n', messageCount: 1, mtime: 'x' }],
      externalImportSources: [{ source: 'codex', label: 'C', available: true, sessionCount: 1 }],
      settings: run(state(), settingsEvent('/w')).settings,
      qq: { sandbox: true, enabled: false, configured: false, runtimeState: 'disconnected', access: 'open' },
      balance: { currency: 'USD', total: 1, isAvailable: true, infos: [] },
      mentionResults: { nonce: 1, query: 'a', results: ['a.ts'] },
      mentionPreview: { nonce: 1, path: 'a.ts', head: 'x', totalLines: 1 },
      mcpSpecs: [{ raw: 'r', summary: 's', transport: 'stdio', status: 'connected' }],
      mcpBridged: true,
      skills: [{ name: 's', scope: 'builtin', runAs: 'inline', path: '/s' }],
      memory: [{ path: 'p', name: 'n', kind: 'k', scope: 'project' }],
      memoryDetail: { path: 'p', body: 'b' },
      jobs: [{ id: 1, command: 'c', sessionLabel: 'l', running: true, startedAt: 1, exitCode: null }],
      retryText: 'again',
    } satisfies Partial<State>;
    const before = state({
      ...kept,
      busy: true,
      currentSession: 'desktop-1',
      messages: [user('a', 1)],
      pendingConfirms: [{ id: 1, kind: 'run_command', command: 'ls', prompt }],
      pendingPathAccess: [
        { id: 2, path: '/x', intent: 'read', toolName: 't', sandboxRoot: '/', allowPrefix: '/x', prompt },
      ],
      pendingChoices: [{ id: 3, question: 'q', options: [], allowCustom: false }],
      pendingPlans: [{ id: 4, plan: 'p' }],
      pendingCheckpoints: [{ id: 5, stepId: 's', result: 'r', completed: 1, total: 2 }],
      pendingRevisions: [{ id: 6, reason: 'r', remainingSteps: [] }],
      activePlan: { plan: 'p', steps: [], completedStepIds: [], stepResults: {} },
      usage: { ...zeroUsage(), totalCostUsd: 3 },
      sessionFiles: [{ path: 'a', status: 'c' }],
      activeSkill: { name: 's', runAs: 'inline' },
      queuedSends: ['q'],
      retryNonce: 4,
    });
    const s = reduce(before, { t: 'clear' }, NOW);
    expect(s).toStrictEqual({ ...initialState(), ...kept });
    for (const key of Object.keys(kept) as (keyof typeof kept)[]) expect(s[key]).toBe(before[key]);
    expect('currentSession' in s).toBe(false);
  });
});

describe('resolving requests', () => {
  const confirm = (id: number, command = 'ls') => ({ id, kind: 'run_command' as const, command, prompt });

  it('removes every entry of the id and nothing else', () => {
    const other = confirm(2);
    const before = state({ pendingConfirms: [confirm(1), other, confirm(1, 'pwd')] });
    const s = reduce(before, { t: 'resolve_confirm', id: 1 }, NOW);
    expect(s.pendingConfirms).toEqual([other]);
    expect(s.pendingConfirms[0]).toBe(other);
  });

  it.each<Action>([
    { t: 'resolve_confirm', id: 9 },
    { t: 'resolve_path_access', id: 9 },
    { t: 'resolve_choice', id: 9 },
    { t: 'resolve_plan', id: 9, verdict: { type: 'approve' } },
    { t: 'resolve_checkpoint', id: 9, verdict: { type: 'continue' } },
    { t: 'resolve_revision', id: 9, verdict: { type: 'accepted' } },
    { t: 'dismiss_error', id: 'err-none' },
    { t: 'dequeue_send', index: 1 },
    { t: 'dequeue_send', index: -1 },
    { t: 'shift_queued_send' },
    { t: 'settings_patch', patch: { model: 'm' } },
  ])('$t for something absent returns the state itself', (action) => {
    const before = state({ queuedSends: ['only'].slice(0, action.t === 'shift_queued_send' ? 0 : 1) });
    expect(reduce(before, action, NOW)).toBe(before);
  });

  it.each<{ action: Action; list: 'pendingPathAccess' | 'pendingChoices' | 'pendingCheckpoints' }>([
    { action: { t: 'resolve_path_access', id: 1 }, list: 'pendingPathAccess' },
    { action: { t: 'resolve_choice', id: 1 }, list: 'pendingChoices' },
    { action: { t: 'resolve_checkpoint', id: 1, verdict: { type: 'revise' } }, list: 'pendingCheckpoints' },
  ])('$action.t empties only $list', ({ action, list }) => {
    const before = state({
      pendingPathAccess: [{ id: 1, path: '/x', intent: 'write', toolName: 't', sandboxRoot: '/', allowPrefix: '/', prompt }],
      pendingChoices: [{ id: 1, question: 'q', options: [{ id: 'a', title: 'A' }], allowCustom: true }],
      pendingCheckpoints: [{ id: 1, stepId: 'a', result: 'r', completed: 1, total: 3 }],
    });
    const s = reduce(before, action, NOW);
    for (const key of ['pendingPathAccess', 'pendingChoices', 'pendingCheckpoints'] as const) {
      if (key === list) expect(s[key]).toEqual([]);
      else expect(s[key]).toBe(before[key]);
    }
  });

  const plan: PendingPlan = { id: 4, plan: 'Do it', summary: 'sum', steps: [step('a')] };
  const running: ActivePlan = { plan: 'old', steps: [], completedStepIds: ['z'], stepResults: { z: 'r' } };

  it.each(['refine', 'cancel'] as const)('resolve_plan %s removes the plan and keeps the active plan', (type) => {
    const s = reduce(state({ pendingPlans: [plan], activePlan: running }), { t: 'resolve_plan', id: 4, verdict: { type } }, NOW);
    expect(s.pendingPlans).toEqual([]);
    expect(s.activePlan).toBe(running);
  });

  it('resolve_plan approve makes the pending plan active, replacing the old one', () => {
    const s = reduce(state({ pendingPlans: [plan], activePlan: running }), { t: 'resolve_plan', id: 4, verdict: { type: 'approve' } }, NOW);
    expect(s.pendingPlans).toEqual([]);
    expect(s.activePlan).toStrictEqual({
      plan: 'Do it',
      summary: 'sum',
      steps: [step('a')],
      completedStepIds: [],
      stepResults: {},
    });
  });

  it('resolve_plan approve of a plan without steps gives a plan with no steps', () => {
    const s = reduce(state({ pendingPlans: [{ id: 1, plan: 'p' }] }), { t: 'resolve_plan', id: 1, verdict: { type: 'approve' } }, NOW);
    expect(s.activePlan).toStrictEqual({ plan: 'p', steps: [], completedStepIds: [], stepResults: {} });
  });

  const revision: PendingRevision = { id: 6, reason: 'r', remainingSteps: [step('d'), step('e')] };
  const abc: ActivePlan = {
    plan: 'p',
    steps: [step('a'), step('b'), step('c')],
    completedStepIds: ['c', 'a'],
    stepResults: { a: '1', c: '3' },
  };

  it('resolve_revision accepted keeps the completed steps in their order, then the remaining ones', () => {
    const s = reduce(state({ pendingRevisions: [revision], activePlan: abc }), { t: 'resolve_revision', id: 6, verdict: { type: 'accepted' } }, NOW);
    expect(s.pendingRevisions).toEqual([]);
    expect(s.activePlan?.steps.map((x) => x.id)).toEqual(['a', 'c', 'd', 'e']);
    expect(s.activePlan?.completedStepIds).toBe(abc.completedStepIds);
    expect(s.activePlan?.stepResults).toBe(abc.stepResults);
  });

  it.each<[string, ActivePlan | null, 'accepted' | 'rejected']>([
    ['accepted without an active plan', null, 'accepted'],
    ['rejected', abc, 'rejected'],
  ])('resolve_revision %s only removes the request', (_, activePlan, type) => {
    const s = reduce(state({ pendingRevisions: [revision], activePlan }), { t: 'resolve_revision', id: 6, verdict: { type } }, NOW);
    expect(s.pendingRevisions).toEqual([]);
    expect(s.activePlan).toBe(activePlan);
  });
});

describe('small actions', () => {
  it('dismiss_error removes only that error entry', () => {
    const keep = { kind: 'error', id: 'err-2', message: 'b' } as const;
    const s = reduce(state({ messages: [{ kind: 'error', id: 'err-1', message: 'a' }, keep] }), { t: 'dismiss_error', id: 'err-1' }, NOW);
    expect(s.messages).toEqual([keep]);
  });

  it('queues, dequeues by index and shifts the prompts first in first out', () => {
    let s = run(state(), { t: 'enqueue_send', text: 'a' }, { t: 'enqueue_send', text: 'b' }, { t: 'enqueue_send', text: 'c' });
    expect(reduce(s, { t: 'dequeue_send', index: 1 }, NOW).queuedSends).toEqual(['a', 'c']);
    expect(reduce(s, { t: 'dequeue_send', index: 3 }, NOW)).toBe(s);
    s = reduce(s, { t: 'shift_queued_send' }, NOW);
    expect(s.queuedSends).toEqual(['b', 'c']);
  });

  it('dismiss_plan, mention answers and push_status', () => {
    const results = { nonce: 2, query: 'a', results: ['a.ts', 'src/'] };
    const preview = { nonce: 2, path: 'a.ts', head: 'x', totalLines: 9 };
    const s = run(
      state({ activePlan: { plan: 'p', steps: [], completedStepIds: [], stepResults: {} } }),
      { t: 'dismiss_plan' },
      { t: 'mention_results', results },
      { t: 'mention_preview', preview },
      { t: 'push_status', text: 'Compacted' },
    );
    expect(s.activePlan).toBeNull();
    expect(s.mentionResults).toBe(results);
    expect(s.mentionPreview).toBe(preview);
    expect(s.messages).toEqual([{ kind: 'status', text: 'Compacted' }]);
  });
});

describe('settings_patch', () => {
  const withSettings = run(state(), settingsEvent('/w', { webSearchEngine: 'searxng', webSearchEndpoint: 'http://s' }));

  it('lays the change over the agent settings', () => {
    const s = reduce(withSettings, { t: 'settings_patch', patch: { editMode: 'yolo' } }, NOW);
    expect(s.settings).toStrictEqual({ ...withSettings.settings, editMode: 'yolo' });
  });

  it('clears the local endpoint for a null endpoint', () => {
    const s = reduce(withSettings, { t: 'settings_patch', patch: { webSearchEndpoint: null } }, NOW);
    expect(s.settings).not.toHaveProperty('webSearchEndpoint');
    expect(s.settings?.webSearchEngine).toBe('searxng');
  });

  it('never stores a key', () => {
    const s = reduce(withSettings, { t: 'settings_patch', patch: { exaApiKey: 'exa-123' } }, NOW);
    expect(s).toBe(withSettings);
    expect(JSON.stringify(s)).not.toContain('exa-123');
  });

  it('does nothing before the first settings arrive', () => {
    const before = state();
    expect(reduce(before, { t: 'settings_patch', patch: { model: 'm-pro' } }, NOW)).toBe(before);
  });
});

describe('batch_delta', () => {
  const items: DeltaBatchItem[] = [
    { turn: 3, channel: 'content', text: 'a' },
    { turn: 3, channel: 'content', text: 'b' },
    { turn: 3, channel: 'reasoning', text: 'c' },
    { turn: 3, channel: 'content', text: 'd' },
    { turn: 9, channel: 'content', text: 'lost' },
  ];

  it('joins pieces of the same channel and starts segments where the channel changes', () => {
    const before = state({ messages: [user('q', 2), reply(3, [{ kind: 'text', text: 'x' }])] });
    const copy = structuredClone(items);
    const s = reduce(before, { t: 'batch_delta', items }, NOW);
    expect((s.messages[1] as { segments: unknown }).segments).toEqual([
      { kind: 'text', text: 'xab' },
      { kind: 'reasoning', text: 'c' },
      { kind: 'text', text: 'd' },
    ]);
    expect(items).toEqual(copy);
    expect(s.messages[0]).toBe(before.messages[0]);
  });

  // Random batches over two replies (one holding a tool call) equal the same pieces applied one by one.
  it('equals applying its items one by one as model.delta events', () => {
    let seed = 7;
    const rnd = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed % n;
    };
    for (let round = 0; round < 200; round++) {
      const before = state({
        messages: [reply(1, [tool('c1', 'read_file', {})]), user('u', 2), reply(2, [{ kind: 'reasoning', text: 'r' }])],
      });
      const batch: DeltaBatchItem[] = Array.from({ length: rnd(8) }, () => ({
        turn: 1 + rnd(3),
        channel: rnd(2) ? 'content' : 'reasoning',
        text: ['', 'x', 'yz', '\n'][rnd(4)],
      }));
      const oneByOne = run(before, ...batch.map((i) => ({ type: 'model.delta' as const, ...i })));
      expect(reduce(before, { t: 'batch_delta', items: batch }, NOW)).toEqual(oneByOne);
    }
  });

  it('adds the text to every reply of its turn, earlier ones too', () => {
    const before = state({ messages: [reply(2, [{ kind: 'text', text: 'a' }]), user('q', 3), reply(2), reply(3)] });
    const s = reduce(before, { t: 'batch_delta', items: [{ turn: 2, channel: 'content', text: 'b' }] }, NOW);
    expect(s.messages.map((m) => (m.kind === 'assistant' ? m.segments : null))).toEqual([
      [{ kind: 'text', text: 'ab' }],
      null,
      [{ kind: 'text', text: 'b' }],
      [],
    ]);
    expect(s.messages[3]).toBe(before.messages[3]);
  });

  it('keeps the state itself when no piece finds a reply', () => {
    const before = state({ messages: [user('q', 1)] });
    expect(reduce(before, { t: 'batch_delta', items }, NOW)).toBe(before);
  });
});

describe('actions in one step', () => {
  const incoming = (e: Ev): Action => ({ t: 'incoming', event: { tabId: 'T', ...e } as IncomingEvent });
  const text = (turn: number, t: string, channel: DeltaBatchItem['channel'] = 'content'): Action => ({
    t: 'batch_delta',
    items: [{ turn, channel, text: t }],
  });
  const read = tool('c1', 'read_file', { path: 'a.ts' });
  // Runs where a shared draft could go wrong: a reply made and then changed, a call added and
  // settled, text after an event that is not reduced in the draft, replies sharing a turn.
  it.each<[string, State, Action[]]>([
    [
      'a turn from its start to its end',
      state({ messages: [user('q', 1)] }),
      [
        incoming({ type: 'model.turn.started', turn: 1, model: 'm' }),
        text(1, 'think', 'reasoning'),
        incoming({ type: 'tool.preparing', turn: 1, callId: 'c1', name: 'read_file' }),
        incoming({ type: 'tool.intent', turn: 1, callId: 'c1', name: 'read_file', args: '{"path":"a.ts"}' }),
        incoming({ type: 'tool.result', callId: 'c1', output: 'ok', ok: true }),
        text(1, 'done'),
        text(1, ' here'),
        incoming({ type: 'model.final', turn: 1, usage: { prompt_tokens: 5 } }),
      ],
    ],
    [
      'text, an error that settles the reply, then more text',
      state({ messages: [user('q', 1), reply(1, [{ kind: 'text', text: 'a' }])] }),
      [text(1, 'b'), incoming({ type: '$error', message: 'boom' }), text(1, 'c'), { t: 'clear' }, text(1, 'd')],
    ],
    [
      'two replies of one turn, one holding the call',
      state({ messages: [reply(2, [read]), reply(2, [{ kind: 'text', text: 'x' }])] }),
      [
        text(2, 'y'),
        incoming({ type: 'tool.result', callId: 'c1', output: 'read', ok: true }),
        incoming({ type: 'tool.intent', turn: 2, callId: 'c2', name: 'edit_file', args: '{"path":"b.ts"}' }),
        text(2, 'z'),
        incoming({ type: 'model.final', turn: 2 }),
        text(2, '!'),
      ],
    ],
    [
      'a new turn while the last one streams',
      state({ messages: [user('q', 1), reply(1)] }),
      [text(1, 'a'), incoming({ type: 'model.turn.started', turn: 2, model: 'n' }), text(2, 'b'), text(1, 'c'), text(2, '')],
    ],
  ])('%s: as one by one, and nothing given is changed', (_, before, actions) => {
    const kept = structuredClone(before);
    const oneByOne = actions.reduce((s, a) => reduce(s, a, NOW), before);
    const once = reduce(before, { t: 'actions', actions }, NOW);
    expect({ ...once, messages: once.messages.map((m) => (m.kind === 'error' ? { ...m, id: '' } : m)) }).toEqual({
      ...oneByOne,
      messages: oneByOne.messages.map((m) => (m.kind === 'error' ? { ...m, id: '' } : m)),
    });
    expect(before).toEqual(kept);
    // Reducing again from the result changes nothing the result holds.
    const shown = structuredClone(once);
    reduce(once, { t: 'actions', actions }, NOW);
    expect(once).toEqual(shown);
  });

  it('keeps the state itself when nothing changes', () => {
    const before = state({ messages: [user('q', 1)], model: 'm' });
    expect(reduce(before, { t: 'actions', actions: [text(5, 'lost'), text(6, 'gone')] }, NOW)).toBe(before);
  });
});
