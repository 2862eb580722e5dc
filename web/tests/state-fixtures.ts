// Small builders shared by the tab-state tests.
import type { ApprovalPrompt, IncomingEvent } from '../src/protocol';
import {
  initialState,
  reduce,
  type Action,
  type AssistantMessage,
  type AssistantSegment,
  type State,
  type UserMessage,
} from '../src/App/state';

/** An agent event without its `tabId`. */
export type Ev = IncomingEvent extends infer E ? (E extends unknown ? Omit<E, 'tabId'> : never) : never;

export const NOW = 1_700_000_000_000;

export const prompt: ApprovalPrompt = { kind: 'shell', tone: 'accent', title: 'Run?', subtitle: 'npm test' };

export const user = (text: string, turn: number): UserMessage => ({ kind: 'user', text, clientId: `c-${turn}`, turn });

export const reply = (turn: number, segments: AssistantSegment[] = [], pending = true): AssistantMessage => ({
  kind: 'assistant',
  turn,
  segments,
  pending,
});

export const tool = (callId: string, name: string, args: unknown, extra: Partial<AssistantSegment> = {}) =>
  ({
    kind: 'tool',
    callId,
    name,
    args: typeof args === 'string' ? args : JSON.stringify(args),
    startedAt: NOW,
    ...extra,
  }) as AssistantSegment;

export const state = (over: Partial<State> = {}): State => ({ ...initialState(), ...over });

/** Applies the events (with `tabId` added) and actions in order, the clock at `NOW`. */
export function run(start: State, ...steps: (Action | Ev)[]): State {
  return steps.reduce<State>((s, step) => {
    const action: Action = 't' in step ? step : { t: 'incoming', event: { tabId: 'T', ...step } as IncomingEvent };
    return reduce(s, action, NOW);
  }, start);
}

export const settingsEvent = (workspaceDir: string, extra: Record<string, unknown> = {}) =>
  ({
    type: '$settings',
    reasoningEffort: 'high',
    editMode: 'review',
    budgetUsd: null,
    workspaceDir,
    recentWorkspaces: [workspaceDir],
    model: 'm-flash',
    version: '1.0.0',
    ...extra,
  }) as Ev;
