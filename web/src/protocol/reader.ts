import type {
  ApprovalAction,
  ApprovalPrompt,
  BalanceInfoItem,
  ChoiceOption,
  EventFields,
  ExternalSessionApp,
  IncomingEvent,
  IncomingEventType,
  JobInfo,
  McpSpecInfo,
  MemoryEntryInfo,
  ModelUsage,
  PlanStep,
  ReplayedEntry,
  ReplayedSegment,
  ScalarId,
  SessionInfo,
  SkillInfo,
  SubagentModel,
} from './types';

// Rules of the reader:
// - A field the interface keeps must have its kind; otherwise the event is dropped.
// - An optional field may be absent; a null there counts as absent unless the
//   field allows null, in which case the null is kept.
// - A malformed item of a list drops that item only.
// - Fields that end a turn or a call (flags and numbers of `error`, `tool.result`,
//   `model.final`) and unknown setting values are read loosely: the field is
//   logged and taken as false or absent, and the event is kept.
// - Console entries name the event type and the field, never a value: some
//   events carry secrets.

type Json = Record<string, unknown>;

class Malformed extends Error {}

interface Kind<T> {
  readonly what: string;
  is(value: unknown): value is T;
}

const isRecord = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);

const TEXT: Kind<string> = { what: 'text', is: (v): v is string => typeof v === 'string' };
const INT: Kind<number> = { what: 'an integer', is: (v): v is number => Number.isInteger(v) };
const NUM: Kind<number> = {
  what: 'a number',
  is: (v): v is number => typeof v === 'number' && Number.isFinite(v),
};
const BOOL: Kind<boolean> = { what: 'a boolean', is: (v): v is boolean => typeof v === 'boolean' };
const SCALAR: Kind<ScalarId> = {
  what: 'a scalar',
  is: (v): v is ScalarId =>
    v === null || typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean',
};

/** Matches nothing: with `known`, logs a value that is present and reads it as absent. */
const NO_RECORD: Kind<never> = { what: 'a record', is: (v): v is never => false };

function oneOf<T extends string>(...values: readonly T[]): Kind<T> {
  return {
    what: values.map((v) => `"${v}"`).join(' or '),
    is: (v): v is T => typeof v === 'string' && (values as readonly string[]).includes(v),
  };
}

function orNull<T>(kind: Kind<T>): Kind<T | null> {
  return { what: `${kind.what} or null`, is: (v): v is T | null => v === null || kind.is(v) };
}

const SUBAGENT_MODEL = oneOf<SubagentModel>('flash', 'pro');

/** Leaves out the keys whose value is undefined (nulls stay). */
function defined<T extends object>(record: T): T {
  const out: Json = {};
  for (const k in record) if (record[k] !== undefined) out[k] = record[k];
  return out as T;
}

/** Why a field was refused, as the console entry words it. */
const notA = (at: string, key: string, what: string): string => `\`${at}${key}\` is not ${what}`;

/** Typed access to one JSON object of an event; `at` prefixes field names in messages. */
class Fields {
  constructor(
    private readonly raw: Json,
    private readonly type: string,
    private readonly at = '',
  ) {}

  private fail(key: string, what: string): never {
    throw new Malformed(notA(this.at, key, what));
  }

  has(key: string): boolean {
    return this.raw[key] !== undefined;
  }

  keys(): string[] {
    return Object.keys(this.raw);
  }

  value(key: string): unknown {
    return this.raw[key];
  }

  /** A field of the wrong kind is logged and read as `fallback`; absent or null reads as `fallback` too. */
  loose<T, F>(key: string, kind: Kind<T>, fallback: F, quietWhenAbsent = false): T | F {
    const v = this.raw[key];
    if (kind.is(v)) return v;
    if (!(quietWhenAbsent && (v === undefined || v === null))) {
      console.warn(`rpc event ${this.type}: ${notA(this.at, key, kind.what)}; ignored`);
    }
    return fallback;
  }

  /** An optional field whose unknown value is logged and left out. */
  known<T>(key: string, kind: Kind<T>): T | undefined {
    return this.loose(key, kind, undefined, true);
  }

  req<T>(key: string, kind: Kind<T>): T {
    const v = this.raw[key];
    return kind.is(v) ? v : this.fail(key, kind.what);
  }

