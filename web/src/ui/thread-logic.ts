// Pure rules of the transcript: rows and their keys, turn dividers, pinning,
// saved scroll offsets, the jump bar's dots and the turn timer's text.
import type {
  AssistantSegment,
  ChatMessage,
  PendingCheckpoint,
  PendingChoice,
  PendingConfirm,
  PendingPathAccess,
  PendingPlan,
  PendingRevision,
} from '../App/types';

// ---------------------------------------------------------------------------
// Rows

export interface ThreadRow {
  /** Stable across renders for the same message, unique within the list. */
  key: string;
  message: ChatMessage;
  /** Label of the turn divider drawn before a user message, if any. */
  divider?: string;
  /** A reply of many segments is drawn as several rows, each with a run of them. */
  part?: ReplyPart;
}

export interface ReplyPart {
  /** The run's segments; the same array while none of them changes. */
  segments: readonly AssistantSegment[];
  /** Whether the run ends the reply (it carries the reply's copy button and file stats). */
  last: boolean;
  /** Whether the run follows another part of the reply: it joins it at the segment gap. */
  joined: boolean;
}

/** A reply with more segments than this is split into rows of this many. */
export const SEGMENTS_PER_ROW = 40;

// Status messages carry no id; their object identity survives reducer updates.
const statusIds = new WeakMap<ChatMessage, number>();
let nextStatusId = 0;

function baseKey(m: ChatMessage): string {
  switch (m.kind) {
    case 'user':
      return `u:${m.clientId}`;
    case 'assistant':
      return `a:${m.turn}`;
    case 'warning':
      return `w:${m.id}`;
    case 'error':
      return `e:${m.id}`;
    case 'status': {
      let id = statusIds.get(m);
      if (id === undefined) {
        id = nextStatusId++;
        statusIds.set(m, id);
      }
      return `s:${id}`;
    }
  }
}

/** "turn 3": the divider label of a user message. */
export function turnLabel(turn: number): string {
  return `turn ${turn}`;
}

/**
 * The rows of the transcript in message order. A user message gets a divider
 * when it opens the list or follows another user message. Warnings are left
 * out only when `showSystemEvents` is exactly false.
 */
export function buildRows(messages: readonly ChatMessage[], showSystemEvents: boolean | undefined): ThreadRow[] {
  return new RowBuilder().build(messages, showSystemEvents);
}

/**
 * `buildRows` for a list that changes a little at a time: the rows before the
 * first message that is no longer the same object are kept, so an appended
 * message or a streamed delta costs the rows from there on, not the whole list.
 * The rows and keys equal those of `buildRows` on the same list.
 */
export class RowBuilder {
  private messages: readonly ChatMessage[] = [];
  private show: boolean | undefined = undefined;
  private rows: ThreadRow[] = [];
  /** Per row, the message index it came from, its message's key without a suffix, and that key when the row registered it. */
  private from: number[] = [];
  private bases: string[] = [];
  private own: string[] = [];
  /** Every key in use, with how many rows had it as their unsuffixed key. */
  private keys = new Map<string, number>();

