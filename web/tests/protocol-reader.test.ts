import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { readAgentLine, type ApprovalPrompt, type IncomingEvent } from '../src/protocol';

const T = 't-1';

const prompt: ApprovalPrompt = {
  kind: 'shell',
  tone: 'warn',
  title: 'Run command?',
  subtitle: 'npm test',
  actions: [
    { kind: 'allow_once', label: 'Run' },
    { kind: 'reject', label: 'No' },
  ],
};

const fullPrompt: ApprovalPrompt = {
  ...prompt,
  preview: 'npm test --watch',
  data: { prefix: 'npm test', intent: 'write' },
  meta: { sandboxRoot: '/w' },
};

const step = { id: 's1', title: 'Read', action: 'read files' };

const job = {
  id: 3,
  command: 'npm run dev',
  sessionLabel: 'desktop-1',
  running: true,
  startedAt: 1_700_000_000_000,
  exitCode: null,
};

const settings = {
  reasoningEffort: 'high',
  editMode: 'review',
  budgetUsd: null,
  workspaceDir: '/w',
  recentWorkspaces: ['/w', '/v'],
  model: 'm-flash',
  version: '1.2.3',
};

let warn: MockInstance<typeof console.warn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  warn.mockRestore();
});

const read = (value: unknown) => readAgentLine(JSON.stringify(value));

