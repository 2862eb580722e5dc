// Where the replies of a turn, the replies holding a call and the pending replies
// are in a message list, so that an event finds its messages without a scan.
//
// An index belongs to one list. A list made from it by `MessageEdit` takes the
// index over (it is updated for the changed and added messages only) and the old
// list loses it; a list without an index gets one built on first use. Lists are
// never changed once made, so an index stays true for its list.
import type {
  AssistantMessage,
  AssistantSegment,
  ChatMessage,
  ReasoningSegment,
  TextSegment,
  TextSegmentKind,
  ToolSegment,
} from './types';

/** Positions under one key: most keys have one message, which needs no set of its own. */
type Slot = number | Set<number>;

interface MessageIndex {
  /** Assistant messages per turn. */
  byTurn: Map<number, Slot>;
  /** Assistant messages per call id of their tool segments. */
  byCall: Map<string, Slot>;
  /** Assistant messages still streaming. */
  pending: Set<number>;
  /** Largest turn of the user and assistant messages; null when it must be counted again. */
  maxTurn: number | undefined | null;
}

const indexes = new WeakMap<readonly ChatMessage[], MessageIndex>();

// Call ids of the tool segments of each segment list looked at; lists are never
// changed once made, so only new lists are scanned.
const toolIdsOf = new WeakMap<readonly AssistantSegment[], readonly string[]>();
const NO_IDS: readonly string[] = Object.freeze([]);

function toolIds(segments: readonly AssistantSegment[]): readonly string[] {
  let ids = toolIdsOf.get(segments);
  if (ids === undefined) {
    let found: string[] | undefined;
    for (const s of segments) if (s.kind === 'tool') (found ??= []).push(s.callId);
    toolIdsOf.set(segments, (ids = found ?? NO_IDS));
  }
  return ids;
}

/** `to` was made from `from` without adding or removing a tool segment: it holds the same calls. */
function sameCalls(from: readonly AssistantSegment[], to: readonly AssistantSegment[]): void {
  const ids = toolIdsOf.get(from);
  if (ids !== undefined) toolIdsOf.set(to, ids);
}

function addTo<K>(map: Map<K, Slot>, key: K, at: number): void {
  const slot = map.get(key);
  if (slot === undefined) map.set(key, at);
  else if (typeof slot !== 'number') slot.add(at);
  else if (slot !== at) map.set(key, new Set([slot, at]));
}

function removeFrom<K>(map: Map<K, Slot>, key: K, at: number): void {
  const slot = map.get(key);
  if (slot === undefined) return;
  if (typeof slot === 'number') {
    if (slot === at) map.delete(key);
    return;
  }
  slot.delete(at);
  if (slot.size === 1) map.set(key, slot.values().next().value as number);
  else if (slot.size === 0) map.delete(key);
}

const NONE: readonly number[] = Object.freeze([]);

// One frozen one-element list per position, made once: most lookups find one message.
const singles: (readonly number[])[] = [];

function single(at: number): readonly number[] {
  return (singles[at] ??= Object.freeze([at]));
}

/**
 * The positions under `key`, as a list that does not change (the index may change while it is walked).
 * Callers walk it with an index: a for-of over these shared frozen lists left JavaScriptCore's
 * optimised code at the end of every walk.
 */
