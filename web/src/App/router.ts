// The one place where agent output enters the interface: every rpc:event line is read
// here, routed by its tabId, its streamed text batched per animation frame, and held for
// tabs that have not mounted yet. Plain module: delivery and frame scheduling are injected.
import { agentLineText, parseAgentLine, readAgentRecord, type AgentLine, type AgentRecord, type IncomingEvent } from '../protocol';
import type { Action, DeltaBatchItem } from './types';

export type TabDispatcher = (action: Action) => void;

export interface TabMeta {
  id: string;
  workspaceDir?: string;
  /** How many times the agent has opened a tab of this id: a reopened id is a new tab. */
  opening?: number;
}

export interface RouterHooks {
  /** `$tab_opened`: the shell lists the tab (once) and activates it when asked or when none is. */
  tabOpened(meta: TabMeta, active: boolean): void;
  tabClosed(id: string): void;
  /** `$settings` named the tab's workspace folder. */
  workspaceChanged(id: string, workspaceDir: string): void;
  /** The agent ended while no tab had mounted. */
  endedBeforeTabs(code: number | null): void;
}

export interface RouterOptions {
  requestFrame(cb: () => void): void;
  /**
   * With `group`, what mounted tabs are given is collected and handed over once
   * `group`'s callback runs (at the end of the task, or of a frame flush): each
   * tab gets the actions in order, as one `actions` action when there are
   * several, so that it reduces them in one step. Without it every action is
   * dispatched at once.
   */
  group?(deliver: () => void): void;
  /**
   * With `slice`, line handling is time-sliced: once the lines of one task have
   * taken `slice.ms`, later lines wait, in order, and are handled in slices of
   * that length, one per animation frame (or per `slice.fallbackMs` when no
   * frame comes, as in a hidden window). Without it every line is handled at once.
   */
  slice?: {
    ms: number;
    fallbackMs: number;
    now(): number;
    /** A new task after `ms` milliseconds. */
    setTimer(cb: () => void, ms: number): void;
    /** Runs `cb` when the current task's script has run (a microtask). */
    afterTask(cb: () => void): void;
  };
}

/** The slicing the shell uses: 8 ms of lines per frame, a 50 ms fallback. */
export function browserSlicing(): NonNullable<RouterOptions['slice']> {
  return {
    ms: 8,
    fallbackMs: 50,
    now: () => performance.now(),
    setTimer: (cb, ms) => void setTimeout(cb, ms),
    afterTask: (cb) => queueMicrotask(cb),
  };
}

/** The longest slice, when frames come slowly. */
const MAX_SLICE_MS = 50;

/** How many lines pass between two looks at the clock. */
const CLOCK_EVERY = 32;

/** Streamed text of one turn and channel waiting for the flush, in pieces. */
interface TextRun {
  turn: number;
  channel: DeltaBatchItem['channel'];
  parts: string[];
}

/** The agent's end, queued behind the lines before it. */
class AgentEnd {
  constructor(readonly code: number | null) {}
}

type Waiting = AgentLine | AgentEnd;

/** True for a `model.delta` with text for a tab on one of the two text channels, read straight from the parsed line. */
function isTextDelta(raw: AgentRecord): boolean {
  const { tabId, turn, channel, text } = raw;
  return (
    typeof tabId === 'string' &&
    tabId !== '' &&
    (channel === 'content' || channel === 'reasoning') &&
    Number.isInteger(turn) &&
    typeof text === 'string'
  );
}

/** Held events of an id the agent never announced: bounded, since nothing may ever mount it. */
export const UNANNOUNCED_HOLD_LIMIT = 256;
export const UNANNOUNCED_IDS_LIMIT = 32;
export const STDERR_WINDOW = 12;