  opt<T>(key: string, kind: Kind<T>): T | undefined {
    const v = this.raw[key];
    if (v === undefined || (v === null && !kind.is(v))) return undefined;
    return kind.is(v) ? v : this.fail(key, kind.what);
  }

  record<T>(key: string, read: (f: Fields) => T): T {
    const v = this.raw[key];
    if (!isRecord(v)) return this.fail(key, 'a record');
    return read(new Fields(v, this.type, `${this.at}${key}.`));
  }

  optRecord<T>(key: string, read: (f: Fields) => T): T | undefined {
    const v = this.raw[key];
    if (v === undefined || v === null) return undefined;
    return this.record(key, read);
  }

  /** A required list; a malformed item is dropped with a console entry. */
  list<T>(key: string, read: (f: Fields) => T): T[] {
    const v = this.raw[key];
    if (!Array.isArray(v)) return this.fail(key, 'a list');
    return this.items(key, v, read);
  }

  optList<T>(key: string, read: (f: Fields) => T): T[] | undefined {
    const v = this.raw[key];
    if (v === undefined || v === null) return undefined;
    return this.list(key, read);
  }

  /** A list of texts; an item that is not text is dropped. */
  texts(key: string): string[] {
    const v = this.raw[key];
    if (!Array.isArray(v)) return this.fail(key, 'a list');
    const out: string[] = [];
    v.forEach((item, i) => {
      if (typeof item === 'string') out.push(item);
      else this.dropItem(key, i, 'not text');
    });
    return out;
  }

  items<T>(key: string, list: readonly unknown[], read: (f: Fields) => T): T[] {
    const out: T[] = [];
    list.forEach((item, i) => {
      if (!isRecord(item)) {
        this.dropItem(key, i, 'not a record');
        return;
      }
      try {
        out.push(read(new Fields(item, this.type, `${this.at}${key}[${i}].`)));
      } catch (e) {
        if (!(e instanceof Malformed)) throw e;
        this.dropItem(key, i, e.message);
      }
    });
    return out;
  }

  private dropItem(key: string, index: number, reason: string): void {
    console.warn(`rpc event ${this.type}: item ${this.at}${key}[${index}] dropped: ${reason}`);
  }
}

// ---------------------------------------------------------------------------
// Records

const planStep = (f: Fields): PlanStep =>
  defined({
    id: f.req('id', TEXT),
    title: f.req('title', TEXT),
    action: f.req('action', TEXT),
    risk: f.opt('risk', TEXT),
  });

const approvalAction = (f: Fields): ApprovalAction => ({
  kind: f.req('kind', TEXT),
  label: f.req('label', TEXT),
});

const approvalPrompt = (f: Fields): ApprovalPrompt =>
  defined({
    kind: f.req('kind', TEXT),
    tone: f.req('tone', TEXT),
    title: f.req('title', TEXT),
    subtitle: f.req('subtitle', TEXT),
    preview: f.opt('preview', TEXT),
    actions: f.optList('actions', approvalAction),
    data: f.optRecord('data', (d) => defined({ prefix: d.opt('prefix', TEXT), intent: d.opt('intent', TEXT) })),
    meta: f.optRecord('meta', (m) => defined({ sandboxRoot: m.opt('sandboxRoot', TEXT) })),
  });

/** `prompt` is required on approval requests: the card cannot be drawn without it. */
const requiredPrompt = (f: Fields): ApprovalPrompt => {
  if (!f.has('prompt')) throw new Malformed('`prompt` is missing');
  return f.record('prompt', approvalPrompt);
};

const sessionInfo = (f: Fields): SessionInfo =>
  defined({
    name: f.req('name', TEXT),
    messageCount: f.req('messageCount', INT),
    mtime: f.req('mtime', TEXT),
    summary: f.opt('summary', TEXT),
    workspaceStatus: f.opt('workspaceStatus', TEXT),
  });

const externalSessionApp = (f: Fields): ExternalSessionApp => ({
  source: f.req('source', oneOf('claude', 'codex')),
  label: f.req('label', TEXT),
  available: f.req('available', BOOL),
  sessionCount: f.req('sessionCount', INT),
});