  build(messages: readonly ChatMessage[], showSystemEvents: boolean | undefined): ThreadRow[] {
    if (messages === this.messages && showSystemEvents === this.show) return this.rows;
    let start = 0;
    if (showSystemEvents === this.show) {
      const prev = this.messages;
      const n = Math.min(prev.length, messages.length);
      while (start < n && prev[start] === messages[start]) start++;
    }
    // The divider of the message after a kept one depends on its predecessor,
    // which is kept too, so no kept row changes.
    let keep = this.rows.length;
    while (keep > 0 && this.from[keep - 1] >= start) keep--;
    // Undone last first, so the counts are as they were after the kept rows.
    // The runs of reply parts being rebuilt, kept where their segments stay the same.
    const runs = new Map<string, readonly AssistantSegment[]>();
    for (let r = this.rows.length - 1; r >= keep; r--) {
      const part = this.rows[r].part;
      if (part) runs.set(this.rows[r].key, part.segments);
      const key = this.own[r];
      const base = this.bases[r];
      if (key === '') continue;
      if (key === base) {
        this.keys.delete(base);
      } else {
        this.keys.delete(key);
        this.keys.set(base, (this.keys.get(base) ?? 1) - 1);
      }
    }
    const rows = this.rows.slice(0, keep);
    this.from.length = keep;
    this.bases.length = keep;
    this.own.length = keep;
    for (let i = start; i < messages.length; i++) {
      const m = messages[i];
      if (m.kind === 'warning' && showSystemEvents === false) continue;
      const base = baseKey(m);
      const used = this.keys.get(base);
      let key = base;
      if (used === undefined) {
        this.keys.set(base, 1);
      } else {
        this.keys.set(base, used + 1);
        let n = Math.max(1, used);
        while (this.keys.has(`${base}#${n}`)) n++;
        key = `${base}#${n}`;
        this.keys.set(key, 0);
      }
      if (m.kind === 'assistant' && m.segments.length > SEGMENTS_PER_ROW) {
        this.pushParts(rows, i, base, key, m, runs);
        continue;
      }
      const row: ThreadRow = { key, message: m };
      if (m.kind === 'user' && (i === 0 || messages[i - 1].kind === 'user')) row.divider = turnLabel(m.turn);
      rows.push(row);
      this.from.push(i);
      this.bases.push(base);
      this.own.push(key);
    }
    this.messages = messages;
    this.show = showSystemEvents;
    this.rows = rows;
    return rows;
  }

  private pushParts(
    rows: ThreadRow[],
    i: number,
    base: string,
    key: string,
    message: ChatMessage & { kind: 'assistant' },
    runs: ReadonlyMap<string, readonly AssistantSegment[]>,
  ) {
    const segments = message.segments;
    for (let start = 0; start < segments.length; start += SEGMENTS_PER_ROW) {
      const partKey = `${key}/${start / SEGMENTS_PER_ROW}`;
      const end = Math.min(segments.length, start + SEGMENTS_PER_ROW);
      let run = runs.get(partKey);
      if (!run || run.length !== end - start || run.some((seg, k) => seg !== segments[start + k])) {
        run = segments.slice(start, end);
      }
      rows.push({ key: partKey, message, part: { segments: run, last: end === segments.length, joined: start > 0 } });
      this.from.push(i);
      this.bases.push(base);
      this.own.push(start === 0 ? key : '');
    }
  }
}

/** Lines of `text` wrapped at `perLine` characters, at least one. */
function wrappedLines(text: string, perLine: number): number {
  let lines = 0;
  let start = 0;
  for (;;) {
    const end = text.indexOf('\n', start);
    const len = (end < 0 ? text.length : end) - start;
    lines += Math.max(1, Math.ceil(len / perLine));
    if (end < 0) return lines;
    start = end + 1;
  }
}

/**
 * The height reserved for a row that has not been drawn yet: a rough guess from
 * its text, replaced by the measured height once the row is drawn.
 */
export function estimateRowHeight(row: ThreadRow): number {
  const m = row.message;
  const of = row.part?.segments ?? m;
  let h = estimates.get(of);
  if (h === undefined) {
    h = row.part ? estimateSegmentsHeight(row.part.segments) : estimateMessageHeight(m);
    estimates.set(of, h);
  }
  return h + (m.kind === 'user' && row.divider !== undefined ? 46 : 0);
}

// Messages and reply parts keep their identity until they change, so each is estimated once.
const estimates = new WeakMap<object, number>();

function estimateSegmentsHeight(segments: readonly AssistantSegment[]): number {
  let h = 32;
  for (const s of segments) {
    if (s.kind === 'text') h += 12 + 24 * Math.min(wrappedLines(s.text, 90), 2000);
    else h += 52;
  }
  return h;
}

function estimateMessageHeight(m: ChatMessage): number {
  switch (m.kind) {
    case 'user':
      return 28 + 22 * Math.min(wrappedLines(m.text, 70), 400);
    case 'assistant':
      return estimateSegmentsHeight(m.segments);
    case 'status':
      return 22 * Math.min(wrappedLines(m.text, 90), 400);
    default:
      return 48;
  }
}