export class Router {
  private readonly dispatchers = new Map<string, TabDispatcher>();
  private readonly pending = new Map<string, Action[]>();
  private readonly deltas = new Map<string, TextRun[]>();
  /** Actions for mounted tabs waiting for the group's delivery. */
  private readonly outbox = new Map<string, Action[]>();
  private groupScheduled = false;
  private readonly announced = new Set<string>();
  private readonly closed = new Set<string>();
  private readonly openings = new Map<string, number>();
  private frameScheduled = false;
  private stderrLines: string[] = [];
  private readonly waiting: Waiting[] = [];
  private waitingHead = 0;
  /** Start of the current slice, or -1 between tasks. */
  private sliceStart = -1;
  private sliceLines = 0;
  private fallbackArmed = false;
  /** Frame flushes so far; the fallback runs a slice only when none came. */
  private frames = 0;
  /** Only the latest frame request flushes; older ones (a fallback ran meanwhile) do nothing. */
  private frameToken = 0;
  /** When the last slice that left lines waiting ended; -1 when none waits. */
  private lastSliceEnd = -1;

  constructor(
    private readonly hooks: RouterHooks,
    private readonly options: RouterOptions,
  ) {}

  registerDispatch(tabId: string, dispatcher: TabDispatcher | null): void {
    this.deliverGroup(tabId);
    if (!dispatcher) {
      this.dispatchers.delete(tabId);
      return;
    }
    this.dispatchers.set(tabId, dispatcher);
    const held = this.pending.get(tabId);
    this.pending.delete(tabId);
    if (held) for (const action of held) dispatcher(action);
  }

  deliverToTab(tabId: string, action: Action): void {
    const dispatcher = this.dispatchers.get(tabId);
    if (dispatcher) {
      if (this.options.group === undefined) {
        dispatcher(action);
        return;
      }
      const list = this.outbox.get(tabId);
      if (list === undefined) this.outbox.set(tabId, [action]);
      else list.push(action);
      if (!this.groupScheduled) {
        this.groupScheduled = true;
        this.options.group(() => this.deliverGroups());
      }
      return;
    }
    if (this.closed.has(tabId)) return;
    let list = this.pending.get(tabId);
    if (!list) {
      if (!this.announced.has(tabId)) this.makeRoomForUnannounced();
      list = [];
      this.pending.set(tabId, list);
    }
    list.push(action);
    if (!this.announced.has(tabId) && list.length > UNANNOUNCED_HOLD_LIMIT) list.shift();
  }

  /** One rpc:event line: its text or its event's payload. Bad lines are dropped without disturbing other tabs. */
  line(data: AgentLine): void {
    if (this.waitingHead < this.waiting.length || this.sliceSpent()) {
      this.wait(data);
      return;
    }
    this.handle(data);
  }

  /** Lines waiting for a later slice. */
  get backlog(): number {
    return this.waiting.length - this.waitingHead;
  }

  private handle(data: AgentLine): void {
    try {
      const raw = parseAgentLine(data);
      if (raw === null) return;
      if (raw.type === 'model.delta' && isTextDelta(raw)) {
        this.addDelta(raw.tabId as string, raw.turn as number, raw.channel as DeltaBatchItem['channel'], raw.text as string);
        return;
      }
      const event = readAgentRecord(raw);
      if (event) this.route(event);
    } catch (e) {
      const text = agentLineText(data);
      console.error('bad rpc:event line', text.length > 200 ? `${text.slice(0, 200)}…` : text, e);
    }
  }

  /** True once the current slice has used its time; starts a slice when none runs. */
  private sliceSpent(): boolean {
    const slice = this.options.slice;
    if (slice === undefined) return false;
    if (this.sliceStart < 0) {
      this.startSlice();
      slice.afterTask(() => {
        this.sliceStart = -1;
      });
      return false;
    }
    if (++this.sliceLines % CLOCK_EVERY !== 0) return false;
    return slice.now() - this.sliceStart >= slice.ms;
  }

  private startSlice(): void {
    this.sliceStart = this.options.slice?.now() ?? 0;
    this.sliceLines = 0;
  }

  private wait(item: Waiting): void {
    this.waiting.push(item);
    this.scheduleFrame();
    this.armFallback();
  }

