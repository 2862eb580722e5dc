import { describe, expect, it, vi } from 'vitest';
import { readAgentLine, type IncomingEvent, type ModelUsage } from '../src/protocol';
import {
  applyIncoming,
  reduce,
  zeroUsage,
  type Action,
  type ActivePlan,
  type AssistantMessage,
  type State,
} from '../src/App/state';
import { NOW, prompt, reply, run, settingsEvent, state, tool, user, type Ev } from './state-fixtures';

const at = (s: State, now: number, event: Ev): State => applyIncoming(s, { tabId: 'T', ...event } as IncomingEvent, now);
const replyOf = (s: State, turn: number) =>
  s.messages.find((m): m is AssistantMessage => m.kind === 'assistant' && m.turn === turn);

const requests = (): Partial<State> => ({
  pendingConfirms: [{ id: 1, kind: 'run_command', command: 'ls', prompt }],
  pendingPathAccess: [{ id: 2, path: '/x', intent: 'read', toolName: 'read_file', sandboxRoot: '/w', allowPrefix: '/x', prompt }],
  pendingChoices: [{ id: 3, question: 'q', options: [{ id: 'a', title: 'A' }], allowCustom: false }],
  pendingPlans: [{ id: 4, plan: 'p' }],
  pendingCheckpoints: [{ id: 5, stepId: 's1', result: 'r', completed: 1, total: 2 }],
  pendingRevisions: [{ id: 6, reason: 'r', remainingSteps: [] }],
});
const REQUEST_LISTS = [
  'pendingConfirms',
  'pendingPathAccess',
  'pendingChoices',
  'pendingPlans',
  'pendingCheckpoints',
  'pendingRevisions',
] as const;

/** Every field but `changed` is the very same object or value. */
function expectUntouched(before: State, after: State, changed: (keyof State)[]) {
  for (const key of Object.keys(before) as (keyof State)[]) {
    if (!changed.includes(key)) expect(after[key], key).toBe(before[key]);
  }
}

describe('readiness', () => {
  it.each<{ event: Ev; ready: boolean; needsSetup: boolean }>([
    { event: { type: '$ready' }, ready: true, needsSetup: false },
    { event: { type: '$needs_setup' }, ready: false, needsSetup: true },
  ])('$event.type', ({ event, ready, needsSetup }) => {
    expect(run(state({ ready: !ready, needsSetup: !needsSetup }), event)).toMatchObject({ ready, needsSetup });
  });
});

