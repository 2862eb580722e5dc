// Long random runs of agent lines (well-formed and malformed) and user actions
// through the line reader and the reducer: nothing throws, no state is ever
// changed after the fact, and every field of every state keeps its kind.
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { readAgentLine, SETTINGS_PATCH_KEYS, type IncomingEventType, type SettingsPatch } from '../src/protocol';
import { countFileStats, initialState, reduce, type Action, type State } from '../src/App/state';

// ---------------------------------------------------------------------------
// Seeded randomness

function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

class Rng {
  constructor(readonly next: () => number) {}
  int(lo: number, hi: number): number {
    return lo + Math.floor(this.next() * (hi - lo + 1));
  }
  chance(p: number): boolean {
    return this.next() < p;
  }
  pick<T>(items: readonly T[]): T {
    return items[Math.floor(this.next() * items.length)];
  }
  opt<T>(make: () => T): T | undefined {
    return this.chance(0.5) ? make() : undefined;
  }
  list<T>(make: () => T, max = 3): T[] {
    return Array.from({ length: this.int(0, max) }, make);
  }
}

// ---------------------------------------------------------------------------
// Agent lines

const TURNS = [-1, 0, 1, 2, 3];
const CALLS = ['c1', 'c2', 'c3'];
const IDS = [1, 2, 3];
const PATHS = ['a.ts', './a.ts', 'src/b.ts', ''];
const TOOLS = ['read_file', 'write_file', 'edit_file', 'multi_edit', 'run_command'];
const STEPS = ['s1', 's2', 's3'];
const WRONG: unknown[] = [null, 42, -1, 1.5, 'x', '', true, false, [], [1], {}, { a: 1 }];

function text(r: Rng): string {
  return r.pick(['', 'x', 'hello world', 'line\nline', '\u226B', 'ü\u2014', '{"a":', '@@ -1,1 +1,1 @@']);
}

function toolArgs(r: Rng): string {
  if (r.chance(0.15)) return r.pick(['', '{', 'null', '[]', '"x"', '{"path":']);
  const args: Record<string, unknown> = {};
  if (r.chance(0.8)) args.path = r.chance(0.9) ? r.pick(PATHS) : r.pick(WRONG);
  if (r.chance(0.5)) args.content = r.chance(0.8) ? r.pick(['', 'a', 'a\nb\n', '\n\n']) : r.pick(WRONG);
  if (r.chance(0.4)) args.edits = r.chance(0.8) ? r.list(() => (r.chance(0.8) ? { path: r.pick(PATHS) } : r.pick(WRONG)), 4) : r.pick(WRONG);
  if (r.chance(0.3)) args.command = 'npm test';
  return JSON.stringify(args);
}

function toolOutput(r: Rng): string {
  return r.pick([
    'ok',
    '',
    'edited a.ts (1 replacement)\n@@ -1,2 +1,2 @@\n-a\n+b\n c',
    'multi_edit: 2\n# a.ts\n@@ -3,1 +3,2 @@\n+x\n+y\n# b.ts\n-z\n# c.ts',
    '@@ -x +y @@\n+q\n--- a\n+++ b',
  ]);
}

const prompt = (r: Rng) => ({
  kind: r.pick(['shell', 'background']),
  tone: r.pick(['error', 'accent', 'warning']),
  title: text(r),
  subtitle: text(r),
  preview: r.opt(() => text(r)),
  actions: r.opt(() => r.list(() => ({ kind: r.pick(['allow_once', 'allow_always', 'reject']), label: text(r) }))),
  data: r.opt(() => ({ prefix: r.opt(() => 'npm test'), intent: r.opt(() => r.pick(['read', 'write'])) })),
  meta: r.opt(() => ({ sandboxRoot: r.opt(() => '/w') })),
});
const planStep = (r: Rng) => ({
  id: r.pick(STEPS),
  title: text(r),
  action: text(r),
  risk: r.opt(() => r.pick(['low', 'med', 'high', 'extreme'])),
});
const usage = (r: Rng) => {
  const n = () => (r.chance(0.2) ? null : r.int(0, 2000));
  return { prompt_tokens: r.opt(n), prompt_cache_hit_tokens: r.opt(n), prompt_cache_miss_tokens: r.opt(n), completion_tokens: r.opt(n) };
};
const replayed = (r: Rng) =>
  r.chance(0.4)
    ? { kind: 'user', text: text(r) }
    : {
        kind: r.pick(['assistant', 'other']),
        turn: r.pick(TURNS),
        segments: r.list(() =>
          r.chance(0.5)
            ? { kind: r.pick(['text', 'reasoning']), text: text(r) }
            : { kind: 'tool', callId: r.pick(CALLS), name: r.pick(TOOLS), args: toolArgs(r), result: r.opt(() => toolOutput(r)), ok: r.opt(() => r.chance(0.5)) },
        ),
      };

