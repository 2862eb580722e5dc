// One agent event applied to one tab's state.
import type { EventOf, IncomingEvent, ReplayedEntry, ReplayedSegment } from '../protocol';
import { t, tn } from '../i18n';
import {
  extractToolFiles,
  mergeSessionFiles,
  nextMessageTurn,
  zeroUsage,
} from './helpers';
import { loadedClientId, nextErrorId, remoteClientId, warningId } from './ids';
import { appendMessage, holdsCall, MessageEdit, pendingReplies, repliesOfTurn, repliesWithCall } from './message-index';
import { emptied, noRequests, patched } from './state-ops';
import type {
  AssistantSegment,
  ChatMessage,
  SessionFile,
  Settings,
  State,
  TextSegmentKind,
  ToolSegment,
  UsageStats,
} from './types';
import type { QQDesktopSettingsState } from '../qq-settings';

/** Leaves out the keys whose value is undefined. */
function defined<T extends object>(record: T): T {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(record)) if (v !== undefined) out[k] = v;
  return out as T;
}

const append = appendMessage;

/** The segment kind streamed text of `channel` becomes; undefined for other channels. */
export function channelKind(channel: string): TextSegmentKind | undefined {
  return channel === 'content' ? 'text' : channel === 'reasoning' ? 'reasoning' : undefined;
}

/** Text of one turn and channel, as a batch item or a `model.delta` carries it. */
type StreamedText = { turn: number; channel: string; text: string };

/** Adds streamed text, in order, to every reply of its turn; text of other channels changes nothing. */
export function appendToTurns(edit: MessageEdit, items: readonly StreamedText[]): void {
  let turn: number | undefined;
  let replies: readonly number[] = [];
  for (const item of items) {
    const kind = channelKind(item.channel);
    if (kind === undefined) continue;
    if (item.turn !== turn) {
      turn = item.turn;
      replies = repliesOfTurn(edit.list, turn);
    }
    for (let k = 0; k < replies.length; k++) edit.appendText(replies[k], kind, item.text);
  }
}

/** Settles the pending replies among `at` (positions of assistant messages, a list that does not change meanwhile). */
function settle(edit: MessageEdit, at: readonly number[]): void {
  for (let k = 0; k < at.length; k++) edit.settleReply(at[k]);
}

/**
 * A state being changed by a run of streaming events (replies, their text, their
 * calls and their end): the state and its message list are copied once for the
 * whole run, and each reply once. `done` gives the state, or the one given when
 * nothing changed.
 */
export class StateDraft {
  readonly edit: MessageEdit;
  private fields: Partial<State> | undefined;

  constructor(private readonly base: State) {
    this.edit = new MessageEdit(base.messages);
  }

  get messages(): readonly ChatMessage[] {
    return this.edit.list;
  }

  get<K extends keyof State>(key: K): State[K] {
    const fields = this.fields;
    return fields !== undefined && Object.hasOwn(fields, key) ? (fields[key] as State[K]) : this.base[key];
  }

  set<K extends keyof State>(key: K, value: State[K]): void {
    (this.fields ??= {})[key] = value;
  }

  done(): State {
    return patched(this.base, { ...this.fields, messages: this.edit.result });
  }
}

const STREAMING: ReadonlySet<string> = new Set([
  'model.turn.started',
  'model.delta',
  'tool.preparing',
  'tool.intent',
  'tool.result',
  'model.final',
]);

/** True for the events `applyStreaming` takes. */
export const isStreamingEvent = (event: IncomingEvent): boolean => STREAMING.has(event.type);