describe('a reply', () => {
  it.each([
    [0, 5],
    [undefined, 5],
    [9, 9],
  ])('user.message with turn %j after a largest turn of 4 gets turn %i', (turn, expected) => {
    const s = run(state({ messages: [user('a', 1), reply(4, [], false)] }), { type: 'user.message', id: 17, text: 'hi', turn });
    expect(s.busy).toBe(true);
    expect(s.messages[2]).toStrictEqual({ kind: 'user', text: 'hi', clientId: 'remote-17', turn: expected });
  });

  it('opens one reply per turn; a second start only changes the model', () => {
    const once = run(state(), { type: 'model.turn.started', turn: 2, model: 'm-flash' });
    expect(once.messages).toStrictEqual([reply(2)]);
    const settled = run(once, { type: 'model.final', turn: 2 });
    const again = run(settled, { type: 'model.turn.started', turn: 2, model: 'm-pro' });
    expect(again.model).toBe('m-pro');
    expect(again.messages).toBe(settled.messages);
    expect(replyOf(again, 2)?.pending).toBe(false);
  });

  it('streams text and reasoning into the reply of its turn only; other channels and turns change nothing', () => {
    const before = state({ messages: [reply(1), reply(2)] });
    const s = run(
      before,
      { type: 'model.delta', turn: 2, channel: 'reasoning', text: 'think' },
      { type: 'model.delta', turn: 2, channel: 'content', text: 'Hel' },
      { type: 'model.delta', turn: 2, channel: 'content', text: 'lo' },
      { type: 'model.delta', turn: 2, channel: 'tool_args', text: '{' },
      { type: 'model.delta', turn: 5, channel: 'content', text: 'lost' },
    );
    expect(replyOf(s, 2)?.segments).toEqual([
      { kind: 'reasoning', text: 'think' },
      { kind: 'text', text: 'Hello' },
    ]);
    expect(s.messages[0]).toBe(before.messages[0]);
  });

  it('builds a tool segment from preparing, intent and result, timed by the clock', () => {
    let s = run(state(), { type: 'model.turn.started', turn: 1, model: 'm' });
    s = at(s, 1000, { type: 'tool.preparing', turn: 1, callId: 'c1', name: 'write_file' });
    expect(replyOf(s, 1)?.segments).toStrictEqual([
      { kind: 'tool', callId: 'c1', name: 'write_file', args: '', startedAt: 1000 },
    ]);
    s = at(s, 1100, { type: 'tool.intent', turn: 1, callId: 'c1', name: 'write_file', args: '{"path":"a.ts"}' });
    s = at(s, 1200, { type: 'tool.preparing', turn: 1, callId: 'c1', name: 'other' });
    s = at(s, 1300, { type: 'tool.result', callId: 'c1', output: 'wrote', ok: true });
    expect(replyOf(s, 1)?.segments).toStrictEqual([
      {
        kind: 'tool',
        callId: 'c1',
        name: 'write_file',
        args: '{"path":"a.ts"}',
        startedAt: 1000,
        result: 'wrote',
        ok: true,
        durationMs: 300,
      },
    ]);
    expect(s.sessionFiles).toEqual([{ path: 'a.ts', status: 'm' }]);
  });

  it('creates the segment on an intent without preparing; a second intent keeps name and start', () => {
    let s = state({ messages: [reply(3)] });
    s = at(s, 50, { type: 'tool.intent', turn: 3, callId: 'k', name: 'read_file', args: '{"path":"x"}' });
    s = at(s, 90, { type: 'tool.intent', turn: 3, callId: 'k', name: 'renamed', args: '{"path":"y"}' });
    expect(replyOf(s, 3)?.segments).toStrictEqual([
      { kind: 'tool', callId: 'k', name: 'read_file', args: '{"path":"y"}', startedAt: 50 },
    ]);
    // Files come from each intent's own name and arguments.
    expect(s.sessionFiles).toEqual([{ path: 'x', status: 'c' }]);
  });

  it('records the files of an intent even when its turn has no reply', () => {
    const before = state({ messages: [user('a', 1)] });
    const s = run(before, { type: 'tool.intent', turn: 7, callId: 'k', name: 'edit_file', args: '{"path":"e.ts"}' });
    expect(s.messages).toBe(before.messages);
    expect(s.sessionFiles).toEqual([{ path: 'e.ts', status: 'm' }]);
  });

  it('matches a result to its call in an earlier turn', () => {
    const s = at(state({ messages: [reply(1, [tool('old', 'read_file', {})], false), reply(2)] }), NOW + 5, {
      type: 'tool.result',
      callId: 'old',
      output: 'boom',
      ok: false,
    });
    expect(replyOf(s, 1)?.segments[0]).toMatchObject({ result: 'boom', ok: false, durationMs: 5 });
  });

  it('gives a result to every segment of its call id, also to calls added after an earlier result', () => {
    let s = state({ messages: [reply(1, [tool('c', 'ls', {})], false), reply(2, [tool('d', 'ls', {})])] });
    s = at(s, NOW + 1, { type: 'tool.result', callId: 'd', output: 'one', ok: true });
    s = at(s, NOW + 2, { type: 'tool.intent', turn: 2, callId: 'c', name: 'ls', args: '{}' });
    s = at(s, NOW + 3, { type: 'tool.result', callId: 'c', output: 'two', ok: false });
    const results = s.messages.map((m) => (m.kind === 'assistant' ? m.segments.map((g) => g.kind === 'tool' && g.result) : null));
    expect(results).toEqual([['two'], ['one', 'two']]);
  });
});