const replayedSegment = (f: Fields): ReplayedSegment => {
  const kind = f.req('kind', oneOf('text', 'reasoning', 'tool'));
  if (kind !== 'tool') return { kind, text: f.req('text', TEXT) };
  return defined({
    kind,
    callId: f.req('callId', TEXT),
    name: f.req('name', TEXT),
    args: f.req('args', TEXT),
    result: f.opt('result', TEXT),
    ok: f.opt('ok', BOOL),
  });
};

const replayedEntry = (f: Fields): ReplayedEntry => {
  if (f.value('kind') === 'user') return { kind: 'user', text: f.req('text', TEXT) };
  return {
    kind: 'assistant',
    turn: f.req('turn', INT),
    segments: f.list('segments', replayedSegment),
  };
};

const skillInfo = (f: Fields): SkillInfo =>
  defined({
    name: f.req('name', TEXT),
    description: f.opt('description', TEXT),
    scope: f.req('scope', TEXT),
    runAs: f.req('runAs', TEXT),
    model: f.opt('model', TEXT),
    path: f.req('path', TEXT),
  });

const mcpSpecInfo = (f: Fields): McpSpecInfo =>
  defined({
    raw: f.req('raw', TEXT),
    name: f.opt('name', TEXT),
    summary: f.req('summary', TEXT),
    transport: f.req('transport', TEXT),
    status: f.req('status', TEXT),
    statusReason: f.opt('statusReason', TEXT),
    toolCount: f.opt('toolCount', INT),
    parseError: f.opt('parseError', TEXT),
  });

const memoryEntryInfo = (f: Fields): MemoryEntryInfo =>
  defined({
    path: f.req('path', TEXT),
    name: f.req('name', TEXT),
    description: f.opt('description', TEXT),
    kind: f.req('kind', TEXT),
    scope: f.req('scope', TEXT),
  });

const jobInfo = (f: Fields): JobInfo =>
  defined({
    id: f.req('id', INT),
    command: f.req('command', TEXT),
    sessionLabel: f.req('sessionLabel', TEXT),
    running: f.req('running', BOOL),
    startedAt: f.req('startedAt', INT),
    exitCode: f.req('exitCode', orNull(INT)),
    pid: f.opt('pid', orNull(INT)),
    spawnError: f.opt('spawnError', TEXT),
    outputTail: f.opt('outputTail', TEXT),
  });

const choiceOption = (f: Fields): ChoiceOption =>
  defined({ id: f.req('id', TEXT), title: f.req('title', TEXT), summary: f.opt('summary', TEXT) });

const balanceInfoItem = (f: Fields): BalanceInfoItem =>
  defined({
    currency: f.req('currency', TEXT),
    total: f.req('total', NUM),
    granted: f.opt('granted', NUM),
    toppedUp: f.opt('toppedUp', NUM),
  });

const modelUsage = (f: Fields): ModelUsage =>
  defined({
    prompt_tokens: f.known('prompt_tokens', orNull(INT)),
    prompt_cache_hit_tokens: f.known('prompt_cache_hit_tokens', orNull(INT)),
    prompt_cache_miss_tokens: f.known('prompt_cache_miss_tokens', orNull(INT)),
    completion_tokens: f.known('completion_tokens', orNull(INT)),
  });

/** Entries with a model this build does not know are left out. */
const subagentModels = (f: Fields): Record<string, SubagentModel> => {
  const out: Record<string, SubagentModel> = {};
  for (const k of f.keys()) {
    const model = f.known(k, SUBAGENT_MODEL);
    if (model !== undefined) out[k] = model;
  }
  return out;
};

// ---------------------------------------------------------------------------
// Events

const NONE = (): Record<never, never> => ({});