/** Applies one streaming event to the draft; false, changing nothing, for any other event. */
export function applyStreaming(d: StateDraft, event: IncomingEvent, now: number): boolean {
  const edit = d.edit;
  switch (event.type) {
    case 'model.turn.started':
      d.set('model', event.model);
      if (repliesOfTurn(edit.list, event.turn).length === 0) {
        edit.push({ kind: 'assistant', turn: event.turn, segments: [], pending: true });
      }
      return true;
    case 'model.delta':
      appendToTurns(edit, [event]);
      return true;
    case 'tool.preparing': {
      const replies = repliesOfTurn(edit.list, event.turn);
      for (let k = 0; k < replies.length; k++) {
        const i = replies[k];
        if (!holdsCall(edit.list, i, event.callId)) {
          edit.addTool(i, { kind: 'tool', callId: event.callId, name: event.name, args: '', startedAt: now });
        }
      }
      return true;
    }
    case 'tool.intent': {
      const files = d.get('sessionFiles');
      const merged = mergeSessionFiles(files, extractToolFiles(event.name, event.args));
      if (merged !== files) d.set('sessionFiles', merged);
      const { callId, args } = event;
      const replies = repliesOfTurn(edit.list, event.turn);
      for (let k = 0; k < replies.length; k++) {
        const i = replies[k];
        if (holdsCall(edit.list, i, callId)) edit.mapTools(i, callId, (s) => (s.args === args ? s : { ...s, args }));
        else edit.addTool(i, { kind: 'tool', callId, name: event.name, args, startedAt: now });
      }
      return true;
    }
    case 'tool.result': {
      const { callId, output, ok } = event;
      // Written out rather than spread: a literal is much cheaper in some engines.
      const finish = (s: ToolSegment): ToolSegment => ({
        kind: 'tool',
        callId: s.callId,
        name: s.name,
        args: s.args,
        startedAt: s.startedAt,
        result: output,
        ok,
        durationMs: now - s.startedAt,
      });
      const replies = repliesWithCall(edit.list, callId);
      for (let k = 0; k < replies.length; k++) edit.mapTools(replies[k], callId, finish);
      return true;
    }
    case 'model.final':
      d.set('usage', addModelCall(d.get('usage'), event));
      settle(edit, repliesOfTurn(edit.list, event.turn));
      return true;
    default:
      return false;
  }
}

/** A count or an amount for the totals: finite and not negative, else absent. */
const amount = (v: number | null | undefined): number | undefined =>
  typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : undefined;

/** `total` + `add`, or `total` when the sum would no longer be finite. */
function plus(total: number, add: number): number {
  const sum = total + add;
  return Number.isFinite(sum) ? sum : total;
}

/** Totals after one model call. */
export function addModelCall(usage: UsageStats, event: EventOf<'model.final'>): UsageStats {
  const u = event.usage;
  const hitsGiven = amount(u?.prompt_cache_hit_tokens);
  const missesGiven = amount(u?.prompt_cache_miss_tokens);
  const prompt = amount(u?.prompt_tokens) ?? plus(hitsGiven ?? 0, missesGiven ?? 0);
  const hits = hitsGiven ?? 0;
  const misses = missesGiven ?? Math.max(0, prompt - hits);
  const reported = prompt > 0 || hits > 0 || misses > 0;
  // Every field written out: a literal is much cheaper than a spread in some engines.
  return {
    totalCostUsd: plus(usage.totalCostUsd, amount(event.costUsd) ?? 0),
    totalPromptTokens: plus(usage.totalPromptTokens, prompt),
    totalCompletionTokens: plus(usage.totalCompletionTokens, amount(u?.completion_tokens) ?? 0),
    cacheHitTokens: plus(usage.cacheHitTokens, hits),
    cacheMissTokens: plus(usage.cacheMissTokens, misses),
    lastCallCacheHit: reported ? hits : usage.lastCallCacheHit,
    lastCallCacheMiss: reported ? misses : usage.lastCallCacheMiss,
    reservedTokens: usage.reservedTokens,
    liveLogTokens: usage.liveLogTokens,
  };
}

/** The list with every pending reply settled and `error` added. */
function withError(messages: ChatMessage[], error: ChatMessage): ChatMessage[] {
  const edit = new MessageEdit(messages);
  settle(edit, [...pendingReplies(edit.list)]);
  edit.push(error);
  return edit.result;
}

function errorEntry(state: State, message: string, recoverable: boolean, now: number): State {
  return {
    ...state,
    messages: withError(state.messages, { kind: 'error', message, id: nextErrorId(now), recoverable }),
    busy: false,
    activeSkill: null,
  };
}

function sessionEmptyMessage(name: string, sizeBytes: number): string {
  const size = sizeBytes === 0 ? '0 bytes' : `${sizeBytes} bytes, no valid entries`;
  return (
    `Session "${name}" loaded with no messages (${size}). The file ~/.varnosil/sessions/${name}.jsonl ` +
    "exists but couldn't be parsed — start a new chat or restore from .jsonl.bak if you have one."
  );
}

function replayedSegment(s: ReplayedSegment): AssistantSegment {
  if (s.kind !== 'tool') return s;
  return defined({
    kind: 'tool',
    callId: s.callId,
    name: s.name,
    args: s.args,
    startedAt: 0,
    result: s.result,
    ok: s.ok,
    durationMs: 0,
  });
}

function replayedMessage(entry: ReplayedEntry, index: number): ChatMessage {
  if (entry.kind === 'user') {
    return { kind: 'user', text: entry.text, clientId: loadedClientId(index), turn: index + 1 };
  }
  return { kind: 'assistant', turn: entry.turn, segments: entry.segments.map(replayedSegment), pending: false };
}