describe('model.final', () => {
  const before = state({
    usage: { ...zeroUsage(), totalCostUsd: 1, lastCallCacheHit: 7, lastCallCacheMiss: 3, reservedTokens: 50, liveLogTokens: 9 },
  });

  it.each<[string, ModelUsage | undefined, number, number, number, number | null, number | null]>([
    ['prompt tokens and hits', { prompt_tokens: 1000, prompt_cache_hit_tokens: 800 }, 1000, 800, 200, 800, 200],
    ['hits and misses only', { prompt_cache_hit_tokens: 300, prompt_cache_miss_tokens: 100 }, 400, 300, 100, 300, 100],
    ['nulls counted as absent', { prompt_tokens: null, prompt_cache_hit_tokens: 300, prompt_cache_miss_tokens: null }, 300, 300, 0, 300, 0],
    ['more hits than prompt tokens', { prompt_tokens: 100, prompt_cache_hit_tokens: 150 }, 100, 150, 0, 150, 0],
    ['misses given beside prompt tokens', { prompt_tokens: 100, prompt_cache_miss_tokens: 60 }, 100, 0, 60, 0, 60],
    ['no usage at all', undefined, 0, 0, 0, 7, 3],
    ['zeros only', { prompt_tokens: 0, completion_tokens: 0 }, 0, 0, 0, 7, 3],
  ])('%s', (_, usage, prompt, hits, misses, lastHit, lastMiss) => {
    const s = run(before, { type: 'model.final', turn: 1, usage, costUsd: 0.25 });
    expect(s.usage).toStrictEqual({
      totalCostUsd: 1.25,
      totalPromptTokens: prompt,
      totalCompletionTokens: 0,
      cacheHitTokens: hits,
      cacheMissTokens: misses,
      lastCallCacheHit: lastHit,
      lastCallCacheMiss: lastMiss,
      reservedTokens: 50,
      liveLogTokens: 9,
    });
  });

  it('ignores negative counts and costs, and values that would make a total infinite', () => {
    const start = state({ usage: { ...zeroUsage(), totalPromptTokens: 10, totalCostUsd: 2, cacheHitTokens: 4 } });
    const negative = run(start, { type: 'model.final', turn: 1, usage: { prompt_tokens: -50, prompt_cache_hit_tokens: -4, completion_tokens: -1 }, costUsd: -1 });
    expect(negative.usage).toStrictEqual(start.usage);
    const huge = run(start, ...Array.from({ length: 2 }, (): Ev => ({ type: 'model.final', turn: 1, usage: { prompt_tokens: 1e308, completion_tokens: 1e308 }, costUsd: 1e308 })));
    for (const total of [huge.usage.totalPromptTokens, huge.usage.totalCompletionTokens, huge.usage.totalCostUsd, huge.usage.cacheMissTokens]) {
      expect(Number.isFinite(total)).toBe(true);
    }
    expect(huge.usage.totalPromptTokens).toBe(1e308);
    const loaded = run(start, {
      type: '$session_loaded',
      name: 's',
      messages: [],
      carryover: { totalCostUsd: -3, cacheHitTokens: 1e308, cacheMissTokens: 1e308, totalCompletionTokens: -2 },
    });
    expect(loaded.usage).toMatchObject({ totalCostUsd: 0, totalPromptTokens: 1e308, totalCompletionTokens: 0, cacheHitTokens: 1e308 });
  });

  it('adds completion tokens, treats a missing cost as 0 and settles only its turn', () => {
    const s = run(state({ messages: [reply(1), reply(2)] }), { type: 'model.final', turn: 2, usage: { completion_tokens: 12 } });
    expect(s.usage.totalCompletionTokens).toBe(12);
    expect(s.usage.totalCostUsd).toBe(0);
    expect(s.messages.map((m) => (m as AssistantMessage).pending)).toEqual([true, false]);
  });
});