/** Well-formed fields of each event type, with random values. */
const SHAPES: { readonly [K in IncomingEventType]: (r: Rng) => Record<string, unknown> } = {
  $tab_opened: (r) => ({ workspaceDir: r.opt(() => '/w'), active: r.opt(() => r.chance(0.5)) }),
  $tab_closed: () => ({}),
  $ready: () => ({}),
  $needs_setup: () => ({}),
  $settings: (r) => ({
    reasoningEffort: r.pick(['low', 'medium', 'high', 'max']),
    editMode: r.pick(['review', 'auto', 'yolo', 'plan']),
    budgetUsd: r.chance(0.5) ? null : r.int(0, 100) / 4,
    baseUrl: r.opt(() => 'https://api'),
    apiKeyPrefix: r.opt(() => 'sk-ab'),
    workspaceDir: r.pick(['/a', '/b']),
    recentWorkspaces: r.list(() => r.pick(['/a', '/b'])),
    model: r.pick(['m-flash', 'm-pro']),
    editor: r.opt(() => 'code'),
    webSearchEngine: r.opt(() => r.pick(['bing', 'searxng', 'tavily'])),
    webSearchEndpoint: r.opt(() => 'http://s'),
    webSearchApiKeys: r.opt(() => ({ tavily: r.opt(() => 'tv-'), exa: r.opt(() => 'ex-') })),
    subagentModels: r.opt(() => ({ review: r.pick(['flash', 'pro']) })),
    showSystemEvents: r.opt(() => r.chance(0.5)),
    version: '1.0.0',
  }),
  $sessions: (r) => ({
    items: r.list(() => ({
      name: r.pick(['desktop-202401011200', 'other']),
      messageCount: r.int(0, 9),
      mtime: '2024-01-01',
      summary: r.opt(() => text(r)),
      workspaceStatus: r.opt(() => r.pick(['matched', 'legacy_missing_meta'])),
    })),
  }),
  $session_loaded: (r) => ({
    name: r.pick(['desktop-1', 'desktop-2']),
    messages: r.list(() => replayed(r), 5),
    carryover: {
      totalCostUsd: r.int(0, 100) / 8,
      cacheHitTokens: r.int(0, 500),
      cacheMissTokens: r.int(0, 500),
      totalCompletionTokens: r.opt(() => r.int(0, 500)),
    },
  }),
  $session_empty: (r) => ({ name: 'desktop-1', sizeBytes: r.pick([0, 512]) }),
  $session_import_sources: (r) => ({
    apps: r.list(() => ({ source: r.pick(['claude', 'codex']), label: text(r), available: r.chance(0.5), sessionCount: r.int(0, 5) })),
  }),
  $session_import_result: (r) => ({ imported: r.int(0, 5), skipped: r.int(0, 5), failed: r.int(0, 5) }),
  'user.message': (r) => ({ id: r.pick([1, 'u', null, true]), text: text(r), turn: r.opt(() => r.pick(TURNS)) }),
  'model.turn.started': (r) => ({ turn: r.pick(TURNS), model: r.pick(['m-flash', 'm-pro']) }),
  'model.delta': (r) => ({ turn: r.pick(TURNS), channel: r.pick(['content', 'reasoning', 'tool']), text: text(r) }),
  'model.final': (r) => ({ turn: r.pick(TURNS), usage: r.opt(() => usage(r)), costUsd: r.opt(() => r.int(0, 100) / 1000) }),
  'tool.preparing': (r) => ({ turn: r.pick(TURNS), callId: r.pick(CALLS), name: r.pick(TOOLS) }),
  'tool.intent': (r) => ({ turn: r.pick(TURNS), callId: r.pick(CALLS), name: r.pick(TOOLS), args: toolArgs(r) }),
  'tool.result': (r) => ({ callId: r.pick(CALLS), output: toolOutput(r), ok: r.chance(0.7) }),
  $turn_complete: () => ({}),
  $error: (r) => ({ message: text(r) }),
  error: (r) => ({ message: text(r), recoverable: r.chance(0.5) }),
  warning: (r) => ({ id: r.pick([1, 'w']), text: text(r), severity: r.pick(['low', 'high', 'mid']) }),
  status: () => ({}),
  $confirm_required: (r) => ({ id: r.pick(IDS), kind: r.pick(['run_command', 'run_background']), command: 'npm test', prompt: prompt(r) }),
  $path_access_required: (r) => ({
    id: r.pick(IDS),
    path: r.pick(PATHS),
    intent: r.pick(['read', 'write']),
    toolName: r.pick(TOOLS),
    sandboxRoot: '/w',
    allowPrefix: '/w/src',
    prompt: prompt(r),
  }),
  $choice_required: (r) => ({
    id: r.pick(IDS),
    question: text(r),
    options: r.list(() => ({ id: r.pick(['a', 'b']), title: text(r), summary: r.opt(() => text(r)) })),
    allowCustom: r.chance(0.5),
  }),
  $plan_required: (r) => ({
    id: r.pick(IDS),
    plan: text(r),
    summary: r.opt(() => text(r)),
    steps: r.chance(0.8) ? r.list(() => planStep(r), 4) : r.pick(WRONG),
  }),
  $checkpoint_required: (r) => ({
    id: r.pick(IDS),
    stepId: r.pick(STEPS),
    title: r.opt(() => text(r)),
    result: text(r),
    notes: r.opt(() => text(r)),
    completed: r.int(0, 3),
    total: 3,
  }),
  $revision_required: (r) => ({ id: r.pick(IDS), reason: text(r), remainingSteps: r.list(() => planStep(r)), summary: r.opt(() => text(r)) }),
  $step_completed: (r) => ({ stepId: r.pick(STEPS), result: text(r) }),
  $plan_cleared: () => ({}),
  $mention_results: (r) => ({ nonce: r.int(0, 3), query: text(r), results: r.list(() => r.pick(PATHS)) }),
  $mention_preview: (r) => ({ nonce: r.int(0, 3), path: r.pick(PATHS), head: text(r), totalLines: r.int(0, 99) }),
  $mcp_specs: (r) => ({
    specs: r.chance(0.8)
      ? r.list(() => ({
          raw: 'npx srv',
          name: r.opt(() => 'srv'),
          summary: text(r),
          transport: 'stdio',
          status: r.pick(['connected', 'failed', 'odd']),
          statusReason: r.opt(() => text(r)),
          toolCount: r.opt(() => r.int(0, 9)),
          parseError: r.opt(() => text(r)),
        }))
      : r.pick(WRONG),
    bridged: r.pick(WRONG),
  }),
  $skills: (r) => ({
    items: r.list(() => ({
      name: 'review',
      description: r.opt(() => text(r)),
      scope: r.pick(['builtin', 'global', 'project', 'x']),
      runAs: r.pick(['inline', 'subagent']),
      model: r.opt(() => 'm'),
      path: '/s',
    })),
  }),
  $ctx_breakdown: (r) => ({ reservedTokens: r.int(0, 9999), logTokens: r.chance(0.7) ? r.int(0, 9999) : r.pick(WRONG) }),
  $memory: (r) => ({
    entries: r.list(() => ({ path: r.pick(['m1', 'm2']), name: 'n', description: r.opt(() => text(r)), kind: 'user_pref', scope: r.pick(['project', 'global']) })),
  }),
  $memory_detail: (r) => ({ detail: { path: r.pick(['m1', 'm2']), body: text(r) } }),
  $jobs: (r) => ({
    items: r.list(() => ({
      id: r.int(1, 3),
      command: 'npm run dev',
      sessionLabel: 'desktop-1',
      running: r.chance(0.5),
      startedAt: 1_700_000_000_000,
      exitCode: r.chance(0.5) ? null : r.int(0, 2),
      pid: r.opt(() => (r.chance(0.5) ? null : 42)),
      spawnError: r.opt(() => text(r)),
      outputTail: r.opt(() => text(r)),
    })),
  }),
  $balance: (r) => ({
    currency: r.pick(['USD', 'CNY']),
    total: r.int(0, 1000) / 10,
    isAvailable: r.chance(0.5),
    balanceInfos: r.opt(() => r.list(() => ({ currency: 'USD', total: 1.5, granted: r.opt(() => 1), toppedUp: r.opt(() => 0.5) }))),
  }),
  $qq_settings: (r) => ({
    appId: r.opt(() => '123456789'),
    appSecret: r.opt(() => 'secret'),
    sandbox: r.chance(0.5),
    enabled: r.chance(0.5),
    configured: r.chance(0.5),
    runtimeState: r.pick(['disconnected', 'connecting', 'connected', 'failed', 'odd']),
    lastError: r.opt(() => text(r)),
    appIdPreview: r.opt(() => '123456...'),
    access: r.pick(['owner abc', 'allowlist 3', 'open']),
  }),
  $retry_result: (r) => ({ text: text(r) }),
  $btw_result: (r) => ({ answer: text(r) }),
};
const TYPES = Object.keys(SHAPES) as IncomingEventType[];

