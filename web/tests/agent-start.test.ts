import { afterEach, beforeEach, expect, test, vi } from 'vitest';

// A native side whose answers the test releases one by one.
const native = vi.hoisted(() => {
  const calls: string[] = [];
  const handlers = new Map<string, (e: { payload: unknown }) => void>();
  const waiting: Array<{ what: string; settle: (fail?: string) => void }> = [];
  const answer = <T>(what: string, value: T) =>
    new Promise<T>((resolve, reject) => {
      calls.push(what);
      waiting.push({ what, settle: (fail) => (fail ? reject(new Error(fail)) : resolve(value)) });
    });
  return {
    calls,
    handlers,
    emit: (event: string, payload: unknown) => handlers.get(event)?.({ payload }),
    /** Settles the oldest waiting call (with an error when `fail` is given). */
    async release(fail?: string) {
      const next = waiting.shift();
      if (!next) throw new Error('nothing waits');
      next.settle(fail);
      await new Promise((r) => setTimeout(r, 0));
      return next.what;
    },
    waiting: () => waiting.map((w) => w.what),
    listen: (event: string, handler: (e: { payload: unknown }) => void) => {
      handlers.set(event, handler);
      return answer(`listen ${event}`, () => calls.push(`unlisten ${event}`));
    },
    invoke: (cmd: string, args?: { line?: string }) => answer(args?.line ? `${cmd} ${args.line}` : cmd, undefined),
  };
});
vi.mock('../src/platform', () => ({
  listen: native.listen,
  listenPayloads: (event: string, handler: (payload: unknown) => void) => native.listen(event, (e) => handler(e.payload)),
  invoke: native.invoke,
}));

const { beginAgentStart, releaseAgentStart, startAgent, takeAgentStart } = await import('../src/App/agent-start');
const { agentLineText } = await import('../src/protocol');

const sink = () => {
  const got: string[] = [];
  return { got, line: (d: string | object) => got.push(`line ${agentLineText(d)}`), stderr: (d: string) => got.push(`stderr ${d}`), exit: (c: number | null) => got.push(`exit ${c}`) };
};
const settleAll = async () => {
  while (native.waiting().length) await native.release();
};

beforeEach(() => {
  native.calls.length = 0;
  native.handlers.clear();
});
afterEach(async () => {
  takeAgentStart(-1).close();
  await settleAll();
});

test('subscribes first, then spawns, then resyncs; arrivals before the attach are handed over in order', async () => {
  const start = startAgent();
  expect(native.waiting()).toEqual(['listen rpc:event', 'listen rpc:stderr', 'listen rpc:exit']);
  for (let i = 0; i < 3; i++) await native.release();
  expect(native.waiting()).toEqual(['rpc_spawn']);
  native.emit('rpc:stderr', { data: 'starting' });
  native.emit('rpc:event', { data: 'a' });
  await native.release();
  expect(native.waiting()).toEqual(['rpc_send {"cmd":"desktop_resync"}']);
  await native.release();
  await start.done;
  native.emit('rpc:event', { data: 'b' });
  native.emit('rpc:exit', { code: 3 });
  const s = sink();
  start.attach(s);
  native.emit('rpc:event', { data: 'c' });
  expect(s.got).toEqual(['stderr starting', 'line a', 'line b', 'exit 3', 'line c']);
  start.detach();
  native.emit('rpc:event', { data: 'd' });
  const again = sink();
  start.attach(again);
  expect([s.got.length, again.got]).toEqual([5, ['line d']]);
});

test.each([
  ['a refused subscription', 0, 'no events', []],
  ['a failed spawn', 3, 'no agent', ['rpc_spawn']],
])('%s fails the start and sends nothing after it', async (_case, before, error, sent) => {
  const start = startAgent();
  for (let i = 0; i < before; i++) await native.release();
  await native.release(error);
  await settleAll();
  await expect(start.done).rejects.toThrow(error);
  expect(native.calls.filter((c) => !c.startsWith('listen'))).toEqual(sent);
});

test('closed before its subscriptions answer, a start ends them and never spawns', async () => {
  const start = startAgent();
  const s = sink();
  start.attach(s);
  start.close();
  await settleAll();
  await start.done;
  native.emit('rpc:event', { data: 'late' });
  expect(s.got).toEqual([]);
  expect(native.calls.filter((c) => !c.startsWith('listen'))).toEqual(['unlisten rpc:event', 'unlisten rpc:stderr', 'unlisten rpc:exit']);
});

test("the entry script's start goes to the first mount, back to a mount again in the same task, and is closed after", async () => {
  beginAgentStart();
  const first = takeAgentStart(0);
  releaseAgentStart(0, first);
  expect(takeAgentStart(0)).toBe(first);
  // A retry starts anew and closes the old one.
  releaseAgentStart(0, first);
  const retry = takeAgentStart(1);
  expect(retry).not.toBe(first);
  // Left unmounted past its task, a start is closed.
  releaseAgentStart(1, retry);
  await new Promise((r) => setTimeout(r, 0));
  expect(takeAgentStart(1)).not.toBe(retry);
  await settleAll();
  const spawns = native.calls.filter((c) => c === 'rpc_spawn');
  // Only starts still open when their subscriptions answered spawn: none of the closed ones.
  expect(spawns).toHaveLength(1);
});