describe('readAgentLine: well-formed events', () => {
  it.each<IncomingEvent>([
    { type: '$tab_opened', tabId: T },
    { type: '$tab_opened', tabId: T, workspaceDir: '/w', active: true },
    { type: '$tab_closed', tabId: T },
    { type: '$ready', tabId: T },
    { type: '$needs_setup', tabId: T },
    { type: '$settings', tabId: T, ...settings } as IncomingEvent,
    {
      type: '$settings',
      tabId: T,
      reasoningEffort: 'max',
      editMode: 'plan',
      budgetUsd: 5,
      baseUrl: 'https://api.example',
      apiKeyPrefix: 'sk-ab',
      workspaceDir: '/w',
      recentWorkspaces: [],
      model: 'm-pro',
      editor: '',
      webSearchEngine: 'ollama',
      webSearchEndpoint: 'http://localhost:1',
      webSearchApiKeys: { metaso: 'mk', brave: 'bk' },
      subagentModels: { review: 'pro', explore: 'flash' },
      showSystemEvents: false,
      version: '1.2.3',
    },
    { type: '$sessions', tabId: T, items: [] },
    {
      type: '$sessions',
      tabId: T,
      items: [
        { name: 'desktop-202501011230', messageCount: 4, mtime: '2025-01-01T12:30:00Z' },
        { name: 'b', messageCount: 0, mtime: 'yesterday', summary: 'Fix login', workspaceStatus: 'matched' },
      ],
    },
    {
      type: '$session_loaded',
      tabId: T,
      name: 's1',
      messages: [
        { kind: 'user', text: 'hi' },
        {
          kind: 'assistant',
          turn: 1,
          segments: [
            { kind: 'reasoning', text: 'think' },
            { kind: 'text', text: 'hello' },
            { kind: 'tool', callId: 'c1', name: 'read_file', args: '{"path":"a"}' },
            { kind: 'tool', callId: 'c2', name: 'ls', args: '{}', result: 'a', ok: true },
          ],
        },
      ],
      carryover: { totalCostUsd: 0.12, cacheHitTokens: 10, cacheMissTokens: 2 },
    },
    {
      type: '$session_loaded',
      tabId: T,
      name: 's2',
      messages: [],
      carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0, totalCompletionTokens: 9 },
    },
    { type: '$session_empty', tabId: T, name: 's3', sizeBytes: 0 },
    {
      type: '$session_import_sources',
      tabId: T,
      apps: [{ source: 'claude', label: 'Claude', available: false, sessionCount: 0 }],
    },
    { type: '$session_import_result', tabId: T, imported: 2, skipped: 1, failed: 0 },
    { type: 'user.message', tabId: T, id: 'u1', text: 'from phone' },
    { type: 'user.message', tabId: T, id: 17, text: 'x', turn: 0 },
    { type: 'model.turn.started', tabId: T, turn: 1, model: 'm-pro' },
    { type: 'model.delta', tabId: T, turn: 1, channel: 'content', text: 'Hel' },
    { type: 'model.delta', tabId: T, turn: 1, channel: 'reasoning', text: '' },
    { type: 'model.final', tabId: T, turn: 1 },
    {
      type: 'model.final',
      tabId: T,
      turn: 1,
      usage: {
        prompt_tokens: null,
        prompt_cache_hit_tokens: 800,
        prompt_cache_miss_tokens: null,
        completion_tokens: 20,
      },
      costUsd: 0.004,
    },
    { type: 'model.final', tabId: T, turn: 2, usage: {} },
    { type: 'tool.preparing', tabId: T, turn: 1, callId: 'c1', name: 'run_command' },
    { type: 'tool.intent', tabId: T, turn: 1, callId: 'c1', name: 'run_command', args: '{"command":"ls"}' },
    { type: 'tool.result', tabId: T, callId: 'c1', output: '', ok: false },
    { type: '$turn_complete', tabId: T },
    { type: '$error', tabId: T, message: 'boom' },
    { type: 'error', tabId: T, message: 'rate limited', recoverable: true },
    { type: 'warning', tabId: T, id: 4, text: 'careful', severity: 'high' },
    { type: 'status', tabId: T },
    { type: '$confirm_required', tabId: T, id: 1, kind: 'run_command', command: 'npm test', prompt },
    {
      type: '$confirm_required',
      tabId: T,
      id: 2,
      kind: 'run_background',
      command: 'npm run dev',
      prompt: { kind: 'background', tone: 'accent', title: 't', subtitle: 's' },
    },
    {
      type: '$path_access_required',
      tabId: T,
      id: 3,
      path: '/etc/hosts',
      intent: 'write',
      toolName: 'write_file',
      sandboxRoot: '/w',
      allowPrefix: '/etc/',
      prompt: fullPrompt,
    },
    { type: '$choice_required', tabId: T, id: 4, question: 'Which?', options: [], allowCustom: false },
    {
      type: '$choice_required',
      tabId: T,
      id: 4,
      question: 'Which?',
      options: [
        { id: 'a', title: 'A' },
        { id: 'b', title: 'B', summary: 'the other' },
      ],
      allowCustom: true,
    },
    { type: '$plan_required', tabId: T, id: 5, plan: '# Plan' },
    {
      type: '$plan_required',
      tabId: T,
      id: 5,
      plan: '# Plan',
      summary: 'two steps',
      steps: [step, { id: 's2', title: 'Edit', action: 'edit', risk: 'high' }],
    },
    { type: '$checkpoint_required', tabId: T, id: 6, stepId: 's1', result: 'ok', completed: 1, total: 2 },
    {
      type: '$checkpoint_required',
      tabId: T,
      id: 6,
      stepId: 's1',
      title: 'Read',
      result: 'ok',
      notes: 'n',
      completed: 1,
      total: 2,
    },
    { type: '$revision_required', tabId: T, id: 7, reason: 'blocked', remainingSteps: [] },
    { type: '$revision_required', tabId: T, id: 7, reason: 'blocked', remainingSteps: [step], summary: 'short' },
    { type: '$step_completed', tabId: T, stepId: 's1', result: 'done' },
    { type: '$plan_cleared', tabId: T },
    { type: '$mention_results', tabId: T, nonce: 2, query: 'sr', results: ['src/', 'src\\', 'a.ts'] },
    { type: '$mention_preview', tabId: T, nonce: 2, path: 'a.ts', head: 'line 1', totalLines: 40 },
    { type: '$mcp_specs', tabId: T, specs: [], bridged: false },
    {
      type: '$mcp_specs',
      tabId: T,
      specs: [
        { raw: 'fs=npx srv', summary: 'fs', transport: 'stdio', status: 'connected' },
        {
          raw: 'bad',
          name: 'bad',
          summary: '',
          transport: 'http',
          status: 'failed',
          statusReason: 'refused',
          toolCount: 0,
          parseError: 'no command',
        },
      ],
      bridged: true,
    },
    { type: '$skills', tabId: T, items: [{ name: 'review', scope: 'builtin', runAs: 'inline', path: '/s/r.md' }] },
    {
      type: '$skills',
      tabId: T,
      items: [
        { name: 'x', description: 'd', scope: 'project', runAs: 'subagent', model: 'm-pro', path: '/s/x.md' },
      ],
    },
    { type: '$ctx_breakdown', tabId: T, reservedTokens: 12000 },
    { type: '$ctx_breakdown', tabId: T, reservedTokens: 12000, logTokens: 3400 },
    {
      type: '$memory',
      tabId: T,
      entries: [
        { path: 'm/a.md', name: 'a', kind: 'user_pref', scope: 'project' },
        { path: 'm/b.md', name: 'b', description: 'd', kind: 'fact', scope: 'global' },
      ],
    },
    { type: '$memory_detail', tabId: T, detail: { path: 'm/a.md', body: '# A' } },
    { type: '$jobs', items: [] },
    { type: '$jobs', tabId: T, items: [job] },
    {
      type: '$jobs',
      tabId: T,
      items: [{ ...job, running: false, exitCode: 1, pid: null, spawnError: 'ENOENT', outputTail: 'tail' }],
    },
    { type: '$jobs', tabId: T, items: [{ ...job, pid: 4242 }] },
    { type: '$balance', tabId: T, currency: 'CNY', total: 12.5, isAvailable: true },
    {
      type: '$balance',
      tabId: T,
      currency: 'USD',
      total: 0,
      isAvailable: false,
      balanceInfos: [{ currency: 'USD', total: 0 }, { currency: 'CNY', total: 3, granted: 1, toppedUp: 2 }],
    },
    {
      type: '$qq_settings',
      tabId: T,
      sandbox: true,
      enabled: false,
      configured: false,
      runtimeState: 'disconnected',
      access: 'open (unbound)',
    },
    {
      type: '$qq_settings',
      tabId: T,
      appId: '1',
      appSecret: 's',
      sandbox: false,
      enabled: true,
      configured: true,
      runtimeState: 'failed',
      lastError: 'auth',
      appIdPreview: '1…',
      access: 'owner 42, allowlist 3',
    },
    { type: '$retry_result', tabId: T, text: 'again' },
    { type: '$btw_result', tabId: T, answer: 'because' },
  ])('$type comes through unchanged (%#)', (event) => {
    expect(read(event)).toStrictEqual(event);
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('readAgentLine: values the interface accepts loosely', () => {
  it.each<[string, unknown, unknown]>([
    ['any scalar id of user.message', { type: 'user.message', id: true, text: 'x' }, { id: true }],
    ['a null id of warning', { type: 'warning', id: null, text: 'x', severity: 'high' }, { id: null }],
    ['an unknown warning severity', { type: 'warning', id: 'w', text: 'x', severity: 'medium' }, { severity: 'medium' }],
    ['an unknown delta channel', { type: 'model.delta', turn: 1, channel: 'tool_args', text: 'x' }, { channel: 'tool_args' }],
    [
      'unknown prompt kind, tone and action kind',
      { type: '$confirm_required', id: 1, kind: 'run_command', command: 'c', prompt: { ...prompt, kind: 'bg', tone: 'violet', actions: [{ kind: 'later', label: 'L' }] } },
      { prompt: { ...prompt, kind: 'bg', tone: 'violet', actions: [{ kind: 'later', label: 'L' }] } },
    ],
    ['an unknown MCP status', { type: '$mcp_specs', specs: [{ raw: 'r', summary: '', transport: 't', status: 'sleeping' }], bridged: 0 }, { specs: [{ raw: 'r', summary: '', transport: 't', status: 'sleeping' }] }],
    ['an unknown step risk', { type: '$revision_required', id: 1, reason: 'r', remainingSteps: [{ ...step, risk: 'extreme' }] }, { remainingSteps: [{ ...step, risk: 'extreme' }] }],
    ['an unknown QQ runtime state', { type: '$qq_settings', sandbox: true, enabled: true, configured: true, runtimeState: 'paused', access: '' }, { runtimeState: 'paused' }],
  ])('passes %s', (_what, raw, expected) => {
    expect(read(raw)).toMatchObject(expected as object);
  });

  it.each([1, 'yes', {}, []])('counts bridged %j as true', (bridged) => {
    expect(read({ type: '$mcp_specs', specs: [], bridged })).toMatchObject({ bridged: true });
  });

  it.each([undefined, 0, '', null, false])('counts bridged %j as false', (bridged) => {
    expect(read({ type: '$mcp_specs', specs: [], bridged })).toMatchObject({ bridged: false });
  });

  it.each([undefined, null, 'none', { length: 1 }])('counts specs %j as no servers', (specs) => {
    expect(read({ type: '$mcp_specs', specs, bridged: true })).toStrictEqual({ type: '$mcp_specs', specs: [], bridged: true });
    expect(warn).not.toHaveBeenCalled();
  });

  it.each([null, 'a then b', { 0: step }])('leaves out plan steps %j that are not a list', (steps) => {
    expect(read({ type: '$plan_required', id: 1, plan: 'p', steps })).toStrictEqual({ type: '$plan_required', id: 1, plan: 'p' });
  });

  it('leaves out a logTokens that is not a number', () => {
    expect(read({ type: '$ctx_breakdown', reservedTokens: 1, logTokens: '12' })).toStrictEqual({
      type: '$ctx_breakdown',
      reservedTokens: 1,
    });
  });

  it('reads any replayed entry kind other than user as an assistant entry', () => {
    const event = read({
      type: '$session_loaded',
      name: 's',
      messages: [{ kind: 'model', turn: 2, segments: [] }],
      carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0 },
    });
    expect(event).toMatchObject({ messages: [{ kind: 'assistant', turn: 2, segments: [] }] });
  });

  it('treats a null optional field as absent', () => {
    expect(read({ type: '$tab_opened', tabId: T, workspaceDir: null, active: null })).toStrictEqual({
      type: '$tab_opened',
      tabId: T,
    });
    expect(read({ type: 'model.final', turn: 1, usage: null, costUsd: null })).toStrictEqual({
      type: 'model.final',
      turn: 1,
    });
  });

  it.each([42, null, true, ['t-1'], { id: 't-1' }])('counts a tabId of %j as missing', (tabId) => {
    expect(read({ type: '$ready', tabId })).toStrictEqual({ type: '$ready' });
  });

  it('keeps only the fields the interface reads', () => {
    expect(read({ type: 'tool.result', tabId: T, callId: 'c', output: 'o', ok: true, elapsedMs: 3, secret: 'k' })).toStrictEqual({
      type: 'tool.result',
      tabId: T,
      callId: 'c',
      output: 'o',
      ok: true,
    });
  });
});

describe('readAgentLine: fields read loosely, the event kept', () => {
  const { editMode: _e, ...settingsWithoutMode } = settings as Record<string, unknown>;
  const { reasoningEffort: _r, ...settingsWithoutEffort } = settings as Record<string, unknown>;
  it.each<[string, unknown, unknown, string]>([
    ['an error without recoverable', { type: 'error', message: 'm' }, { type: 'error', message: 'm', recoverable: false }, 'recoverable'],
    ['a text recoverable', { type: 'error', message: 'm', recoverable: 'yes' }, { type: 'error', message: 'm', recoverable: false }, 'recoverable'],
    ['a tool.result without ok', { type: 'tool.result', callId: 'c', output: 'o' }, { type: 'tool.result', callId: 'c', output: 'o', ok: false }, 'ok'],
    ['ok as a number', { type: 'tool.result', callId: 'c', output: '', ok: 1 }, { type: 'tool.result', callId: 'c', output: '', ok: false }, 'ok'],
    [
      'a token count with a fraction',
      { type: 'model.final', turn: 2, usage: { prompt_tokens: 1.5, completion_tokens: 7 } },
      { type: 'model.final', turn: 2, usage: { completion_tokens: 7 } },
      'usage.prompt_tokens',
    ],
    ['a text cost', { type: 'model.final', turn: 2, costUsd: 'free' }, { type: 'model.final', turn: 2 }, 'costUsd'],
    ['usage that is not a record', { type: 'model.final', turn: 2, usage: [1] }, { type: 'model.final', turn: 2 }, 'usage'],
    ['an unknown effort level', { type: '$settings', ...settings, reasoningEffort: 'xhigh' }, { type: '$settings', ...settingsWithoutEffort }, 'reasoningEffort'],
    ['an unknown edit mode', { type: '$settings', ...settings, editMode: 'wild' }, { type: '$settings', ...settingsWithoutMode }, 'editMode'],
    ['an unknown search engine', { type: '$settings', ...settings, webSearchEngine: 'altavista' }, { type: '$settings', ...settings }, 'webSearchEngine'],
    [
      'an unknown subagent model',
      { type: '$settings', ...settings, subagentModels: { a: 'ultra', b: 'pro' } },
      { type: '$settings', ...settings, subagentModels: { b: 'pro' } },
      'subagentModels.a',
    ],
  ])('reads %s, logging the field', (_what, raw, expected, field) => {
    expect(read(raw)).toStrictEqual(expected);
    expect(warn).toHaveBeenCalledTimes(1);
    const entry = String(warn.mock.calls[0][0]);
    expect(entry).toContain((raw as { type: string }).type);
    expect(entry).toContain(`\`${field}\``);
    expect(entry).not.toContain('xhigh');
  });
});

describe('readAgentLine: lines that are dropped', () => {
  it.each(['', 'not json', '{"type":"$ready"', '[1,2]', '"$ready"', 'null', '42', '{}', '{"type":3}', '{"type":null}'])(
    'drops the line %j with a console entry',
    (line) => {
      expect(readAgentLine(line)).toBeNull();
      expect(warn).toHaveBeenCalledTimes(1);
      expect(warn.mock.calls[0][0]).toBe('bad rpc:event line');
    },
  );

  it('shortens the line it logs', () => {
    const line = `{"broken": "${'x'.repeat(5000)}`;
    readAgentLine(line);
    const logged = String(warn.mock.calls[0][1]);
    expect(logged.length).toBeLessThan(200);
    expect(line.startsWith(logged.slice(0, -1))).toBe(true);
  });

  it.each(['$future_thing', 'model.thinking', 'constructor', '__proto__', 'toString'])(
    'returns null for the unknown type %j without a console entry',
    (type) => {
      expect(read({ type, tabId: T })).toBeNull();
      expect(warn).not.toHaveBeenCalled();
    },
  );

  it.each<[string, unknown, string]>([
    ['a missing required field', { type: 'model.turn.started', turn: 1 }, 'model'],
    ['a turn with a fraction', { type: 'model.delta', turn: 1.5, channel: 'content', text: 'x' }, 'turn'],
    ['a turn written as text', { type: 'tool.preparing', turn: '1', callId: 'c', name: 'n' }, 'turn'],
    ['a null required text', { type: '$error', message: null }, 'message'],
    ['a missing warning id', { type: 'warning', text: 'x', severity: 'high' }, 'id'],
    ['an object as user.message id', { type: 'user.message', id: {}, text: 'x' }, 'id'],
    ['an optional turn of the wrong kind', { type: 'user.message', id: 1, text: 'x', turn: 'two' }, 'turn'],
    ['a confirmation without prompt', { type: '$confirm_required', id: 1, kind: 'run_command', command: 'ls' }, 'prompt'],
    [
      'a path access without prompt',
      { type: '$path_access_required', id: 1, path: 'p', intent: 'read', toolName: 't', sandboxRoot: '/', allowPrefix: '/' },
      'prompt',
    ],
    ['a prompt that is not a record', { type: '$confirm_required', id: 1, kind: 'run_command', command: 'ls', prompt: 'Run?' }, 'prompt'],
    ['a prompt without title', { type: '$confirm_required', id: 1, kind: 'run_command', command: 'ls', prompt: { ...prompt, title: undefined } }, 'prompt.title'],
    ['a prompt whose actions is not a list', { type: '$confirm_required', id: 1, kind: 'run_command', command: 'ls', prompt: { ...prompt, actions: 'all' } }, 'prompt.actions'],
    ['an unknown confirmation kind', { type: '$confirm_required', id: 1, kind: 'run_script', command: 'ls', prompt }, 'kind'],
    ['an approval id with a fraction', { type: '$choice_required', id: 1.5, question: 'q', options: [], allowCustom: false }, 'id'],
    ['a missing budget', { type: '$settings', ...settings, budgetUsd: undefined }, 'budgetUsd'],
    ['recent workspaces that are not a list', { type: '$settings', ...settings, recentWorkspaces: '/w' }, 'recentWorkspaces'],
    ['a key prefix of the wrong kind', { type: '$settings', ...settings, webSearchApiKeys: { exa: 5 } }, 'webSearchApiKeys.exa'],
    ['an empty tabId', { type: '$ready', tabId: '' }, 'tabId'],
    ['an empty tabId on a delta', { type: 'model.delta', tabId: '', turn: 1, channel: 'content', text: 'x' }, 'tabId'],
    ['a model.final without turn', { type: 'model.final', usage: { prompt_tokens: 1 } }, 'turn'],
    ['items that is not a list', { type: '$sessions', items: { a: 1 } }, 'items'],
    ['jobs without items', { type: '$jobs' }, 'items'],
    ['revision steps that are not a list', { type: '$revision_required', id: 1, reason: 'r', remainingSteps: null }, 'remainingSteps'],
    ['a carryover without totals', { type: '$session_loaded', name: 's', messages: [], carryover: {} }, 'carryover.totalCostUsd'],
    ['a detail without body', { type: '$memory_detail', detail: { path: 'p' } }, 'detail.body'],
    ['balanceInfos that is not a list', { type: '$balance', currency: 'USD', total: 1, isAvailable: true, balanceInfos: 3 }, 'balanceInfos'],
    ['a QQ flag of the wrong kind', { type: '$qq_settings', sandbox: 'yes', enabled: true, configured: true, runtimeState: 'connected', access: '' }, 'sandbox'],
  ])('drops an event with %s, naming type and field', (_what, raw, field) => {
    expect(read(raw)).toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    const entry = String(warn.mock.calls[0][0]);
    expect(entry).toContain((raw as { type: string }).type);
    expect(entry).toContain(`\`${field}\``);
  });

  it('never logs the values of a dropped event', () => {
    read({ type: '$qq_settings', appSecret: 'TOP-SECRET', sandbox: 1, enabled: true, configured: true, runtimeState: 'connected', access: '' });
    read({ type: '$settings', ...settings, webSearchApiKeys: { exa: 'TOP-SECRET', brave: 7 } });
    read({ type: '$jobs', items: [{ ...job, command: 'TOP-SECRET', id: 'x' }] });
    expect(warn).toHaveBeenCalledTimes(3);
    expect(JSON.stringify(warn.mock.calls)).not.toContain('TOP-SECRET');
  });
});

describe('readAgentLine: malformed list items', () => {
  it.each<[string, unknown, unknown]>([
    [
      'a session without name',
      { type: '$sessions', tabId: T, items: [{ messageCount: 1, mtime: 'm' }, { name: 'b', messageCount: 1, mtime: 'm' }] },
      { type: '$sessions', tabId: T, items: [{ name: 'b', messageCount: 1, mtime: 'm' }] },
    ],
    [
      'a job that is not a record',
      { type: '$jobs', items: ['job 1', null, job] },
      { type: '$jobs', items: [job] },
    ],
    [
      'a job with a text exit code',
      { type: '$jobs', items: [{ ...job, exitCode: '0' }, { ...job, id: 4 }] },
      { type: '$jobs', items: [{ ...job, id: 4 }] },
    ],
    [
      'a replayed tool segment without callId and an unknown segment kind',
      {
        type: '$session_loaded',
        name: 's',
        messages: [
          { kind: 'assistant', turn: 1, segments: [{ kind: 'tool', name: 'ls', args: '{}' }, { kind: 'image', url: 'u' }, { kind: 'text', text: 'ok' }] },
          { kind: 'user' },
        ],
        carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0 },
      },
      {
        type: '$session_loaded',
        name: 's',
        messages: [{ kind: 'assistant', turn: 1, segments: [{ kind: 'text', text: 'ok' }] }],
        carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0 },
      },
    ],
    [
      'a plan step without action',
      { type: '$plan_required', id: 1, plan: 'p', steps: [{ id: 'a', title: 'A' }, step] },
      { type: '$plan_required', id: 1, plan: 'p', steps: [step] },
    ],
    [
      'a revision step with a numeric id',
      { type: '$revision_required', id: 1, reason: 'r', remainingSteps: [{ ...step, id: 2 }] },
      { type: '$revision_required', id: 1, reason: 'r', remainingSteps: [] },
    ],
    [
      'a non-text mention result',
      { type: '$mention_results', nonce: 1, query: 'q', results: ['a', 3, null, 'b/'] },
      { type: '$mention_results', nonce: 1, query: 'q', results: ['a', 'b/'] },
    ],
    [
      'an MCP server with a fractional tool count',
      { type: '$mcp_specs', specs: [{ raw: 'r', summary: '', transport: 't', status: 'connected', toolCount: 1.5 }], bridged: true },
      { type: '$mcp_specs', specs: [], bridged: true },
    ],
    [
      'a skill without path',
      { type: '$skills', items: [{ name: 'x', scope: 'global', runAs: 'inline' }] },
      { type: '$skills', items: [] },
    ],
    [
      'a memory entry without kind',
      { type: '$memory', entries: [{ path: 'p', name: 'n', scope: 'project' }] },
      { type: '$memory', entries: [] },
    ],
    [
      'an import source of an unknown tool',
      { type: '$session_import_sources', apps: [{ source: 'other', label: 'O', available: true, sessionCount: 1 }] },
      { type: '$session_import_sources', apps: [] },
    ],
    [
      'a choice option without title',
      { type: '$choice_required', id: 1, question: 'q', options: [{ id: 'a' }], allowCustom: true },
      { type: '$choice_required', id: 1, question: 'q', options: [], allowCustom: true },
    ],
    [
      'a balance item with a text total',
      { type: '$balance', currency: 'USD', total: 1, isAvailable: true, balanceInfos: [{ currency: 'USD', total: '1' }] },
      { type: '$balance', currency: 'USD', total: 1, isAvailable: true, balanceInfos: [] },
    ],
    [
      'a prompt action without label',
      { type: '$confirm_required', id: 1, kind: 'run_command', command: 'c', prompt: { ...prompt, actions: [{ kind: 'reject' }] } },
      { type: '$confirm_required', id: 1, kind: 'run_command', command: 'c', prompt: { ...prompt, actions: [] } },
    ],
    [
      'a recent workspace that is not text',
      { type: '$settings', ...settings, recentWorkspaces: ['/w', 7] },
      { type: '$settings', ...settings, recentWorkspaces: ['/w'] },
    ],
  ])('drops only %s', (_what, raw, expected) => {
    expect(read(raw)).toStrictEqual(expected);
    expect(warn).toHaveBeenCalled();
    for (const [entry] of warn.mock.calls) expect(String(entry)).toContain((raw as { type: string }).type);
  });
});