const EVENT_READERS: { readonly [K in IncomingEventType]: (f: Fields) => EventFields[K] } = {
  $tab_opened: (f) => defined({ workspaceDir: f.opt('workspaceDir', TEXT), active: f.opt('active', BOOL) }),
  $tab_closed: NONE,
  $ready: NONE,
  $needs_setup: NONE,
  $settings: (f) =>
    defined({
      reasoningEffort: f.known('reasoningEffort', oneOf('low', 'medium', 'high', 'max')),
      editMode: f.known('editMode', oneOf('review', 'auto', 'yolo', 'plan')),
      budgetUsd: f.req('budgetUsd', orNull(NUM)),
      baseUrl: f.opt('baseUrl', TEXT),
      apiKeyPrefix: f.opt('apiKeyPrefix', TEXT),
      workspaceDir: f.req('workspaceDir', TEXT),
      recentWorkspaces: f.texts('recentWorkspaces'),
      model: f.req('model', TEXT),
      editor: f.opt('editor', TEXT),
      webSearchEngine: f.known(
        'webSearchEngine',
        oneOf('bing', 'searxng', 'metaso', 'tavily', 'perplexity', 'exa', 'brave', 'ollama'),
      ),
      webSearchEndpoint: f.opt('webSearchEndpoint', TEXT),
      webSearchApiKeys: f.optRecord('webSearchApiKeys', (k) =>
        defined({
          metaso: k.opt('metaso', TEXT),
          tavily: k.opt('tavily', TEXT),
          perplexity: k.opt('perplexity', TEXT),
          exa: k.opt('exa', TEXT),
          ollama: k.opt('ollama', TEXT),
          brave: k.opt('brave', TEXT),
        }),
      ),
      subagentModels: f.optRecord('subagentModels', subagentModels),
      showSystemEvents: f.opt('showSystemEvents', BOOL),
      version: f.req('version', TEXT),
    }),
  $sessions: (f) => ({ items: f.list('items', sessionInfo) }),
  $session_loaded: (f) => ({
    name: f.req('name', TEXT),
    messages: f.list('messages', replayedEntry),
    carryover: f.record('carryover', (c) =>
      defined({
        totalCostUsd: c.req('totalCostUsd', NUM),
        cacheHitTokens: c.req('cacheHitTokens', INT),
        cacheMissTokens: c.req('cacheMissTokens', INT),
        totalCompletionTokens: c.opt('totalCompletionTokens', INT),
      }),
    ),
  }),
  $session_empty: (f) => ({ name: f.req('name', TEXT), sizeBytes: f.req('sizeBytes', INT) }),
  $session_import_sources: (f) => ({ apps: f.list('apps', externalSessionApp) }),
  $session_import_result: (f) => ({
    imported: f.req('imported', INT),
    skipped: f.req('skipped', INT),
    failed: f.req('failed', INT),
  }),
  'user.message': (f) => defined({ id: f.req('id', SCALAR), text: f.req('text', TEXT), turn: f.opt('turn', INT) }),
  'model.turn.started': (f) => ({ turn: f.req('turn', INT), model: f.req('model', TEXT) }),
  // Read by `readDelta`; listed for the table's completeness.
  'model.delta': (f) => ({ turn: f.req('turn', INT), channel: f.req('channel', TEXT), text: f.req('text', TEXT) }),
  'model.final': (f) => {
    // Usage that is not a record is logged and left out, like a bad number inside it.
    const usage = f.value('usage');
    return defined({
      turn: f.req('turn', INT),
      usage: isRecord(usage) ? f.record('usage', modelUsage) : f.known('usage', NO_RECORD),
      costUsd: f.known('costUsd', NUM),
    });
  },
  'tool.preparing': (f) => ({ turn: f.req('turn', INT), callId: f.req('callId', TEXT), name: f.req('name', TEXT) }),
  'tool.intent': (f) => ({
    turn: f.req('turn', INT),
    callId: f.req('callId', TEXT),
    name: f.req('name', TEXT),
    args: f.req('args', TEXT),
  }),
  'tool.result': (f) => ({ callId: f.req('callId', TEXT), output: f.req('output', TEXT), ok: f.loose('ok', BOOL, false) }),
  $turn_complete: NONE,
  $error: (f) => ({ message: f.req('message', TEXT) }),
  error: (f) => ({ message: f.req('message', TEXT), recoverable: f.loose('recoverable', BOOL, false) }),
  warning: (f) => ({ id: f.req('id', SCALAR), text: f.req('text', TEXT), severity: f.req('severity', TEXT) }),
  status: NONE,
  $confirm_required: (f) => ({
    id: f.req('id', INT),
    kind: f.req('kind', oneOf('run_command', 'run_background')),
    command: f.req('command', TEXT),
    prompt: requiredPrompt(f),
  }),
  $path_access_required: (f) => ({
    id: f.req('id', INT),
    path: f.req('path', TEXT),
    intent: f.req('intent', oneOf('read', 'write')),
    toolName: f.req('toolName', TEXT),
    sandboxRoot: f.req('sandboxRoot', TEXT),
    allowPrefix: f.req('allowPrefix', TEXT),
    prompt: requiredPrompt(f),
  }),
  $choice_required: (f) => ({
    id: f.req('id', INT),
    question: f.req('question', TEXT),
    options: f.list('options', choiceOption),
    allowCustom: f.req('allowCustom', BOOL),
  }),
  $plan_required: (f) => {
    // `steps` is kept only when it is a list.
    const steps = f.value('steps');
    return defined({
      id: f.req('id', INT),
      plan: f.req('plan', TEXT),
      summary: f.opt('summary', TEXT),
      steps: Array.isArray(steps) ? f.items('steps', steps, planStep) : undefined,
    });
  },
  $checkpoint_required: (f) =>
    defined({
      id: f.req('id', INT),
      stepId: f.req('stepId', TEXT),
      title: f.opt('title', TEXT),
      result: f.req('result', TEXT),
      notes: f.opt('notes', TEXT),
      completed: f.req('completed', INT),
      total: f.req('total', INT),
    }),
  $revision_required: (f) =>
    defined({
      id: f.req('id', INT),
      reason: f.req('reason', TEXT),
      remainingSteps: f.list('remainingSteps', planStep),
      summary: f.opt('summary', TEXT),
    }),
  $step_completed: (f) => ({ stepId: f.req('stepId', TEXT), result: f.req('result', TEXT) }),
  $plan_cleared: NONE,
  $mention_results: (f) => ({
    nonce: f.req('nonce', INT),
    query: f.req('query', TEXT),
    results: f.texts('results'),
  }),
  $mention_preview: (f) => ({
    nonce: f.req('nonce', INT),
    path: f.req('path', TEXT),
    head: f.req('head', TEXT),
    totalLines: f.req('totalLines', INT),
  }),
  $mcp_specs: (f) => {
    // Anything but a list counts as no servers; any true value of `bridged` counts as true.
    const specs = f.value('specs');
    return {
      specs: Array.isArray(specs) ? f.items('specs', specs, mcpSpecInfo) : [],
      bridged: Boolean(f.value('bridged')),
    };
  },
  $skills: (f) => ({ items: f.list('items', skillInfo) }),
  $ctx_breakdown: (f) => {
    // `logTokens` is used only when it is a number.
    const logTokens = f.value('logTokens');
    return defined({
      reservedTokens: f.req('reservedTokens', INT),
      logTokens: NUM.is(logTokens) ? logTokens : undefined,
    });
  },
  $memory: (f) => ({ entries: f.list('entries', memoryEntryInfo) }),
  $memory_detail: (f) => ({
    detail: f.record('detail', (d) => ({ path: d.req('path', TEXT), body: d.req('body', TEXT) })),
  }),
  $jobs: (f) => ({ items: f.list('items', jobInfo) }),
  $balance: (f) =>
    defined({
      currency: f.req('currency', TEXT),
      total: f.req('total', NUM),
      isAvailable: f.req('isAvailable', BOOL),
      balanceInfos: f.optList('balanceInfos', balanceInfoItem),
    }),
  $qq_settings: (f) =>
    defined({
      appId: f.opt('appId', TEXT),
      appSecret: f.opt('appSecret', TEXT),
      sandbox: f.req('sandbox', BOOL),
      enabled: f.req('enabled', BOOL),
      configured: f.req('configured', BOOL),
      runtimeState: f.req('runtimeState', TEXT),
      lastError: f.opt('lastError', TEXT),
      appIdPreview: f.opt('appIdPreview', TEXT),
      access: f.req('access', TEXT),
    }),
  $retry_result: (f) => ({ text: f.req('text', TEXT) }),
  $btw_result: (f) => ({ answer: f.req('answer', TEXT) }),
};