describe('the end of a turn', () => {
  const busyTab = () =>
    state({ ...requests(), busy: true, activeSkill: { name: 's', runAs: 'inline' }, messages: [user('q', 1), reply(1)] });

  it('$turn_complete closes the open requests and keeps the transcript, its pending flags and the plan', () => {
    const plan: ActivePlan = { plan: 'p', steps: [], completedStepIds: [], stepResults: {} };
    const before = { ...busyTab(), activePlan: plan };
    const s = run(before, { type: '$turn_complete' });
    expect(s).toMatchObject({ busy: false, activeSkill: null });
    for (const list of REQUEST_LISTS) expect(s[list]).toEqual([]);
    expect(s.messages).toBe(before.messages);
    expect(s.activePlan).toBe(plan);
  });

  it.each<{ event: Ev; recoverable: boolean }>([
    { event: { type: 'error', message: 'rate limited', recoverable: true }, recoverable: true },
    { event: { type: 'error', message: 'rate limited', recoverable: false }, recoverable: false },
    { event: { type: '$error', message: 'rate limited' }, recoverable: false },
  ])('$event.type settles pending replies, keeps the requests and appends an entry (recoverable $recoverable)', ({ event, recoverable }) => {
    const before = busyTab();
    const s = run(before, event);
    expect(s).toMatchObject({ busy: false, activeSkill: null });
    for (const list of REQUEST_LISTS) expect(s[list]).toBe(before[list]);
    expect(replyOf(s, 1)?.pending).toBe(false);
    expect(s.messages[2]).toStrictEqual({ kind: 'error', message: 'rate limited', id: expect.stringMatching(/^err-/), recoverable });
  });

  it.each([
    ['an error without recoverable', JSON.stringify({ type: 'error', tabId: 'T', message: 'boom' })],
    ['a tool.result without ok', JSON.stringify({ type: 'tool.result', tabId: 'T', callId: 't1', output: 'done' })],
    ['a model.final with a token count out of range', '{"type":"model.final","tabId":"T","turn":1,"usage":{"prompt_tokens":1e400,"completion_tokens":3}}'],
  ])('%s still ends its part of the turn', (what, line) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const before = state({ busy: true, messages: [user('q', 1), reply(1, [tool('t1', 'run_command', { command: 'ls' })])] });
    const event = readAgentLine(line);
    expect(event).not.toBeNull();
    const s = reduce(before, { t: 'incoming', event: event! }, NOW);
    if (what.startsWith('an error')) expect([s.busy, replyOf(s, 1)?.pending]).toEqual([false, false]);
    if (what.startsWith('a tool.result')) expect(replyOf(s, 1)?.segments[0]).toMatchObject({ ok: false, result: 'done' });
    if (what.startsWith('a model.final')) {
      expect(replyOf(s, 1)?.pending).toBe(false);
      expect(s.usage).toMatchObject({ totalPromptTokens: 0, totalCompletionTokens: 3 });
    }
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it('shows only high warnings; status changes nothing', () => {
    const before = state();
    expect(run(before, { type: 'warning', id: 1, text: 'meh', severity: 'low' })).toBe(before);
    expect(run(before, { type: 'status' })).toBe(before);
    expect(run(before, { type: 'warning', id: 4, text: 'Budget', severity: 'high' }).messages).toStrictEqual([
      { kind: 'warning', id: 'w-4', text: 'Budget', severity: 'high' },
    ]);
  });
});

describe('requests and plans', () => {
  it('appends each request to its list in arrival order, a repeated id again', () => {
    const s = run(
      state(),
      { type: '$confirm_required', id: 1, kind: 'run_background', command: 'npm run dev', prompt },
      { type: '$confirm_required', id: 1, kind: 'run_command', command: 'ls', prompt },
      { type: '$path_access_required', id: 2, path: '/etc/x', intent: 'write', toolName: 'write_file', sandboxRoot: '/w', allowPrefix: '/etc', prompt },
      { type: '$choice_required', id: 3, question: 'Which?', options: [{ id: 'a', title: 'A', summary: 's' }], allowCustom: true },
      { type: '$plan_required', id: 4, plan: 'Plan', summary: 'S', steps: [{ id: 's1', title: 'T', action: 'a' }] },
      { type: '$plan_required', id: 5, plan: 'No steps' },
      { type: '$checkpoint_required', id: 6, stepId: 's1', result: 'r', completed: 1, total: 3 },
      { type: '$revision_required', id: 7, reason: 'why', remainingSteps: [] },
    );
    expect(s.pendingConfirms.map((r) => [r.id, r.command])).toEqual([
      [1, 'npm run dev'],
      [1, 'ls'],
    ]);
    expect(s.pendingConfirms[0]).toStrictEqual({ id: 1, kind: 'run_background', command: 'npm run dev', prompt });
    expect(s.pendingPathAccess).toStrictEqual([
      { id: 2, path: '/etc/x', intent: 'write', toolName: 'write_file', sandboxRoot: '/w', allowPrefix: '/etc', prompt },
    ]);
    expect(s.pendingChoices).toStrictEqual([
      { id: 3, question: 'Which?', options: [{ id: 'a', title: 'A', summary: 's' }], allowCustom: true },
    ]);
    expect(s.pendingPlans).toStrictEqual([
      { id: 4, plan: 'Plan', summary: 'S', steps: [{ id: 's1', title: 'T', action: 'a' }] },
      { id: 5, plan: 'No steps' },
    ]);
    expect(s.pendingCheckpoints).toStrictEqual([{ id: 6, stepId: 's1', result: 'r', completed: 1, total: 3 }]);
    expect(s.pendingRevisions).toStrictEqual([{ id: 7, reason: 'why', remainingSteps: [] }]);
  });

  it('records step progress once per step, the later result winning; without a plan nothing', () => {
    const plan: ActivePlan = { plan: 'p', steps: [], completedStepIds: ['a'], stepResults: { a: '1' } };
    const s = run(
      state({ activePlan: plan }),
      { type: '$step_completed', stepId: 'b', result: 'first' },
      { type: '$step_completed', stepId: 'b', result: 'second' },
    );
    expect(s.activePlan).toStrictEqual({ ...plan, completedStepIds: ['a', 'b'], stepResults: { a: '1', b: 'second' } });
    const none = state();
    expect(run(none, { type: '$step_completed', stepId: 'b', result: 'x' })).toBe(none);
  });

  it('$plan_cleared ends the plan with its checkpoints and revisions; plans awaiting approval stay', () => {
    const before = state({ ...requests(), activePlan: { plan: 'p', steps: [], completedStepIds: [], stepResults: {} } });
    const s = run(before, { type: '$plan_cleared' });
    expect(s).toMatchObject({ activePlan: null, pendingCheckpoints: [], pendingRevisions: [] });
    expect(s.pendingPlans).toBe(before.pendingPlans);
    expect(s.pendingConfirms).toBe(before.pendingConfirms);
  });
});

describe('side answers and sessions', () => {
  it('counts retry answers and shows side answers as status entries', () => {
    const s = run(
      state({ busy: true }),
      { type: '$retry_result', text: 'again' },
      { type: '$retry_result', text: 'again' },
      { type: '$btw_result', answer: '42' },
    );
    expect(s).toMatchObject({ retryText: 'again', retryNonce: 2, busy: false });
    expect(s.messages).toStrictEqual([{ kind: 'status', text: '\u226B btw\n42' }]);
  });

  it('reports an import and an empty session', () => {
    const s = run(
      state(),
      { type: '$session_import_result', imported: 3, skipped: 1, failed: 0 },
      { type: '$session_empty', name: 'desktop-1', sizeBytes: 0 },
      { type: '$session_empty', name: 'x', sizeBytes: 512 },
    );
    expect(s.messages[0]).toStrictEqual({ kind: 'status', text: 'Imported 3 sessions, skipped 1, failed 0.' });
    expect(s.messages[1]).toStrictEqual({
      kind: 'error',
      id: expect.stringMatching(/^err-/),
      message:
        'Session "desktop-1" loaded with no messages (0 bytes). The file ~/.varnosil/sessions/desktop-1.jsonl ' +
        "exists but couldn't be parsed \u2014 start a new chat or restore from .jsonl.bak if you have one.",
    });
    expect((s.messages[2] as { message: string }).message).toMatch(/^Session "x" loaded with no messages \(512 bytes, no valid entries\)\. /);
  });

  it('replays a stored session in place of the conversation', () => {
    const kept = { ready: true, model: 'm', sessions: [{ name: 'desktop-1', messageCount: 4, mtime: 't' }] };
    const before = state({
      ...requests(),
      ...kept,
      busy: true,
      messages: [user('old', 1)],
      sessionFiles: [{ path: 'old.ts', status: 'm' }],
      activePlan: { plan: 'p', steps: [], completedStepIds: [], stepResults: {} },
      activeSkill: { name: 's', runAs: 'inline' },
      queuedSends: ['q'],
      retryNonce: 3,
      usage: { ...zeroUsage(), reservedTokens: 900, liveLogTokens: 5, lastCallCacheHit: 1 },
    });
    const s = run(before, {
      type: '$session_loaded',
      name: 'desktop-1',
      messages: [
        { kind: 'user', text: 'read it' },
        {
          kind: 'assistant',
          turn: 1,
          segments: [
            { kind: 'reasoning', text: 'r' },
            { kind: 'tool', callId: 'a', name: 'read_file', args: '{"path":"a.ts"}', result: 'x', ok: true },
          ],
        },
        { kind: 'user', text: 'now fix' },
        {
          kind: 'assistant',
          turn: 2,
          segments: [
            { kind: 'tool', callId: 'b', name: 'edit_file', args: '{"path":"a.ts"}', ok: false },
            { kind: 'tool', callId: 'c', name: 'write_file', args: 'not json' },
            { kind: 'text', text: 'done' },
          ],
        },
      ],
      carryover: { totalCostUsd: 0.5, cacheHitTokens: 100, cacheMissTokens: 20 },
    });
    expect(s.messages).toStrictEqual([
      { kind: 'user', text: 'read it', clientId: 'c-loaded-0', turn: 1 },
      {
        kind: 'assistant',
        turn: 1,
        pending: false,
        segments: [
          { kind: 'reasoning', text: 'r' },
          { kind: 'tool', callId: 'a', name: 'read_file', args: '{"path":"a.ts"}', startedAt: 0, result: 'x', ok: true, durationMs: 0 },
        ],
      },
      { kind: 'user', text: 'now fix', clientId: 'c-loaded-2', turn: 3 },
      {
        kind: 'assistant',
        turn: 2,
        pending: false,
        segments: [
          { kind: 'tool', callId: 'b', name: 'edit_file', args: '{"path":"a.ts"}', startedAt: 0, ok: false, durationMs: 0 },
          { kind: 'tool', callId: 'c', name: 'write_file', args: 'not json', startedAt: 0, durationMs: 0 },
          { kind: 'text', text: 'done' },
        ],
      },
    ]);
    expect(s.sessionFiles).toEqual([{ path: 'a.ts', status: 'm' }]);
    expect(s.usage).toStrictEqual({
      ...zeroUsage(),
      totalCostUsd: 0.5,
      totalPromptTokens: 120,
      cacheHitTokens: 100,
      cacheMissTokens: 20,
    });
    expect(s).toMatchObject({
      ...kept,
      busy: false,
      currentSession: 'desktop-1',
      activePlan: null,
      activeSkill: null,
      queuedSends: [],
      retryNonce: 0,
    });
    for (const list of REQUEST_LISTS) expect(s[list]).toEqual([]);
    const carried = run(before, {
      type: '$session_loaded',
      name: 'n',
      messages: [],
      carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0, totalCompletionTokens: 77 },
    });
    expect(carried.usage.totalCompletionTokens).toBe(77);
  });
});

