// The agent's start: subscriptions first, then the agent, then the resync. The entry script
// begins it before the first render, so the agent starts while the interface is drawn; the
// shell takes it over when it mounts. Until then lines, stderr and the exit are held in
// the order they came.
import { invoke, listen, listenPayloads, type UnlistenFn } from '../platform';
import { writeCommand, type AgentLine } from '../protocol';

export interface AgentSink {
  /** An agent line: its record, already parsed, or {data: text} (see `AgentLine`). */
  line(data: AgentLine): void;
  stderr(data: string): void;
  exit(code: number | null): void;
}

export interface AgentStart {
  /** Settles once the resync has gone out; rejects with the first failure. */
  readonly done: Promise<void>;
  /** Hands `sink` what was held, then every later arrival. */
  attach(sink: AgentSink): void;
  /** Holds arrivals again, for the next `attach`. */
  detach(): void;
  /** Ends the subscriptions; late answers are ignored and nothing more is sent. */
  close(): void;
}

type Arrival =
  | { kind: 'line'; data: AgentLine }
  | { kind: 'stderr'; data: string }
  | { kind: 'exit'; code: number | null };

export function startAgent(): AgentStart {
  // Read by start-up measurements, as is the spawn's mark below.
  performance.mark?.('varnosil:agent-start');
  let sink: AgentSink | null = null;
  let closed = false;
  const held: Arrival[] = [];
  const subscriptions: UnlistenFn[] = [];
  const deliver = (a: Arrival) => {
    if (closed) return;
    if (!sink) held.push(a);
    else if (a.kind === 'exit') sink.exit(a.code);
    else if (a.kind === 'line') sink.line(a.data);
    else sink.stderr(a.data);
  };
  // Lines come by the thousand: one goes straight to an attached sink, with nothing made for it.
  const line = (data: AgentLine) => {
    if (sink && !closed) sink.line(data);
    else deliver({ kind: 'line', data });
  };
  const done = (async () => {
    const settled = await Promise.allSettled([
      listenPayloads<AgentLine>('rpc:event', line),
      listen<{ data: string }>('rpc:stderr', (e) => deliver({ kind: 'stderr', data: e.payload.data })),
      listen<{ code: number | null }>('rpc:exit', (e) => deliver({ kind: 'exit', code: e.payload.code })),
    ]);
    for (const s of settled) if (s.status === 'fulfilled') subscriptions.push(s.value);
    if (closed) {
      for (const unlisten of subscriptions.splice(0)) unlisten();
      return;
    }
    const refused = settled.find((s) => s.status === 'rejected');
    if (refused) throw (refused as PromiseRejectedResult).reason;
    performance.mark?.('varnosil:spawn');
    await invoke('rpc_spawn');
    if (closed) return;
    await invoke('rpc_send', { line: writeCommand({ cmd: 'desktop_resync' }) });
  })();
  // Whoever takes the start over reports its failure.
  done.catch(() => {});
  return {
    done,
    attach(next) {
      sink = next;
      for (const a of held.splice(0)) deliver(a);
    },
    detach() {
      sink = null;
    },
    close() {
      closed = true;
      sink = null;
      held.length = 0;
      for (const unlisten of subscriptions.splice(0)) unlisten();
    },
  };
}

// The start not attached to a mounted shell, under the key of the mount that may take it:
// the entry script's is 0, a retry's its number.
let pending: { key: number; start: AgentStart } | null = null;

/** Called by the entry script before the first render. */
export function beginAgentStart(): void {
  pending ??= { key: 0, start: startAgent() };
}

/** The pending start of `key`, else a new one; a pending start of another key is closed. */
export function takeAgentStart(key: number): AgentStart {
  const p = pending;
  pending = null;
  if (p?.key === key) return p.start;
  p?.start.close();
  return startAgent();
}

/**
 * Detaches `start` from an unmounting shell. A shell mounted again under the same key in
 * the same task (strict mode mounts twice) takes it over; otherwise it is closed.
 */
export function releaseAgentStart(key: number, start: AgentStart): void {
  start.detach();
  pending?.start.close();
  pending = { key, start };
  setTimeout(() => {
    if (pending?.start !== start) return;
    pending = null;
    start.close();
  }, 0);
}