const LOGGED_LINE_CHARS = 120;

function shorten(line: string): string {
  return line.length > LOGGED_LINE_CHARS ? `${line.slice(0, LOGGED_LINE_CHARS)}…` : line;
}

function dropped(type: string, reason: string): null {
  console.warn(`rpc event ${type} dropped: ${reason}`);
  return null;
}

/**
 * `model.delta`, nearly every line of a reply, read without the generic field
 * machinery: the same checks in the same order, the same result.
 */
function readDelta(raw: Json): IncomingEvent | null {
  const { tabId, turn, channel, text } = raw;
  if (!INT.is(turn)) return dropped('model.delta', notA('', 'turn', INT.what));
  if (!TEXT.is(channel)) return dropped('model.delta', notA('', 'channel', TEXT.what));
  if (!TEXT.is(text)) return dropped('model.delta', notA('', 'text', TEXT.what));
  return typeof tabId === 'string'
    ? { type: 'model.delta', tabId, turn, channel, text }
    : { type: 'model.delta', turn, channel, text };
}

/** The event: `type`, `tabId` when it is text, then the fields read, leaving out undefined ones. */
function assemble(type: string, tabId: unknown, body: object): IncomingEvent {
  const out: Json = { type };
  if (typeof tabId === 'string') out.tabId = tabId;
  for (const k in body) {
    const v = (body as Json)[k];
    if (v !== undefined) out[k] = v;
  }
  return out as unknown as IncomingEvent;
}

