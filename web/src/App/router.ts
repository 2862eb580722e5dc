// The one place where agent output enters the interface: every rpc:event line is read
// here, routed by its tabId, its streamed text batched per animation frame, and held for
// tabs that have not mounted yet. Plain module: delivery and frame scheduling are injected.
import { readAgentLine, type IncomingEvent } from '../protocol';
import type { Action, DeltaBatchItem } from './types';

export type TabDispatcher = (action: Action) => void;

export interface TabMeta {
  id: string;
  workspaceDir?: string;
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
}

/** Held events of an id the agent never announced: bounded, since nothing may ever mount it. */
export const UNANNOUNCED_HOLD_LIMIT = 256;
export const UNANNOUNCED_IDS_LIMIT = 32;
export const STDERR_WINDOW = 12;

export class Router {
  private readonly dispatchers = new Map<string, TabDispatcher>();
  private readonly pending = new Map<string, Action[]>();
  private readonly deltas = new Map<string, DeltaBatchItem[]>();
  private readonly announced = new Set<string>();
  private readonly closed = new Set<string>();
  private frameScheduled = false;
  private stderrLines: string[] = [];

  constructor(
    private readonly hooks: RouterHooks,
    private readonly options: RouterOptions,
  ) {}

  registerDispatch(tabId: string, dispatcher: TabDispatcher | null): void {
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
      dispatcher(action);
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

  /** One rpc:event line. Bad lines are dropped without disturbing other tabs. */
  line(data: string): void {
    let event: IncomingEvent | null;
    try {
      event = readAgentLine(data);
      if (event) this.route(event);
    } catch (e) {
      console.error('bad rpc:event line', data.length > 200 ? `${data.slice(0, 200)}…` : data, e);
    }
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

  /** rpc:exit: held text first, then the end, for mounted and announced tabs alike. */
  exit(code: number | null): void {
    for (const id of [...this.dispatchers.keys()]) this.flushTab(id);
    if (this.dispatchers.size === 0) this.hooks.endedBeforeTabs(code);
    for (const dispatcher of this.dispatchers.values()) dispatcher({ t: 'rpc_exit', code });
    for (const id of this.announced) {
      if (this.dispatchers.has(id) || this.closed.has(id)) continue;
      this.flushTab(id);
      this.deliverToTab(id, { t: 'rpc_exit', code });
    }
  }

  /** The animation-frame flush: one batch per tab with waiting text. */
  flushFrame(): void {
    this.frameScheduled = false;
    for (const id of [...this.deltas.keys()]) this.flushTab(id);
  }

  hasDispatcher(tabId: string): boolean {
    return this.dispatchers.has(tabId);
  }

  private route(event: IncomingEvent): void {
    const { tabId } = event;
    switch (event.type) {
      case '$tab_opened':
        if (tabId === undefined) return;
        this.announced.add(tabId);
        this.closed.delete(tabId);
        this.hooks.tabOpened({ id: tabId, workspaceDir: event.workspaceDir }, event.active === true);
        return;
      case '$tab_closed':
        if (tabId === undefined) return;
        this.closed.add(tabId);
        this.announced.delete(tabId);
        this.dispatchers.delete(tabId);
        this.pending.delete(tabId);
        this.deltas.delete(tabId);
        this.hooks.tabClosed(tabId);
        return;
      case 'model.delta':
        if (tabId !== undefined && (event.channel === 'content' || event.channel === 'reasoning')) {
          let list = this.deltas.get(tabId);
          if (!list) this.deltas.set(tabId, (list = []));
          list.push({ turn: event.turn, channel: event.channel as DeltaBatchItem['channel'], text: event.text });
          this.scheduleFrame();
          return;
        }
        break;
      case '$settings':
        if (tabId !== undefined) this.hooks.workspaceChanged(tabId, event.workspaceDir);
        break;
      case '$jobs':
        for (const dispatcher of [...this.dispatchers.values()]) dispatcher({ t: 'incoming', event });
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

  private flushTab(tabId: string): void {
    const items = this.deltas.get(tabId);
    if (!items || items.length === 0) return;
    this.deltas.delete(tabId);
    this.deliverToTab(tabId, { t: 'batch_delta', items });
  }

  private scheduleFrame(): void {
    if (this.frameScheduled) return;
    this.frameScheduled = true;
    this.options.requestFrame(() => this.flushFrame());
  }

  private makeRoomForUnannounced(): void {
    const unannounced = [...this.pending.keys()].filter((id) => !this.announced.has(id));
    if (unannounced.length >= UNANNOUNCED_IDS_LIMIT) this.pending.delete(unannounced[0]);
  }
}