describe('$settings', () => {
  const conversation = (): State =>
    state({
      ...requests(),
      busy: true,
      currentSession: 'desktop-1',
      messages: [user('q', 1)],
      activePlan: { plan: 'p', steps: [], completedStepIds: [], stepResults: {} },
      usage: { ...zeroUsage(), totalCostUsd: 2 },
      sessionFiles: [{ path: 'a', status: 'c' }],
      activeSkill: { name: 's', runAs: 'inline' },
      queuedSends: ['next'],
      retryNonce: 2,
    });

  it('takes the snapshot whole, dropping fields the event lacks', () => {
    const first = run(conversation(), settingsEvent('/w', { webSearchEndpoint: 'http://s', apiKeyPrefix: 'sk-ab' }));
    const s = run(first, settingsEvent('/w', { editMode: 'auto' }));
    expect(s.settings).toStrictEqual({
      reasoningEffort: 'high',
      editMode: 'auto',
      budgetUsd: null,
      workspaceDir: '/w',
      recentWorkspaces: ['/w'],
      model: 'm-flash',
      version: '1.0.0',
    });
    expectUntouched(first, s, ['settings']);
  });

  it('a first snapshot never counts as a workspace change', () => {
    const before = conversation();
    expectUntouched(before, run(before, settingsEvent('/a')), ['settings']);
  });

  it('another workspace empties the conversation but keeps the session name, skill and queue', () => {
    const before = run(conversation(), settingsEvent('/a'));
    const s = run(before, settingsEvent('/b'));
    expect(s).toMatchObject({
      busy: false,
      messages: [],
      activePlan: null,
      usage: zeroUsage(),
      sessionFiles: [],
      retryNonce: 0,
      currentSession: 'desktop-1',
      queuedSends: ['next'],
    });
    expect(s.settings?.workspaceDir).toBe('/b');
    expect(s.activeSkill).toBe(before.activeSkill);
    for (const list of REQUEST_LISTS) expect(s[list]).toEqual([]);
  });
});