/** A parsed agent line: a record with a text `type`. */
export type AgentRecord = Json & { type: string };

/**
 * An rpc:event line: its text, or the event's payload as the channel hands it
 * over, which is the line's record, already parsed with the rest of its chunk,
 * when the line is one, and otherwise `{data}` holding the line's text.
 */
export type AgentLine = string | object;

/** The line's text; a record is written back (its key order kept). */
export function agentLineText(line: AgentLine): string {
  if (typeof line === 'string') return line;
  if (isTextPayload(line)) return line.data;
  return JSON.stringify(line);
}

/** `{data: text}` and no `type` text: a line that was not a record, as its text. */
const isTextPayload = (v: object): v is { data: string } =>
  typeof (v as Json).type !== 'string' && typeof (v as Json).data === 'string';

/**
 * Parses one agent output line (a record already parsed is taken as it is);
 * null, with the console entry "bad rpc:event line" and the line shortened,
 * when it is not JSON or not a record with a text `type`.
 */
export function parseAgentLine(line: AgentLine): AgentRecord | null {
  let raw: unknown = line;
  if (typeof line !== 'object' || isTextPayload(line)) {
    try {
      raw = JSON.parse(typeof line === 'string' ? line : line.data);
    } catch {
      raw = undefined;
    }
  }
  if (!isRecord(raw) || typeof raw.type !== 'string') {
    console.warn('bad rpc:event line', shorten(agentLineText(line)));
    return null;
  }
  return raw as AgentRecord;
}

/**
 * The event of a parsed line, or null when it is dropped.
 *
 * - A `type` the interface does not know: null, silently (changes nothing).
 * - A `tabId` of "" (which names no tab), or a known type with a kept field of
 *   the wrong kind (or an approval request without its `prompt`): console entry
 *   naming the type and the field, never the line; null.
 * - Otherwise a fresh event holding `type`, `tabId` when it is text, and only
 *   the fields the interface reads; a malformed item of a list is left out
 *   (with a console entry) and the rest of the event kept.
 */
export function readAgentRecord(raw: AgentRecord): IncomingEvent | null {
  const type = raw.type;
  if (!Object.hasOwn(EVENT_READERS, type)) return null;
  if (raw.tabId === '') return dropped(type, '`tabId` is empty');
  if (type === 'model.delta') return readDelta(raw);
  const read = EVENT_READERS[type as IncomingEventType] as (f: Fields) => object;
  let body: object;
  try {
    body = read(new Fields(raw, type));
  } catch (e) {
    if (!(e instanceof Malformed)) throw e;
    return dropped(type, e.message);
  }
  return assemble(type, raw.tabId, body);
}

/** One agent output line as an event, or null: `parseAgentLine`, then `readAgentRecord`. */
export function readAgentLine(line: AgentLine): IncomingEvent | null {
  const raw = parseAgentLine(line);
  return raw === null ? null : readAgentRecord(raw);
}