function loadSession(state: State, event: EventOf<'$session_loaded'>): State {
  const messages = event.messages.map(replayedMessage);
  const touched: SessionFile[] = [];
  for (const m of messages) {
    if (m.kind !== 'assistant') continue;
    for (const s of m.segments) {
      if (s.kind === 'tool') for (const file of extractToolFiles(s.name, s.args)) touched.push(file);
    }
  }
  const sessionFiles = mergeSessionFiles([], touched);
  const carry = event.carryover;
  const hits = amount(carry.cacheHitTokens) ?? 0;
  const misses = amount(carry.cacheMissTokens) ?? 0;
  return {
    ...state,
    ...noRequests(state),
    busy: false,
    currentSession: event.name,
    messages,
    sessionFiles,
    activePlan: null,
    activeSkill: null,
    queuedSends: emptied(state.queuedSends),
    retryNonce: 0,
    usage: {
      ...zeroUsage(),
      totalCostUsd: amount(carry.totalCostUsd) ?? 0,
      totalPromptTokens: plus(hits, misses),
      totalCompletionTokens: amount(carry.totalCompletionTokens) ?? 0,
      cacheHitTokens: hits,
      cacheMissTokens: misses,
    },
  };
}

function applySettings(state: State, event: EventOf<'$settings'>): State {
  const settings: Settings = defined({
    reasoningEffort: event.reasoningEffort,
    editMode: event.editMode,
    budgetUsd: event.budgetUsd,
    baseUrl: event.baseUrl,
    apiKeyPrefix: event.apiKeyPrefix,
    workspaceDir: event.workspaceDir,
    recentWorkspaces: event.recentWorkspaces,
    model: event.model,
    editor: event.editor,
    webSearchEngine: event.webSearchEngine,
    webSearchEndpoint: event.webSearchEndpoint,
    webSearchApiKeys: event.webSearchApiKeys,
    subagentModels: event.subagentModels,
    showSystemEvents: event.showSystemEvents,
    version: event.version,
  });
  const workspaceChanged = state.settings !== null && state.settings.workspaceDir !== event.workspaceDir;
  if (!workspaceChanged) return { ...state, settings };
  // A new workspace starts a new conversation; the unsent prompts, the shown
  // session name and the running skill are kept.
  return {
    ...state,
    ...noRequests(state),
    settings,
    busy: false,
    messages: emptied(state.messages),
    activePlan: null,
    usage: zeroUsage(),
    sessionFiles: emptied(state.sessionFiles),
    retryNonce: 0,
  };
}

function qqState(event: EventOf<'$qq_settings'>): QQDesktopSettingsState {
  return defined({
    appId: event.appId,
    appSecret: event.appSecret,
    sandbox: event.sandbox,
    enabled: event.enabled,
    configured: event.configured,
    runtimeState: event.runtimeState,
    lastError: event.lastError,
    appIdPreview: event.appIdPreview,
    access: event.access,
  });
}

/**
 * The tab's state after one agent event. The state given is not changed, and
 * everything the event does not concern is carried over as the same object.
 * `now` (milliseconds since 1970) times tool calls and stamps error ids.
 *
 * The event has already been read and checked by `readAgentLine`; the kinds
 * of its fields are relied on, not tested again.
 */