describe('panel snapshots', () => {
  it('replace their field and nothing else', () => {
    const before = state({ memoryDetail: { path: 'm1', body: 'b' }, usage: { ...zeroUsage(), liveLogTokens: 8, totalCostUsd: 1 } });
    const items = [{ id: 1, command: 'c', sessionLabel: 'l', running: false, startedAt: 1, exitCode: 0 }];
    const jobs = run(before, { type: '$jobs', items });
    expect(jobs.jobs).toBe(items);
    expectUntouched(before, jobs, ['jobs']);

    const ctx = run(before, { type: '$ctx_breakdown', reservedTokens: 400 });
    expect(ctx.usage).toStrictEqual({ ...before.usage, reservedTokens: 400 });
    expect(run(before, { type: '$ctx_breakdown', reservedTokens: 400, logTokens: 12 }).usage.liveLogTokens).toBe(12);
  });

  it('$mcp_specs, $balance and $qq_settings build their records', () => {
    const s = run(
      state(),
      { type: '$mcp_specs', specs: [], bridged: true },
      { type: '$balance', currency: 'CNY', total: 5, isAvailable: true },
      {
        type: '$qq_settings',
        sandbox: false,
        enabled: true,
        configured: true,
        runtimeState: 'connected',
        access: 'allowlist 2',
        appIdPreview: '1234...',
      },
    );
    expect(s.mcpBridged).toBe(true);
    expect(s.balance).toStrictEqual({ currency: 'CNY', total: 5, isAvailable: true, infos: [] });
    expect(s.qq).toStrictEqual({
      sandbox: false,
      enabled: true,
      configured: true,
      runtimeState: 'connected',
      access: 'allowlist 2',
      appIdPreview: '1234...',
    });
    const infos = [{ currency: 'USD', total: 1, granted: 1 }];
    expect(run(s, { type: '$balance', currency: 'USD', total: 1, isAvailable: false, balanceInfos: infos }).balance?.infos).toBe(infos);
  });

  it.each([
    ['keeps the open detail while its entry is listed', 'm1', { path: 'm1', body: 'b' }],
    ['closes it when the entry is gone', 'm2', null],
  ])('$memory %s', (_, listed, detail) => {
    const s = run(state({ memoryDetail: { path: 'm1', body: 'b' } }), {
      type: '$memory',
      entries: [{ path: listed, name: 'n', kind: 'user_pref', scope: 'project' }],
    });
    expect(s.memoryDetail).toEqual(detail);
  });

  it.each<Ev>([
    { type: '$tab_opened', active: true },
    { type: '$tab_closed' },
    { type: '$mention_results', nonce: 1, query: 'a', results: [] },
    { type: '$mention_preview', nonce: 1, path: 'a', head: '', totalLines: 0 },
  ])('$type is left to the router', (event) => {
    const before = state();
    expect(run(before, event)).toBe(before);
  });
});