/** Index of the row of the first user message of `turn`, or -1. */
export function turnRowIndex(rows: readonly ThreadRow[], turn: number): number {
  return rows.findIndex((r) => r.message.kind === 'user' && r.message.turn === turn);
}

/**
 * The end of the transcript a key takes the view to: Home the top, End the bottom,
 * with or without Ctrl; null for any other key.
 */
export function edgeKey(e: { key: string; altKey: boolean; metaKey: boolean; shiftKey: boolean }): 'top' | 'bottom' | null {
  if (e.altKey || e.metaKey || e.shiftKey) return null;
  return e.key === 'Home' ? 'top' : e.key === 'End' ? 'bottom' : null;
}

/** Keys that scroll the transcript towards its top. */
export function scrollsUp(key: string, shiftKey: boolean): boolean {
  return key === 'ArrowUp' || key === 'PageUp' || key === 'Home' || (key === ' ' && shiftKey);
}

/** The text a reply's copy button copies: its text segments joined by a blank line. */
export function assistantCopyText(segments: readonly AssistantSegment[]): string {
  const parts: string[] = [];
  for (const s of segments) if (s.kind === 'text') parts.push(s.text);
  return parts.join('\n\n');
}

const shellWaiting = new WeakMap<readonly AssistantSegment[], boolean>();

/** Whether a reply holds a shell call without a result, which a pending confirmation may belong to. */
export function hasOpenShellCall(segments: readonly AssistantSegment[]): boolean {
  let v = shellWaiting.get(segments);
  if (v === undefined) {
    v = segments.some(
      (s) => s.kind === 'tool' && s.result === undefined && (s.name === 'run_command' || s.name === 'run_background'),
    );
    shellWaiting.set(segments, v);
  }
  return v;
}

// ---------------------------------------------------------------------------
// Pending approvals

export type PendingRequest =
  | { kind: 'plan'; request: PendingPlan }
  | { kind: 'checkpoint'; request: PendingCheckpoint }
  | { kind: 'revision'; request: PendingRevision }
  | { kind: 'confirm'; request: PendingConfirm }
  | { kind: 'pathAccess'; request: PendingPathAccess }
  | { kind: 'choice'; request: PendingChoice };

export interface PendingLists {
  pendingPlans: readonly PendingPlan[];
  pendingCheckpoints: readonly PendingCheckpoint[];
  pendingRevisions: readonly PendingRevision[];
  pendingConfirms: readonly PendingConfirm[];
  pendingPathAccess: readonly PendingPathAccess[];
  pendingChoices: readonly PendingChoice[];
}

/** The open requests in drawing order: plans, checkpoints, revisions, shell, path, choices. */
export function orderPendingRequests(p: PendingLists): PendingRequest[] {
  return [
    ...p.pendingPlans.map((request) => ({ kind: 'plan' as const, request })),
    ...p.pendingCheckpoints.map((request) => ({ kind: 'checkpoint' as const, request })),
    ...p.pendingRevisions.map((request) => ({ kind: 'revision' as const, request })),
    ...p.pendingConfirms.map((request) => ({ kind: 'confirm' as const, request })),
    ...p.pendingPathAccess.map((request) => ({ kind: 'pathAccess' as const, request })),
    ...p.pendingChoices.map((request) => ({ kind: 'choice' as const, request })),
  ];
}

/** A key for a request, unique across the six lists. */
export function pendingRequestKey(r: PendingRequest): string {
  return `${r.kind}:${r.request.id}`;
}

// ---------------------------------------------------------------------------
// Pinning

export const PIN_THRESHOLD = 80;

export interface ScrollMetrics {
  scrollTop: number;
  clientHeight: number;
  scrollHeight: number;
}

/** True without an element, or when the view ends within 80 px of the content's end. */
export function isAtBottom(m: ScrollMetrics | null | undefined): boolean {
  if (!m) return true;
  return m.scrollTop + m.clientHeight >= m.scrollHeight - PIN_THRESHOLD;
}

