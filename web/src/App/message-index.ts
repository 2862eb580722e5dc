// Where the replies of a turn, the replies holding a call and the pending replies
// are in a message list, so that an event finds its messages without a scan.
//
// An index belongs to one list. A list made from it by `MessageEdit` takes the
// index over (it is updated for the changed and added messages only) and the old
// list loses it; a list without an index gets one built on first use. Lists are
// never changed once made, so an index stays true for its list.
import type { AssistantMessage, AssistantSegment, ChatMessage } from './types';

interface MessageIndex {
  /** Assistant messages per turn. */
  byTurn: Map<number, Set<number>>;
  /** Assistant messages per call id of their tool segments. */
  byCall: Map<string, Set<number>>;
  /** Assistant messages still streaming. */
  pending: Set<number>;
  /** Largest turn of the user and assistant messages; null when it must be counted again. */
  maxTurn: number | undefined | null;
}

const indexes = new WeakMap<readonly ChatMessage[], MessageIndex>();

// Call ids of the tool segments of each segment list looked at; lists are never
// changed once made, so only new lists are scanned.
const toolIdsOf = new WeakMap<readonly AssistantSegment[], readonly string[]>();

function toolIds(segments: readonly AssistantSegment[]): readonly string[] {
  let ids = toolIdsOf.get(segments);
  if (ids === undefined) {
    const found: string[] = [];
    for (const s of segments) if (s.kind === 'tool') found.push(s.callId);
    toolIdsOf.set(segments, (ids = found));
  }
  return ids;
}

/** `to` was made from `from` without adding or removing a tool segment: it holds the same calls. */
export function sameCalls(from: readonly AssistantSegment[], to: readonly AssistantSegment[]): void {
  const ids = toolIdsOf.get(from);
  if (ids !== undefined) toolIdsOf.set(to, ids);
}

function addTo<K>(map: Map<K, Set<number>>, key: K, at: number): void {
  const set = map.get(key);
  if (set) set.add(at);
  else map.set(key, new Set([at]));
}

function removeFrom<K>(map: Map<K, Set<number>>, key: K, at: number): void {
  const set = map.get(key);
  if (!set) return;
  set.delete(at);
  if (set.size === 0) map.delete(key);
}

function add(ix: MessageIndex, at: number, m: ChatMessage): void {
  if (m.kind !== 'user' && m.kind !== 'assistant') return;
  if (ix.maxTurn !== null && (ix.maxTurn === undefined || m.turn > ix.maxTurn)) ix.maxTurn = m.turn;
  if (m.kind !== 'assistant') return;
  addTo(ix.byTurn, m.turn, at);
  for (const id of toolIds(m.segments)) addTo(ix.byCall, id, at);
  if (m.pending) ix.pending.add(at);
}

const turnOf = (m: ChatMessage): number | undefined => (m.kind === 'user' || m.kind === 'assistant' ? m.turn : undefined);

/** `keepsTurn`: the message that takes its place has the same turn, so the largest turn stays. */
function remove(ix: MessageIndex, at: number, m: ChatMessage, keepsTurn: boolean): void {
  if (m.kind !== 'user' && m.kind !== 'assistant') return;
  if (!keepsTurn && m.turn === ix.maxTurn) ix.maxTurn = null;
  if (m.kind !== 'assistant') return;
  removeFrom(ix.byTurn, m.turn, at);
  for (const id of toolIds(m.segments)) removeFrom(ix.byCall, id, at);
  ix.pending.delete(at);
}

function indexFor(messages: readonly ChatMessage[]): MessageIndex {
  let ix = indexes.get(messages);
  if (ix === undefined) {
    ix = { byTurn: new Map(), byCall: new Map(), pending: new Set(), maxTurn: undefined };
    for (let i = 0; i < messages.length; i++) add(ix, i, messages[i]);
    indexes.set(messages, ix);
  }
  return ix;
}

const NONE: ReadonlySet<number> = new Set();

/** Positions of the assistant messages of `turn`. */
export function repliesOfTurn(messages: readonly ChatMessage[], turn: number): ReadonlySet<number> {
  return indexFor(messages).byTurn.get(turn) ?? NONE;
}

/** Positions of the assistant messages holding a tool segment of `callId`. */
export function repliesWithCall(messages: readonly ChatMessage[], callId: string): ReadonlySet<number> {
  return indexFor(messages).byCall.get(callId) ?? NONE;
}

/** Positions of the pending assistant messages. */
export function pendingReplies(messages: readonly ChatMessage[]): ReadonlySet<number> {
  return indexFor(messages).pending;
}

/** The largest turn of the user and assistant messages; undefined when there are none. */
export function largestTurn(messages: readonly ChatMessage[]): number | undefined {
  const ix = indexFor(messages);
  if (ix.maxTurn === null) {
    ix.maxTurn = undefined;
    for (const m of messages) {
      if ((m.kind === 'user' || m.kind === 'assistant') && (ix.maxTurn === undefined || m.turn > ix.maxTurn)) ix.maxTurn = m.turn;
    }
  }
  return ix.maxTurn;
}

/** True when the message at `at` of the list holds a tool segment of `callId`. */
export function holdsCall(messages: readonly ChatMessage[], at: number, callId: string): boolean {
  return repliesWithCall(messages, callId).has(at);
}

/**
 * Copy-on-write edits of a message list: the first change copies it, later
 * changes write into that copy. `result` is the list given when nothing
 * changed, and otherwise the new list, which takes the old list's index over.
 */
export class MessageEdit {
  private copy: ChatMessage[] | undefined;
  /** The messages replaced, by position, as they were in the original. */
  private readonly replaced = new Map<number, ChatMessage>();

  constructor(private readonly original: ChatMessage[]) {}

  /** The list as edited so far. */
  get list(): readonly ChatMessage[] {
    return this.copy ?? this.original;
  }

  assistant(at: number): AssistantMessage {
    return this.list[at] as AssistantMessage;
  }

  set(at: number, m: ChatMessage): void {
    if (this.list[at] === m) return;
    this.copy ??= this.original.slice();
    if (!this.replaced.has(at)) this.replaced.set(at, this.original[at]);
    this.copy[at] = m;
  }

  push(m: ChatMessage): void {
    this.copy ??= this.original.slice();
    this.copy.push(m);
  }

  get result(): ChatMessage[] {
    const copy = this.copy;
    if (copy === undefined) return this.original;
    const ix = indexes.get(this.original);
    if (ix !== undefined && !indexes.has(copy)) {
      indexes.delete(this.original);
      for (const [at, old] of this.replaced) {
        const next = copy[at];
        if (old.kind === 'assistant' && next.kind === 'assistant' && old.turn === next.turn) {
          // A reply that grew: only its calls and its pending flag can differ.
          const before = toolIds(old.segments);
          const after = toolIds(next.segments);
          if (before !== after) {
            for (const id of before) removeFrom(ix.byCall, id, at);
            for (const id of after) addTo(ix.byCall, id, at);
          }
          if (next.pending) ix.pending.add(at);
          else ix.pending.delete(at);
          continue;
        }
        remove(ix, at, old, turnOf(old) === turnOf(next));
        add(ix, at, next);
      }
      for (let i = this.original.length; i < copy.length; i++) add(ix, i, copy[i]);
      indexes.set(copy, ix);
    }
    return copy;
  }
}

/** The list with `m` added at the end. */
export function appendMessage(messages: ChatMessage[], m: ChatMessage): ChatMessage[] {
  const edit = new MessageEdit(messages);
  edit.push(m);
  return edit.result;
}