describe('identity on a long conversation', () => {
  const base = (): State =>
    state({
      ...requests(),
      messages: [
        user('a', 1),
        reply(1, [{ kind: 'text', text: 'one' }, tool('t1', 'read_file', { path: 'a' })], false),
        user('b', 2),
        reply(2, [{ kind: 'reasoning', text: 'two' }]),
        reply(3, [tool('t3', 'run_command', { command: 'ls' })]),
      ],
      sessionFiles: [{ path: 'a', status: 'c' }],
    });

  const cases: [string, Action, number][] = [
    ['batch_delta', { t: 'batch_delta', items: [{ turn: 2, channel: 'content', text: 'x' }] }, 3],
    ['tool.result', { t: 'incoming', event: { type: 'tool.result', tabId: 'T', callId: 't1', output: 'ok', ok: true } }, 1],
    ['model.final', { t: 'incoming', event: { type: 'model.final', tabId: 'T', turn: 3, usage: { prompt_tokens: 5 } } }, 4],
    ['$jobs', { t: 'incoming', event: { type: '$jobs', tabId: 'T', items: [] } }, -1],
  ];

  it.each(cases)('%s copies only the message it concerns', (_, action, changedIndex) => {
    const before = base();
    const s = reduce(before, action, NOW);
    expectUntouched(before, s, ['messages', 'usage', 'jobs']);
    if (changedIndex < 0) expect(s.messages).toBe(before.messages);
    s.messages.forEach((m, i) => {
      if (i === changedIndex) expect(m).not.toBe(before.messages[i]);
      else expect(m, `message ${i}`).toBe(before.messages[i]);
    });
  });

  it('keeps the message list itself when an event concerns no message', () => {
    const before = base();
    for (const event of [
      { type: 'tool.result', callId: 'unknown', output: 'x', ok: true },
      { type: 'model.delta', turn: 8, channel: 'content', text: 'x' },
      { type: 'tool.preparing', turn: 1, callId: 't1', name: 'read_file' },
    ] as Ev[]) {
      expect(run(before, event)).toBe(before);
    }
    expect(run(before, { type: 'model.final', turn: 1 }).messages).toBe(before.messages);
  });

  it('keeps the untouched segments and segment lists of the changed message', () => {
    const before = base();
    const result = reduce(before, cases[1][1], NOW);
    const [text0, tool0] = (before.messages[1] as AssistantMessage).segments;
    const [text1, tool1] = (result.messages[1] as AssistantMessage).segments;
    expect(text1).toBe(text0);
    expect(tool1).not.toBe(tool0);
    const final = reduce(before, cases[2][1], NOW);
    expect((final.messages[4] as AssistantMessage).segments).toBe((before.messages[4] as AssistantMessage).segments);
  });
});