  /**
   * Handles waiting lines for one slice; true when none is left. The slice takes
   * `slice.ms`, or up to half the time since the last one ended when frames come
   * slowly (a heavy redraw), so that the lines keep pace with what is drawn.
   */
  private drain(): boolean {
    const slice = this.options.slice;
    if (slice === undefined || this.waitingHead >= this.waiting.length) return true;
    this.startSlice();
    const outer = this.sliceStart;
    const since = this.lastSliceEnd < 0 ? 0 : outer - this.lastSliceEnd;
    const budget = Math.max(slice.ms, Math.min(MAX_SLICE_MS, since / 2));
    while (this.waitingHead < this.waiting.length) {
      const item = this.waiting[this.waitingHead];
      this.waitingHead++;
      if (item instanceof AgentEnd) this.end(item.code);
      else this.handle(item);
      if (++this.sliceLines % CLOCK_EVERY === 0 && slice.now() - outer >= budget) break;
    }
    this.sliceStart = -1;
    if (this.waitingHead >= this.waiting.length) {
      this.waiting.length = 0;
      this.waitingHead = 0;
      this.lastSliceEnd = -1;
      return true;
    }
    this.lastSliceEnd = slice.now();
    if (this.waitingHead > 4096 && this.waitingHead * 2 > this.waiting.length) {
      this.waiting.splice(0, this.waitingHead);
      this.waitingHead = 0;
    }
    return false;
  }

  /** A slice every `fallbackMs` while lines wait and no frame comes. */
  private armFallback(): void {
    const slice = this.options.slice;
    if (slice === undefined || this.fallbackArmed) return;
    this.fallbackArmed = true;
    let frames = this.frames;
    const check = () => {
      if (this.backlog === 0) {
        this.fallbackArmed = false;
        return;
      }
      if (this.frames === frames) this.flushFrame();
      frames = this.frames;
      slice.setTimer(check, slice.fallbackMs);
    };
    slice.setTimer(check, slice.fallbackMs);
  }

  stderr(line: string): string[] {
    this.stderrLines.push(line);
    if (this.stderrLines.length > STDERR_WINDOW) this.stderrLines.splice(0, this.stderrLines.length - STDERR_WINDOW);
    console.warn('[varnosil stderr]', line);
    return this.stderrWindow();
  }

  stderrWindow(): string[] {
    return [...this.stderrLines];
  }

  /** A new start attempt. */
  resetStderr(): void {
    this.stderrLines = [];
  }

  /** rpc:exit: held text first, then the end, for mounted and announced tabs alike; after any waiting lines. */
  exit(code: number | null): void {
    if (this.waitingHead < this.waiting.length) this.wait(new AgentEnd(code));
    else this.end(code);
  }

  private end(code: number | null): void {
    for (const id of [...this.dispatchers.keys()]) this.flushTab(id);
    if (this.dispatchers.size === 0) this.hooks.endedBeforeTabs(code);
    for (const id of [...this.dispatchers.keys()]) this.deliverToTab(id, { t: 'rpc_exit', code });
    for (const id of this.announced) {
      if (this.dispatchers.has(id) || this.closed.has(id)) continue;
      this.flushTab(id);
      this.deliverToTab(id, { t: 'rpc_exit', code });
    }
    this.deliverGroups();
  }

  /** Hands every mounted tab what waits for it. */
  private deliverGroups(): void {
    this.groupScheduled = false;
    for (const id of [...this.outbox.keys()]) this.deliverGroup(id);
  }

  private deliverGroup(tabId: string): void {
    const actions = this.outbox.get(tabId);
    if (actions === undefined) return;
    this.outbox.delete(tabId);
    // Collected only while the tab had a dispatcher, which any change of it hands over first.
    this.dispatchers.get(tabId)?.(actions.length === 1 ? actions[0] : { t: 'actions', actions });
  }

  /** The animation-frame flush: a slice of waiting lines, then one batch per tab with waiting text. */
  flushFrame(): void {
    this.frameScheduled = false;
    this.frames++;
    const done = this.drain();
    for (const id of [...this.deltas.keys()]) this.flushTab(id);
    this.deliverGroups();
    if (!done) this.scheduleFrame();
  }