/** Breaks one random spot of a JSON value: drops a key, nulls it or gives it a wrong kind. */
function mutate(r: Rng, value: unknown): unknown {
  if (Array.isArray(value)) {
    if (value.length === 0 || r.chance(0.3)) return r.pick(WRONG);
    const copy = value.slice();
    const i = r.int(0, copy.length - 1);
    copy[i] = mutate(r, copy[i]);
    return copy;
  }
  if (typeof value === 'object' && value !== null) {
    const copy: Record<string, unknown> = { ...value };
    const keys = Object.keys(copy).filter((k) => k !== 'type');
    if (keys.length === 0) return r.pick(WRONG);
    const key = r.pick(keys);
    const how = r.int(0, 3);
    if (how === 0) delete copy[key];
    else if (how === 1) copy[key] = null;
    else if (how === 2) copy[key] = r.pick(WRONG);
    else copy[key] = mutate(r, copy[key]);
    return copy;
  }
  return r.pick(WRONG);
}

function agentLine(r: Rng): string {
  const roll = r.next();
  if (roll < 0.04) return JSON.stringify({ type: r.pick(['$nope', 'model.other', '', 'constructor', '__proto__']), tabId: 'T' });
  if (roll < 0.08) return r.pick(['', '{', 'not json', '[1,2]', '"x"', '42', 'null', '{"type":5}', '{"tabId":"T"}']);
  const type = r.pick(TYPES);
  let record: unknown = { type, tabId: r.chance(0.95) ? 'T' : r.pick(WRONG), ...SHAPES[type](r) };
  if (r.chance(0.3)) record = mutate(r, record);
  const line = JSON.stringify(record);
  return r.chance(0.03) ? line.slice(0, r.int(0, line.length - 1)) : line;
}

