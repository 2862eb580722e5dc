// Copy-on-write building blocks of the reducer: each hands back the very
// object it was given when nothing changes, so memoised views skip it.
import type { AssistantMessage, AssistantSegment, State } from './types';

/** An empty list: the same one when it is already empty. */
export function emptied<T>(list: T[]): T[] {
  return list.length === 0 ? list : [];
}

/** The list without the entries that match; the same list when none does. */
export function without<T>(list: T[], drop: (item: T) => boolean): T[] {
  return list.some(drop) ? list.filter((item) => !drop(item)) : list;
}

export type RequestLists = Pick<
  State,
  | 'pendingConfirms'
  | 'pendingPathAccess'
  | 'pendingChoices'
  | 'pendingPlans'
  | 'pendingCheckpoints'
  | 'pendingRevisions'
>;

/** The six request lists, emptied. */
export function noRequests(state: State): RequestLists {
  return {
    pendingConfirms: emptied(state.pendingConfirms),
    pendingPathAccess: emptied(state.pendingPathAccess),
    pendingChoices: emptied(state.pendingChoices),
    pendingPlans: emptied(state.pendingPlans),
    pendingCheckpoints: emptied(state.pendingCheckpoints),
    pendingRevisions: emptied(state.pendingRevisions),
  };
}

/** The message with new segments; itself when the list is the same. */
export function withSegments(m: AssistantMessage, segments: AssistantSegment[]): AssistantMessage {
  return segments === m.segments ? m : { ...m, segments };
}

/** `state` with `patch` laid over it; `state` itself when every field is already the same. */
export function patched(state: State, patch: Partial<State>): State {
  for (const key of Object.keys(patch) as (keyof State)[]) {
    if (state[key] !== patch[key]) return { ...state, ...patch };
  }
  return state;
}