  hasDispatcher(tabId: string): boolean {
    return this.dispatchers.has(tabId);
  }

  private route(event: IncomingEvent): void {
    const { tabId } = event;
    switch (event.type) {
      case '$tab_opened': {
        if (tabId === undefined) return;
        const opening = (this.openings.get(tabId) ?? 0) + (this.announced.has(tabId) ? 0 : 1);
        this.openings.set(tabId, opening);
        this.announced.add(tabId);
        this.closed.delete(tabId);
        this.hooks.tabOpened({ id: tabId, workspaceDir: event.workspaceDir, opening }, event.active === true);
        return;
      }
      case '$tab_closed':
        if (tabId === undefined) return;
        this.deliverGroup(tabId);
        this.closed.add(tabId);
        this.announced.delete(tabId);
        this.dispatchers.delete(tabId);
        this.pending.delete(tabId);
        this.deltas.delete(tabId);
        this.hooks.tabClosed(tabId);
        return;
      case 'model.delta':
        if (tabId !== undefined && (event.channel === 'content' || event.channel === 'reasoning')) {
          this.addDelta(tabId, event.turn, event.channel as DeltaBatchItem['channel'], event.text);
          return;
        }
        break;
      case '$settings':
        if (tabId !== undefined) this.hooks.workspaceChanged(tabId, event.workspaceDir);
        break;
      case '$jobs':
        for (const id of [...this.dispatchers.keys()]) this.deliverToTab(id, { t: 'incoming', event });
        return;
      default:
        break;
    }
    if (tabId === undefined) return;
    this.flushTab(tabId);
    if (event.type === '$mention_results') {
      this.deliverToTab(tabId, {
        t: 'mention_results',
        results: { nonce: event.nonce, query: event.query, results: event.results },
      });
    } else if (event.type === '$mention_preview') {
      this.deliverToTab(tabId, {
        t: 'mention_preview',
        preview: { nonce: event.nonce, path: event.path, head: event.head, totalLines: event.totalLines },
      });
    } else {
      this.deliverToTab(tabId, { t: 'incoming', event });
    }
  }

  /**
   * Adds streamed text to the tab's waiting batch. Text that continues the last
   * run (same turn and channel) joins it, as the reducer would join it, so a
   * frame keeps one small item per run of text rather than one per line. The
   * pieces are joined once, at the flush: a flat string per run instead of a
   * chain of one joined string per line for the reply to hold.
   */
  private addDelta(tabId: string, turn: number, channel: DeltaBatchItem['channel'], text: string): void {
    const list = this.deltas.get(tabId);
    if (list === undefined) this.deltas.set(tabId, [{ turn, channel, parts: [text] }]);
    else {
      const last = list[list.length - 1];
      if (last.turn === turn && last.channel === channel) last.parts.push(text);
      else list.push({ turn, channel, parts: [text] });
    }
    this.scheduleFrame();
  }

  private flushTab(tabId: string): void {
    const runs = this.deltas.get(tabId);
    if (!runs || runs.length === 0) return;
    this.deltas.delete(tabId);
    const items = runs.map(
      ({ turn, channel, parts }): DeltaBatchItem => ({ turn, channel, text: parts.length === 1 ? parts[0] : parts.join('') }),
    );
    this.deliverToTab(tabId, { t: 'batch_delta', items });
  }

  private scheduleFrame(): void {
    if (this.frameScheduled) return;
    this.frameScheduled = true;
    const token = ++this.frameToken;
    this.options.requestFrame(() => {
      if (token === this.frameToken) this.flushFrame();
    });
  }

  private makeRoomForUnannounced(): void {
    const unannounced = [...this.pending.keys()].filter((id) => !this.announced.has(id));
    if (unannounced.length >= UNANNOUNCED_IDS_LIMIT) this.pending.delete(unannounced[0]);
  }
}