/** The jump-to-bottom button shows while unpinned and the content is noticeably taller than the view. */
export function shouldShowJumpButton(pinned: boolean, m: ScrollMetrics | null | undefined): boolean {
  if (pinned || !m) return false;
  return m.scrollHeight > m.clientHeight + PIN_THRESHOLD;
}

export type FirstPlacement = { pinned: true } | { pinned: false; scrollTop: number };

/** Where a freshly mounted transcript opens, given the saved offset. */
export function firstPlacement(saved: number | null | undefined): FirstPlacement {
  return typeof saved === 'number' && saved > PIN_THRESHOLD ? { pinned: false, scrollTop: saved } : { pinned: true };
}

// ---------------------------------------------------------------------------
// Saved offsets

export const SCROLL_KEY_PREFIX = 'varnosil.scroll.';

export function scrollKey(session: string): string {
  return SCROLL_KEY_PREFIX + session;
}

/** A stored offset, or null when the value is missing, empty or not a finite number. */
export function parseSavedOffset(raw: string | null | undefined): number | null {
  if (raw === null || raw === undefined || raw === '') return null;
  const n = Number(raw);
  return Number.isFinite(n) ? n : null;
}

/** The value to store when a scroll ends: null (remove the key) near the bottom, else the rounded offset. */
export function offsetToSave(m: ScrollMetrics): string | null {
  return isAtBottom(m) ? null : String(Math.round(m.scrollTop));
}

// ---------------------------------------------------------------------------
// Jump bar

export interface JumpItem {
  turn: number;
  /** The first 80 UTF-16 code units of the message. */
  text: string;
}

export function buildJumpItems(messages: readonly ChatMessage[]): JumpItem[] {
  const items: JumpItem[] = [];
  for (const m of messages) {
    if (m.kind === 'user' && typeof m.text === 'string' && typeof m.turn === 'number') {
      items.push({ turn: m.turn, text: m.text.slice(0, 80) });
    }
  }
  return items;
}

/** Same turns and texts in the same order. */
export function sameJumpItems(a: readonly JumpItem[], b: readonly JumpItem[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i].turn !== b[i].turn || a[i].text !== b[i].text) return false;
  return true;
}

export interface DotView {
  width: number;
  /** Distance to the hovered dot when it is 2 or less. */
  d?: number;
  /** Accent colour without a `data-d` shade. */
  accent: boolean;
  delayMs: number;
}

/** Width and shade of the dot at `index`; `hovered` is the hovered position or null. */
export function dotView(index: number, active: boolean, hovered: number | null): DotView {
  if (hovered === null) return { width: active ? 18 : 12, accent: active, delayMs: 0 };
  const d = Math.abs(index - hovered);
  const delayMs = d * 20;
  if (d === 0) return { width: 32, d, accent: false, delayMs };
  if (d === 1) return { width: 20, d, accent: false, delayMs };
  if (d === 2) return { width: 14, d, accent: false, delayMs };
  return { width: active ? 18 : 12, accent: active, delayMs };
}

/** Index of the item whose vertical middle is closest to `y` (earlier on a tie), or -1 with none. */
export function closestIndex(middles: readonly number[], y: number): number {
  let best = -1;
  let bestDist = Infinity;
  for (let i = 0; i < middles.length; i++) {
    const dist = Math.abs(middles[i] - y);
    if (dist < bestDist) {
      best = i;
      bestDist = dist;
    }
  }
  return best;
}

/** The scroll top that brings [top, top + height) into a view of `viewHeight` by the nearest edge. */
export function nearestScrollTop(top: number, height: number, viewTop: number, viewHeight: number): number {
  if (top < viewTop) return top;
  if (top + height > viewTop + viewHeight) return Math.min(top, top + height - viewHeight);
  return viewTop;
}

// ---------------------------------------------------------------------------
// Turn timer

/** "3.4s" below ten seconds, whole seconds above; a clock that went back reads "0.0s". */
export function fmtElapsed(ms: number): string {
  const s = Math.max(0, ms) / 1000;
  return s < 10 ? `${s.toFixed(1)}s` : `${Math.floor(s)}s`;
}