// ---------------------------------------------------------------------------
// User actions

function patch(r: Rng): SettingsPatch {
  const key = r.pick(SETTINGS_PATCH_KEYS);
  const values: Record<string, unknown[]> = {
    reasoningEffort: ['low', 'max'],
    editMode: ['plan', 'yolo'],
    budgetUsd: [null, 2.5],
    webSearchEngine: ['bing', 'exa'],
    webSearchEndpoint: [null, 'http://e'],
    subagentModels: [{}, { review: 'pro' }],
    showSystemEvents: [true, false],
  };
  const value = values[key] ?? (key.endsWith('ApiKey') ? [null, 'key-123'] : ['', 'text']);
  return { [key]: r.pick(value) } as SettingsPatch;
}

function userAction(r: Rng, s: State): Action {
  const errorIds = s.messages.flatMap((m) => (m.kind === 'error' ? [m.id] : []));
  const id = r.pick(IDS);
  const actions: (() => Action)[] = [
    () => ({ t: 'send_user', text: text(r), clientId: 'c-1' }),
    () => ({ t: 'start_skill', skill: { name: 'review', runAs: r.pick(['inline', 'subagent']) }, args: r.opt(() => text(r)), clientId: 'skill-1-x' }),
    () => ({
      t: 'batch_delta',
      items: r.list(() => ({ turn: r.pick(TURNS), channel: r.pick(['content', 'reasoning'] as const), text: text(r) }), 6),
    }),
    () => ({ t: 'rpc_exit', code: r.pick([null, 0, 1]) }),
    () => ({ t: 'clear' }),
    () => ({ t: 'resolve_confirm', id }),
    () => ({ t: 'resolve_path_access', id }),
    () => ({ t: 'resolve_choice', id }),
    () => ({ t: 'resolve_plan', id, verdict: { type: r.pick(['approve', 'approve', 'refine', 'cancel'] as const) } }),
    () => ({ t: 'resolve_checkpoint', id, verdict: { type: r.pick(['continue', 'revise', 'stop'] as const) } }),
    () => ({ t: 'resolve_revision', id, verdict: { type: r.pick(['accepted', 'rejected'] as const) } }),
    () => ({ t: 'dismiss_plan' }),
    () => ({ t: 'dismiss_error', id: errorIds.length > 0 && r.chance(0.7) ? r.pick(errorIds) : 'err-x' }),
    () => ({ t: 'mention_results', results: { nonce: r.int(0, 3), query: 'a', results: ['a.ts'] } }),
    () => ({ t: 'mention_preview', preview: { nonce: r.int(0, 3), path: 'a.ts', head: 'x', totalLines: 3 } }),
    () => ({ t: 'enqueue_send', text: text(r) }),
    () => ({ t: 'dequeue_send', index: r.int(-1, 3) }),
    () => ({ t: 'shift_queued_send' }),
    () => ({ t: 'settings_patch', patch: patch(r) }),
    () => ({ t: 'push_status', text: text(r) }),
  ];
  // Exits and clears are rare, so conversations grow long between them.
  const pickFrom = r.chance(0.97) ? actions.filter((_, i) => i !== 3 && i !== 4) : actions;
  return r.pick(pickFrom)();
}