function positions<K>(map: Map<K, Slot>, key: K): readonly number[] {
  const slot = map.get(key);
  if (slot === undefined) return NONE;
  return typeof slot === 'number' ? single(slot) : [...slot];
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

/** Positions of the assistant messages of `turn`. */
export function repliesOfTurn(messages: readonly ChatMessage[], turn: number): readonly number[] {
  return positions(indexFor(messages).byTurn, turn);
}

/** Positions of the assistant messages holding a tool segment of `callId`. */
export function repliesWithCall(messages: readonly ChatMessage[], callId: string): readonly number[] {
  return positions(indexFor(messages).byCall, callId);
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
  const slot = indexFor(messages).byCall.get(callId);
  return slot === at || (typeof slot === 'object' && slot.has(at));
}

/**
 * Copy-on-write edits of a message list: the first change copies it and takes
 * its index over (kept true at every change, so lookups on `list` see the
 * edits), later changes write into that copy. Replies changed through the
 * reply methods are copied once per edit, with their segment lists, and then
 * changed in place: a run of streamed events costs one copy of each. `result`
 * is the list given when nothing changed, and otherwise the new list; nothing
 * the original list holds is ever changed.
 */
export class MessageEdit {
  private copy: ChatMessage[] | undefined;
  private ix: MessageIndex | undefined;
  /** Messages made by this edit, so not yet seen by anyone. */
  private readonly own = new Set<object>();
  /**
   * Segment lists made by this edit (each in a message of its own), with the text
   * segment this edit last made at the list's end, or null.
   */
  private readonly lists = new Map<readonly AssistantSegment[], AssistantSegment | null>();

  constructor(private readonly original: ChatMessage[]) {}

  /** The list as edited so far. */
  get list(): readonly ChatMessage[] {
    return this.copy ?? this.original;
  }

  assistant(at: number): AssistantMessage {
    return this.list[at] as AssistantMessage;
  }

  /** The edit's copy, made by `copy` on the first change. */
  private begin(copy = (list: ChatMessage[]) => list.slice()): { copy: ChatMessage[]; ix: MessageIndex } {
    if (this.copy === undefined || this.ix === undefined) {
      const ix = indexFor(this.original);
      indexes.delete(this.original);
      this.copy = copy(this.original);
      indexes.set(this.copy, ix);
      this.ix = ix;
    }
    return { copy: this.copy, ix: this.ix };
  }

  set(at: number, m: ChatMessage): void {
    const old = this.list[at];
    if (old === m) return;
    const { copy, ix } = this.begin();
    copy[at] = m;
    if (old.kind === 'assistant' && m.kind === 'assistant' && old.turn === m.turn) {
      // A reply that grew: only its calls and its pending flag can differ.
      const before = toolIds(old.segments);
      const after = toolIds(m.segments);
      if (before !== after) {
        for (const id of before) removeFrom(ix.byCall, id, at);
        for (const id of after) addTo(ix.byCall, id, at);
      }
      if (m.pending) ix.pending.add(at);
      else ix.pending.delete(at);
      return;
    }
    remove(ix, at, old, turnOf(old) === turnOf(m));
    add(ix, at, m);
  }

  push(m: ChatMessage): void {
    // A first change that adds copies the list once with the message, not twice (a copy, then its growth).
    let added = false;
    const { copy, ix } = this.begin((list) => {
      added = true;
      return list.concat([m]);
    });
    if (!added) copy.push(m);
    add(ix, copy.length - 1, m);
  }

  /** The message at `at` as this edit's own copy, made once. */
  private ownMessage(at: number): AssistantMessage {
    const m = this.assistant(at);
    if (this.own.has(m)) return m;
    const copy: AssistantMessage = { ...m };
    this.own.add(copy);
    this.set(at, copy);
    return copy;
  }

  /** The reply at `at` as this edit's own copy, with a segment list of its own. */
  private ownReply(at: number): AssistantMessage {
    const m = this.ownMessage(at);
    if (!this.lists.has(m.segments)) {
      toolIds(m.segments);
      const segments = m.segments.slice();
      sameCalls(m.segments, segments);
      this.lists.set(segments, null);
      m.segments = segments;
    }
    return m;
  }

  /**
   * Streamed text for the reply at `at`: extends its last segment when it has this kind,
   * else adds a new segment. Nothing seen outside the edit is changed.
   */
  appendText(at: number, kind: TextSegmentKind, text: string): void {
    const m = this.assistant(at);
    const held = m.segments;
    const last = held.length > 0 ? held[held.length - 1] : undefined;
    const extending = last !== undefined && last.kind === kind;
    if (extending && text === '') return;
    const lists = this.lists;
    const tail = lists.get(held);
    if (extending && tail === last) {
      // Text this edit made, at the end of a list of its own: still private.
      (last as TextSegment | ReasoningSegment).text += text;
      return;
    }
    // A text segment changes or comes: the reply keeps its calls, so its index entries stay.
    const owned = tail !== undefined;
    const segments = owned ? (held as AssistantSegment[]) : held.slice();
    const segment = extending ? { kind, text: (last as TextSegment | ReasoningSegment).text + text } : { kind, text };
    if (extending) segments[segments.length - 1] = segment;
    else segments.push(segment);
    lists.set(segments, segment);
    // A list of this edit's own is only ever in a message of its own.
    if (owned) return;
    if (this.own.has(m)) {
      m.segments = segments;
      return;
    }
    const copy: AssistantMessage = { ...m, segments };
    this.own.add(copy);
    this.replaceReply(at, copy);
  }

  /**
   * The reply at `at` as a copy holding the same calls: its index entries stay and only its
   * pending flag can differ (the copy's call ids are looked up when first needed).
   */
  private replaceReply(at: number, m: AssistantMessage): void {
    const { copy, ix } = this.begin();
    copy[at] = m;
    if (m.pending) ix.pending.add(at);
    else ix.pending.delete(at);
  }

  /** The reply at `at` no longer streams. */
  settleReply(at: number): void {
    if (!this.assistant(at).pending) return;
    this.ownMessage(at).pending = false;
    this.ix?.pending.delete(at);
  }

  /** Adds a tool segment to the reply at `at`. */
  addTool(at: number, segment: ToolSegment): void {
    const m = this.ownReply(at);
    const ids = toolIds(m.segments);
    m.segments.push(segment);
    toolIdsOf.set(m.segments, [...ids, segment.callId]);
    if (this.ix) addTo(this.ix.byCall, segment.callId, at);
  }

  /** Rewrites the tool segments of `callId` in the reply at `at`; `update` returns the segment itself to leave it. */
  mapTools(at: number, callId: string, update: (s: ToolSegment) => ToolSegment): void {
    const segments = this.assistant(at).segments;
    for (let k = 0; k < segments.length; k++) {
      const s = segments[k];
      if (s.kind !== 'tool' || s.callId !== callId) continue;
      const next = update(s);
      if (next !== s) this.ownReply(at).segments[k] = next;
    }
  }

  get result(): ChatMessage[] {
    return this.copy ?? this.original;
  }
}

/** The list with `m` added at the end. */
export function appendMessage(messages: ChatMessage[], m: ChatMessage): ChatMessage[] {
  const edit = new MessageEdit(messages);
  edit.push(m);
  return edit.result;
}
