// The tab's reducer.
import { appendToTurns, applyIncoming, applyStreaming, StateDraft } from './incoming';
import { nextMessageTurn, sanitizeSettingsPatch, zeroUsage } from './helpers';
import { nextErrorId } from './ids';
import { appendMessage } from './message-index';
import { emptied, noRequests, patched, without } from './state-ops';
import type { Action, ChatMessage, Settings, State } from './types';

/** Applies an action to the draft when it is streamed text or a streaming event; false, changing nothing, otherwise. */
function draftAction(d: StateDraft, action: Action, now: number): boolean {
  if (action.t === 'batch_delta') {
    appendToTurns(d.edit, action.items);
    return true;
  }
  return action.t === 'incoming' && applyStreaming(d, action.event, now);
}

/**
 * The actions in order, as one step: a run of streamed text and streaming
 * events shares one draft, so the state and its message list are copied once
 * per run rather than once per action. The result equals reducing them one by one.
 */
function reduceAll(state: State, actions: readonly Action[], now: number): State {
  let s = state;
  let d: StateDraft | undefined;
  for (const action of actions) {
    d ??= new StateDraft(s);
    if (draftAction(d, action, now)) continue;
    s = reduce(d.done(), action, now);
    d = undefined;
  }
  return d === undefined ? s : d.done();
}

const append = (state: State, m: ChatMessage): ChatMessage[] => appendMessage(state.messages, m);

/**
 * The tab's next state. The state given is never changed; fields and lists
 * that the action does not touch are carried over as the same objects, and an
 * action that changes nothing returns `state` itself.
 *
 * `now` (milliseconds since 1970) is the only clock the reducer reads: it
 * times tool calls and stamps error ids. The state hook calls `reduce` with
 * two arguments and gets the current time; tests pass their own.
 */
export function reduce(state: State, action: Action, now: number = Date.now()): State {
  switch (action.t) {
    case 'send_user':
      return {
        ...state,
        busy: true,
        messages: append(state, {
          kind: 'user',
          text: action.text,
          clientId: action.clientId,
          turn: nextMessageTurn(state.messages),
        }),
      };
    case 'start_skill': {
      const { skill, args } = action;
      return {
        ...state,
        busy: true,
        activeSkill: skill,
        messages: append(state, {
          kind: 'user',
          text: args !== undefined && args !== '' ? `/${skill.name} ${args}` : `/${skill.name}`,
          clientId: action.clientId,
          turn: nextMessageTurn(state.messages),
          skill,
        }),
      };
    }
    case 'incoming':
      return applyIncoming(state, action.event, now);
    case 'batch_delta': {
      const d = new StateDraft(state);
      draftAction(d, action, now);
      return d.done();
    }
    case 'actions':
      return reduceAll(state, action.actions, now);
    case 'rpc_exit':
      return {
        ...state,
        ready: false,
        busy: false,
        activeSkill: null,
        queuedSends: emptied(state.queuedSends),
        messages: append(state, {
          kind: 'error',
          message: `varnosil exited (code ${action.code ?? '?'})`,
          id: nextErrorId(now),
        }),
      };
    case 'clear': {
      const { currentSession: _dropped, ...kept } = state;
      return {
        ...kept,
        ...noRequests(state),
        busy: false,
        messages: emptied(state.messages),
        activePlan: null,
        usage: zeroUsage(),
        sessionFiles: emptied(state.sessionFiles),
        activeSkill: null,
        queuedSends: emptied(state.queuedSends),
        retryNonce: 0,
      };
    }
    case 'resolve_confirm':
      return patched(state, { pendingConfirms: without(state.pendingConfirms, (r) => r.id === action.id) });
    case 'resolve_path_access':
      return patched(state, { pendingPathAccess: without(state.pendingPathAccess, (r) => r.id === action.id) });
    case 'resolve_choice':
      return patched(state, { pendingChoices: without(state.pendingChoices, (r) => r.id === action.id) });
    case 'resolve_plan': {
      const request = state.pendingPlans.find((r) => r.id === action.id);
      if (request === undefined) return state;
      const pendingPlans = without(state.pendingPlans, (r) => r.id === action.id);
      if (action.verdict.type !== 'approve') return { ...state, pendingPlans };
      return {
        ...state,
        pendingPlans,
        activePlan: {
          plan: request.plan,
          ...(request.summary !== undefined ? { summary: request.summary } : {}),
          steps: request.steps ?? [],
          completedStepIds: [],
          stepResults: {},
        },
      };
    }
    case 'resolve_checkpoint':
      return patched(state, {
        pendingCheckpoints: without(state.pendingCheckpoints, (r) => r.id === action.id),
      });
    case 'resolve_revision': {
      const request = state.pendingRevisions.find((r) => r.id === action.id);
      if (request === undefined) return state;
      const next = { ...state, pendingRevisions: without(state.pendingRevisions, (r) => r.id === action.id) };
      const plan = state.activePlan;
      if (action.verdict.type !== 'accepted' || plan === null) return next;
      const done = plan.steps.filter((s) => plan.completedStepIds.includes(s.id));
      return { ...next, activePlan: { ...plan, steps: [...done, ...request.remainingSteps] } };
    }
    case 'dismiss_plan':
      return patched(state, { activePlan: null });
    case 'dismiss_error':
      return patched(state, {
        messages: without(state.messages, (m) => m.kind === 'error' && m.id === action.id),
      });
    case 'mention_results':
      return patched(state, { mentionResults: action.results });
    case 'mention_preview':
      return patched(state, { mentionPreview: action.preview });
    case 'enqueue_send':
      return { ...state, queuedSends: [...state.queuedSends, action.text] };
    case 'dequeue_send': {
      const { index } = action;
      if (!Number.isInteger(index) || index < 0 || index >= state.queuedSends.length) return state;
      return { ...state, queuedSends: state.queuedSends.filter((_, i) => i !== index) };
    }
    case 'shift_queued_send':
      return patched(state, { queuedSends: state.queuedSends.length > 0 ? state.queuedSends.slice(1) : state.queuedSends });
    case 'settings_patch': {
      if (state.settings === null) return state;
      const update = Object.entries(sanitizeSettingsPatch(action.patch));
      if (update.length === 0) return state;
      const settings: Record<string, unknown> = { ...state.settings };
      for (const [key, value] of update) {
        if (value === undefined) delete settings[key];
        else settings[key] = value;
      }
      return { ...state, settings: settings as unknown as Settings };
    }
    case 'push_status':
      return { ...state, messages: append(state, { kind: 'status', text: action.text }) };
    default:
      return state;
  }
}