// ---------------------------------------------------------------------------
// What every State field must be, written out apart from the reader

type Check = (v: unknown, at: string) => void;

function fail(at: string, what: string, v: unknown): never {
  throw new Error(`${at} should be ${what}, got ${JSON.stringify(v)}`);
}

const text_: Check = (v, at) => (typeof v === 'string' ? undefined : fail(at, 'text', v));
const int: Check = (v, at) => (Number.isInteger(v) ? undefined : fail(at, 'an integer', v));
const num: Check = (v, at) => (typeof v === 'number' && Number.isFinite(v) ? undefined : fail(at, 'a finite number', v));
const bool: Check = (v, at) => (typeof v === 'boolean' ? undefined : fail(at, 'a boolean', v));
const oneOf =
  (...values: unknown[]): Check =>
  (v, at) =>
    values.includes(v) ? undefined : fail(at, values.join('|'), v);
const nullable =
  (c: Check): Check =>
  (v, at) =>
    v === null ? undefined : c(v, at);
const list =
  (c: Check): Check =>
  (v, at) => {
    if (!Array.isArray(v)) fail(at, 'a list', v);
    v.forEach((item, i) => c(item, `${at}[${i}]`));
  };
const OPTIONAL = Symbol('optional');
type Field = Check | { [OPTIONAL]: Check };
const opt = (c: Check): Field => ({ [OPTIONAL]: c });