export function applyIncoming(state: State, event: IncomingEvent, now: number = Date.now()): State {
  if (isStreamingEvent(event)) {
    const d = new StateDraft(state);
    applyStreaming(d, event, now);
    return d.done();
  }
  switch (event.type) {
    // Readiness
    case '$ready':
      return patched(state, { ready: true, needsSetup: false });
    case '$needs_setup':
      return patched(state, { ready: false, needsSetup: true });

    // A reply's life
    case 'user.message': {
      const turn =
        event.turn !== undefined && event.turn > 0 ? event.turn : nextMessageTurn(state.messages);
      return {
        ...state,
        busy: true,
        messages: append(state.messages, {
          kind: 'user',
          text: event.text,
          clientId: remoteClientId(event.id),
          turn,
        }),
      };
    }
    case '$turn_complete':
      return patched(state, { ...noRequests(state), busy: false, activeSkill: null });

    // Errors and notices
    case '$error':
      return errorEntry(state, event.message, false, now);
    case 'error':
      return errorEntry(state, event.message, event.recoverable, now);
    case 'warning':
      if (event.severity !== 'high') return state;
      return {
        ...state,
        messages: append(state.messages, {
          kind: 'warning',
          id: warningId(event.id),
          text: event.text,
          severity: 'high',
        }),
      };
    case 'status':
      return state;

    // Requests and plan progress
    case '$confirm_required':
      return {
        ...state,
        pendingConfirms: [
          ...state.pendingConfirms,
          { id: event.id, kind: event.kind, command: event.command, prompt: event.prompt },
        ],
      };
    case '$path_access_required':
      return {
        ...state,
        pendingPathAccess: [
          ...state.pendingPathAccess,
          {
            id: event.id,
            path: event.path,
            intent: event.intent,
            toolName: event.toolName,
            sandboxRoot: event.sandboxRoot,
            allowPrefix: event.allowPrefix,
            prompt: event.prompt,
          },
        ],
      };
    case '$choice_required':
      return {
        ...state,
        pendingChoices: [
          ...state.pendingChoices,
          { id: event.id, question: event.question, options: event.options, allowCustom: event.allowCustom },
        ],
      };
    case '$plan_required':
      return {
        ...state,
        pendingPlans: [
          ...state.pendingPlans,
          defined({
            id: event.id,
            plan: event.plan,
            summary: event.summary,
            steps: Array.isArray(event.steps) ? event.steps : undefined,
          }),
        ],
      };
    case '$checkpoint_required':
      return {
        ...state,
        pendingCheckpoints: [
          ...state.pendingCheckpoints,
          defined({
            id: event.id,
            stepId: event.stepId,
            title: event.title,
            result: event.result,
            notes: event.notes,
            completed: event.completed,
            total: event.total,
          }),
        ],
      };
    case '$revision_required':
      return {
        ...state,
        pendingRevisions: [
          ...state.pendingRevisions,
          defined({
            id: event.id,
            reason: event.reason,
            remainingSteps: event.remainingSteps,
            summary: event.summary,
          }),
        ],
      };
    case '$step_completed': {
      const plan = state.activePlan;
      if (plan === null) return state;
      return {
        ...state,
        activePlan: {
          ...plan,
          completedStepIds: plan.completedStepIds.includes(event.stepId)
            ? plan.completedStepIds
            : [...plan.completedStepIds, event.stepId],
          stepResults: { ...plan.stepResults, [event.stepId]: event.result },
        },
      };
    }
    case '$plan_cleared':
      return patched(state, {
        activePlan: null,
        pendingCheckpoints: emptied(state.pendingCheckpoints),
        pendingRevisions: emptied(state.pendingRevisions),
      });

    // Side answers
    case '$retry_result':
      return { ...state, retryText: event.text, retryNonce: state.retryNonce + 1 };
    case '$btw_result':
      return {
        ...state,
        busy: false,
        messages: append(state.messages, { kind: 'status', text: `\u226B btw\n${event.answer}` }),
      };

    // Sessions
    case '$sessions':
      return { ...state, sessions: event.items };
    case '$session_import_sources':
      return { ...state, externalImportSources: event.apps };
    case '$session_import_result':
      return {
        ...state,
        messages: append(state.messages, {
          kind: 'status',
          text: tn(
            'sidebarPanel.importResult',
            { imported: event.imported, skipped: event.skipped, failed: event.failed },
            'imported',
          ),
        }),
      };
    case '$session_empty':
      return {
        ...state,
        messages: append(state.messages, {
          kind: 'error',
          message: sessionEmptyMessage(event.name, event.sizeBytes),
          id: nextErrorId(now),
        }),
      };
    case '$session_loaded':
      return loadSession(state, event);

    // Settings and panels
    case '$settings':
      return applySettings(state, event);
    case '$mcp_specs':
      return {
        ...state,
        mcpSpecs: Array.isArray(event.specs) ? event.specs : [],
        mcpBridged: Boolean(event.bridged),
      };
    case '$skills':
      return { ...state, skills: event.items };
    case '$ctx_breakdown':
      return {
        ...state,
        usage: {
          ...state.usage,
          reservedTokens: event.reservedTokens,
          liveLogTokens: typeof event.logTokens === 'number' ? event.logTokens : state.usage.liveLogTokens,
        },
      };
    case '$memory': {
      const detail = state.memoryDetail;
      const keep = detail !== null && event.entries.some((e) => e.path === detail.path);
      return { ...state, memory: event.entries, memoryDetail: keep ? detail : null };
    }
    case '$memory_detail':
      return { ...state, memoryDetail: event.detail };
    case '$jobs':
      return { ...state, jobs: event.items };
    case '$balance':
      return {
        ...state,
        balance: {
          currency: event.currency,
          total: event.total,
          isAvailable: event.isAvailable,
          infos: event.balanceInfos ?? [],
        },
      };
    case '$qq_settings':
      return { ...state, qq: qqState(event) };

    // Handled by the router and the mention actions.
    case '$tab_opened':
    case '$tab_closed':
    case '$mention_results':
    case '$mention_preview':
      return state;
    default:
      // A type this build does not know changes nothing.
      return state;
  }
}