/** A record with exactly these fields; an optional one is either left out or of its kind. */
const record =
  (fields: Record<string, Field>): Check =>
  (v, at) => {
    if (typeof v !== 'object' || v === null || Array.isArray(v)) fail(at, 'a record', v);
    const obj = v as Record<string, unknown>;
    for (const key of Object.keys(obj)) {
      if (!Object.hasOwn(fields, key)) fail(`${at}.${key}`, 'absent', obj[key]);
      if (obj[key] === undefined) fail(`${at}.${key}`, 'left out rather than undefined', obj[key]);
    }
    for (const [key, field] of Object.entries(fields)) {
      const value = obj[key];
      if (typeof field === 'function') field(value, `${at}.${key}`);
      else if (Object.hasOwn(obj, key)) field[OPTIONAL](value, `${at}.${key}`);
    }
  };
const byKind =
  (variants: Record<string, Check>): Check =>
  (v, at) => {
    const kind = (v as { kind?: unknown } | null)?.kind;
    if (typeof kind !== 'string' || !Object.hasOwn(variants, kind)) fail(at, Object.keys(variants).join('|'), v);
    variants[kind](v, at);
  };
const dict =
  (c: Check): Check =>
  (v, at) => {
    if (typeof v !== 'object' || v === null || Array.isArray(v)) fail(at, 'a record', v);
    for (const [k, item] of Object.entries(v)) c(item, `${at}.${k}`);
  };

const planStep_ = record({ id: text_, title: text_, action: text_, risk: opt(text_) });
const prompt_ = record({
  kind: text_,
  tone: text_,
  title: text_,
  subtitle: text_,
  preview: opt(text_),
  actions: opt(list(record({ kind: text_, label: text_ }))),
  data: opt(record({ prefix: opt(text_), intent: opt(text_) })),
  meta: opt(record({ sandboxRoot: opt(text_) })),
});
const skillOrigin = record({ name: text_, runAs: oneOf('inline', 'subagent') });
const segment = byKind({
  text: record({ kind: text_, text: text_ }),
  reasoning: record({ kind: text_, text: text_ }),
  tool: record({
    kind: text_,
    callId: text_,
    name: text_,
    args: text_,
    startedAt: int,
    result: opt(text_),
    ok: opt(bool),
    durationMs: opt(int),
  }),
});
const message = byKind({
  user: record({ kind: text_, text: text_, clientId: text_, turn: int, skill: opt(skillOrigin) }),
  assistant: record({ kind: text_, turn: int, segments: list(segment), pending: bool }),
  status: record({ kind: text_, text: text_ }),
  warning: record({ kind: text_, id: text_, text: text_, severity: oneOf('low', 'high') }),
  error: record({ kind: text_, message: text_, id: text_, recoverable: opt(bool) }),
});
const activePlan: Check = (v, at) => {
  record({ plan: text_, summary: opt(text_), steps: list(planStep_), completedStepIds: list(text_), stepResults: dict(text_) })(v, at);
  const ids = (v as { completedStepIds: string[] }).completedStepIds;
  if (new Set(ids).size !== ids.length) fail(`${at}.completedStepIds`, 'without repeats', ids);
};

const STATE_FIELDS = {
  ready: bool,
  needsSetup: bool,
  busy: bool,
  model: opt(text_),
  currentSession: opt(text_),
  messages: list(message),
  pendingConfirms: list(record({ id: int, kind: oneOf('run_command', 'run_background'), command: text_, prompt: prompt_ })),
  pendingPathAccess: list(
    record({ id: int, path: text_, intent: oneOf('read', 'write'), toolName: text_, sandboxRoot: text_, allowPrefix: text_, prompt: prompt_ }),
  ),
  pendingChoices: list(
    record({ id: int, question: text_, options: list(record({ id: text_, title: text_, summary: opt(text_) })), allowCustom: bool }),
  ),
  pendingPlans: list(record({ id: int, plan: text_, summary: opt(text_), steps: opt(list(planStep_)) })),
  pendingCheckpoints: list(
    record({ id: int, stepId: text_, title: opt(text_), result: text_, notes: opt(text_), completed: int, total: int }),
  ),
  pendingRevisions: list(record({ id: int, reason: text_, remainingSteps: list(planStep_), summary: opt(text_) })),
  activePlan: nullable(activePlan),
  usage: record({
    totalCostUsd: num,
    totalPromptTokens: int,
    totalCompletionTokens: int,
    cacheHitTokens: int,
    cacheMissTokens: int,
    lastCallCacheHit: nullable(int),
    lastCallCacheMiss: nullable(int),
    reservedTokens: int,
    liveLogTokens: num,
  }),
  sessions: list(
    record({ name: text_, messageCount: int, mtime: text_, summary: opt(text_), workspaceStatus: opt(text_) }),
  ),
  externalImportSources: list(
    record({ source: oneOf('claude', 'codex'), label: text_, available: bool, sessionCount: int }),
  ),
  settings: nullable(
    record({
      reasoningEffort: opt(oneOf('low', 'medium', 'high', 'max')),
      editMode: opt(oneOf('review', 'auto', 'yolo', 'plan')),
      budgetUsd: nullable(num),
      baseUrl: opt(text_),
      apiKeyPrefix: opt(text_),
      workspaceDir: text_,
      recentWorkspaces: list(text_),
      model: text_,
      editor: opt(text_),
      webSearchEngine: opt(oneOf('bing', 'searxng', 'metaso', 'tavily', 'perplexity', 'exa', 'brave', 'ollama')),
      webSearchEndpoint: opt(text_),
      webSearchApiKeys: opt(
        record({ metaso: opt(text_), tavily: opt(text_), perplexity: opt(text_), exa: opt(text_), ollama: opt(text_), brave: opt(text_) }),
      ),
      subagentModels: opt(dict(oneOf('flash', 'pro'))),
      showSystemEvents: opt(bool),
      version: text_,
    }),
  ),
  qq: nullable(
    record({
      appId: opt(text_),
      appSecret: opt(text_),
      sandbox: bool,
      enabled: bool,
      configured: bool,
      runtimeState: text_,
      lastError: opt(text_),
      appIdPreview: opt(text_),
      access: text_,
    }),
  ),
  balance: nullable(
    record({
      currency: text_,
      total: num,
      isAvailable: bool,
      infos: list(record({ currency: text_, total: num, granted: opt(num), toppedUp: opt(num) })),
    }),
  ),
  mentionResults: nullable(record({ nonce: int, query: text_, results: list(text_) })),
  mentionPreview: nullable(record({ nonce: int, path: text_, head: text_, totalLines: int })),
  mcpSpecs: list(
    record({
      raw: text_,
      name: opt(text_),
      summary: text_,
      transport: text_,
      status: text_,
      statusReason: opt(text_),
      toolCount: opt(int),
      parseError: opt(text_),
    }),
  ),
  mcpBridged: bool,
  skills: list(
    record({ name: text_, description: opt(text_), scope: text_, runAs: text_, model: opt(text_), path: text_ }),
  ),
  sessionFiles: list(record({ path: text_, status: oneOf('c', 'm') })),
  memory: list(record({ path: text_, name: text_, description: opt(text_), kind: text_, scope: text_ })),
  memoryDetail: nullable(record({ path: text_, body: text_ })),
  jobs: list(
    record({
      id: int,
      command: text_,
      sessionLabel: text_,
      running: bool,
      startedAt: int,
      exitCode: nullable(int),
      pid: opt(nullable(int)),
      spawnError: opt(text_),
      outputTail: opt(text_),
    }),
  ),
  activeSkill: nullable(skillOrigin),
  queuedSends: list(text_),
  retryText: opt(text_),
  retryNonce: int,
} satisfies { [K in keyof State]-?: Field };

const checkState = record(STATE_FIELDS);

const fileStats = nullable(
  record({
    entries: list(record({ filename: text_, added: int, removed: int })),
    totalAdded: int,
    totalRemoved: int,
  }),
);

/** Freezes the new parts of a state so that a later change to them throws. */
function deepFreeze(value: unknown): void {
  if (typeof value !== 'object' || value === null || Object.isFrozen(value)) return;
  Object.freeze(value);
  for (const v of Object.values(value)) deepFreeze(v);
}

// ---------------------------------------------------------------------------

let warn: MockInstance<typeof console.warn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

describe('random agent lines and actions', () => {
  it.each([1, 2, 3, 4])('keep every state field of its kind (seed %i)', (seed) => {
    const r = new Rng(mulberry32(seed));
    let s = initialState();
    let now = 1_700_000_000_000;
    let applied = 0;
    for (let step = 0; step < 1500; step++) {
      now += r.int(0, 2000);
      const before = s;
      deepFreeze(before);
      if (r.chance(0.8)) {
        const event = readAgentLine(agentLine(r));
        if (event === null) continue;
        applied += 1;
        s = reduce(s, { t: 'incoming', event }, now);
      } else {
        s = reduce(s, userAction(r, s), now);
      }
      try {
        checkState(s, 'state');
        for (const m of s.messages) if (m.kind === 'assistant') fileStats(countFileStats(m.segments), `stats of turn ${m.turn}`);
      } catch (e) {
        throw new Error(`step ${step}: ${(e as Error).message}`);
      }
    }
    // The run must exercise the events, not only the reader's rejections.
    expect(applied).toBeGreaterThan(500);
  });
});

/** Mostly the events of a streaming reply, on a few turns and calls, so that they meet in one step. */
function streamingLine(r: Rng): string {
  const turn = r.int(1, 3);
  const callId = r.pick(CALLS);
  const events: (() => object)[] = [
    () => ({ type: 'model.turn.started', turn, model: r.pick(['m1', 'm2']) }),
    () => ({ type: 'model.delta', turn, channel: r.pick(['content', 'content', 'reasoning', 'tool']), text: text(r) }),
    () => ({ type: 'tool.preparing', turn, callId, name: r.pick(TOOLS) }),
    () => ({ type: 'tool.intent', turn, callId, name: r.pick(TOOLS), args: toolArgs(r) }),
    () => ({ type: 'tool.result', callId, output: toolOutput(r), ok: r.chance(0.8) }),
    () => ({ type: 'model.final', turn, usage: { prompt_tokens: r.int(0, 9), completion_tokens: r.int(0, 9) } }),
  ];
  return JSON.stringify({ tabId: 'T', ...r.pick(events)() });
}

/** Error ids count up across the whole run: the two runs stamp different ones. */
const sameIds = (s: State) => ({ ...s, messages: s.messages.map((m) => (m.kind === 'error' ? { ...m, id: 'err' } : m)) });

describe('actions reduced in one step', () => {
  it.each([1, 2, 3, 4, 5, 6])('give the state of reducing them one by one, and change no earlier state (seed %i)', (seed) => {
    const r = new Rng(mulberry32(seed));
    let one = initialState();
    let grouped = initialState();
    let now = 1_700_000_000_000;
    for (let step = 0; step < 300; step++) {
      now += r.int(0, 2000);
      const group: Action[] = [];
      const size = r.int(1, 12);
      // One by one first: the user's actions are drawn from the state they meet.
      for (let k = 0; k < size; k++) {
        let action: Action | null;
        if (r.chance(0.15)) {
          action = userAction(r, one);
          // Error ids differ between the two runs, so a dismissal would name different entries.
          if (action.t === 'dismiss_error') continue;
        } else {
          const event = readAgentLine(r.chance(0.75) ? streamingLine(r) : agentLine(r));
          action = event === null ? null : { t: 'incoming', event };
        }
        if (action === null) continue;
        group.push(action);
        one = reduce(one, action, now);
      }
      deepFreeze(grouped);
      grouped = reduce(grouped, { t: 'actions', actions: group }, now);
      expect(sameIds(grouped), `step ${step}`).toEqual(sameIds(one));
    }
  });
});
