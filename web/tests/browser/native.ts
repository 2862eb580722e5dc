// The native side emulated at its lowest level for browser tests: the page's message
// handler and the event dispatch. The real injected channel script runs in the page, so
// web/src/platform and the whole interface run unmodified; behind it, the agent bridge
// is emulated in Node with the scripted fake agent as a real child process.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync, mkdtempSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';

const REPO = fileURLToPath(new URL('../../..', import.meta.url));
const IPC_SCRIPT = join(REPO, 'native/src/platform/scripts/ipc.js');
export const FAKE_AGENT = join(REPO, 'tests/fake-agent.mjs');
/** The built interface that the application embeds. */
export const WEB_DIST = join(REPO, 'web/dist');

export type Scenario = Record<string, unknown>;
type Message = { key?: unknown; cmd?: unknown; args?: unknown };
const bodyHandlers = new Map<string, (msg: Message) => Promise<Reply>>();

/** Where the channel posts invocations that carry byte buffers (served by the test server). */
export const INVOKE_BODY_PATH = '/.invoke';

/**
 * Answers an invocation posted as a request body, as the application does: a JSON line,
 * then the buffers end to end; each {"body": i} in the arguments becomes buffer i as a
 * Uint8Array. Gives the reply's JSON text.
 */
export async function answerInvocationBody(body: Buffer): Promise<string> {
  const refused = JSON.stringify({ err: 'invocation refused' });
  const nl = body.indexOf(10);
  if (nl < 0) return refused;
  let msg: Message & { sizes?: unknown };
  try {
    msg = JSON.parse(body.subarray(0, nl).toString('utf8')) as typeof msg;
  } catch {
    return refused;
  }
  const sizes = Array.isArray(msg.sizes) ? (msg.sizes as number[]) : [];
  const buffers: Uint8Array[] = [];
  let at = nl + 1;
  for (const n of sizes) {
    buffers.push(new Uint8Array(body.subarray(at, at + n)));
    at += n;
  }
  if (at !== body.length) return refused;
  const place = (v: unknown): unknown => {
    if (Array.isArray(v)) return v.map(place);
    if (!v || typeof v !== 'object') return v;
    const o = v as Record<string, unknown>;
    const keys = Object.keys(o);
    if (keys.length === 1 && typeof o.body === 'number' && o.body < buffers.length) return buffers[o.body];
    return Object.fromEntries(keys.map((k) => [k, place(o[k])]));
  };
  const handler = typeof msg.key === 'string' ? bodyHandlers.get(msg.key) : undefined;
  if (!handler) return refused;
  return JSON.stringify(await handler({ key: msg.key, cmd: msg.cmd, args: place(msg.args) }));
}
/** Where the channel posts a large body piece by piece. */
export const INVOKE_PART_PATH = '/.invoke-part';
const pieces = new Map<string, Buffer[]>();

/**
 * Answers one piece of a body sent in pieces: a JSON line {key, id, last}, then the piece.
 * The last piece completes the body, answered as a whole body is.
 */
export async function answerInvocationPart(body: Buffer): Promise<string> {
  const refused = JSON.stringify({ err: 'invocation refused' });
  const nl = body.indexOf(10);
  let head: { key?: unknown; id?: unknown; last?: unknown };
  try {
    head = JSON.parse(body.subarray(0, nl < 0 ? body.length : nl).toString('utf8')) as typeof head;
  } catch {
    return refused;
  }
  if (nl < 0 || typeof head.key !== 'string' || !bodyHandlers.has(head.key) || typeof head.id !== 'number') return refused;
  const id = `${head.key} ${head.id}`;
  const got = [...(pieces.get(id) ?? []), body.subarray(nl + 1)];
  if (head.last !== true) {
    pieces.set(id, got);
    return JSON.stringify({ ok: null });
  }
  pieces.delete(id);
  return answerInvocationBody(Buffer.concat(got));
}
type Reply = { ok: unknown } | { err: string };

/**
 * An agent line's payload as the native hub writes it: a line that is one JSON record
 * (a `type` text) is its own payload, raw, for the page to parse once with its batch; any
 * other goes as {data: line}.
 */
export function linePayload(line: string): string {
  let record = false;
  try {
    const v: unknown = JSON.parse(line);
    record = typeof v === 'object' && v !== null && !Array.isArray(v) && typeof (v as { type?: unknown }).type === 'string';
  } catch {
    record = false;
  }
  return record ? line : JSON.stringify({ data: line });
}
export type CommandHandler = (cmd: string, args: Record<string, unknown>) => Promise<unknown> | unknown;

/**
 * One emulated application for one page. `scenario` drives the fake agent that `rpc_spawn`
 * starts; `record()` returns the lines the interface sent it. Commands other than the
 * agent bridge's go to `onCommand` (throw a string to reject).
 */
export class EmulatedNative {
  readonly invocations: { cmd: string; args: Record<string, unknown> }[] = [];
  readonly recordFile: string;
  private agent: ChildProcessWithoutNullStreams | null = null;
  private readonly dir = mkdtempSync(join(tmpdir(), 'web-native-'));
  private page: Page | null = null;
  private spawns = 0;
  private spawnError: string | null = null;

  constructor(
    private scenario: Scenario,
    private readonly onCommand: CommandHandler = (cmd) => {
      throw `command ${cmd} not found`;
    },
  ) {
    this.recordFile = join(this.dir, 'record.jsonl');
  }

  /** Installs the channel into `page`; call before its first navigation. */
  async attach(page: Page): Promise<void> {
    this.page = page;
    const key = randomBytes(16).toString('hex');
    bodyHandlers.set(key, (msg) => this.replyTo(msg, key));
    page.once('close', () => bodyHandlers.delete(key));
    const ipc = readFileSync(IPC_SCRIPT, 'utf8').replace('__VARNOSIL_INVOKE_KEY__', key);
    await page.exposeBinding('__varnosilPost', (_source, message: string) => this.handle(message, key));
    await page.addInitScript(`
      if (window.top === window) {
        window.webkit = { messageHandlers: { varnosil: { postMessage: (t) => window.__varnosilPost(t) } } };
        ${ipc}
      }
    `);
  }

  /** Sends events to the page, in order, in one batch (each a run of one). */
  async emit(...events: [string, unknown][]): Promise<void> {
    await this.deliver(JSON.stringify(events));
  }

  /** Sends a batch's JSON text to the page as it is. */
  async deliver(batch: string): Promise<void> {
    if (!this.page) return;
    await this.page
      .evaluate((b) => (window as unknown as { __VARNOSIL_IPC__?: { deliver(b: string): void } }).__VARNOSIL_IPC__?.deliver(b), batch)
      .catch(() => {});
  }

  /** Makes the next `rpc_spawn` calls fail with `error` (null: start the agent again). */
  failSpawn(error: string | null): void {
    this.spawnError = error;
  }

  /** Replaces the scenario used by the next `rpc_spawn`. */
  setScenario(s: Scenario): void {
    this.scenario = s;
  }

  get spawnCount(): number {
    return this.spawns;
  }

  /** Every line the interface wrote to the agent, parsed. */
  record(): string[] {
    if (!existsSync(this.recordFile)) return [];
    return readFileSync(this.recordFile, 'utf8')
      .split('\n')
      .filter(Boolean)
      .map((l) => JSON.parse(l) as { line?: string })
      .filter((r) => typeof r.line === 'string')
      .map((r) => r.line as string);
  }

  /** Ends the agent as if it had exited by itself with `code`. */
  kill(): void {
    this.agent?.kill('SIGKILL');
  }

  dispose(): void {
    this.agent?.kill('SIGKILL');
    this.agent = null;
  }

  // Replies travel as JSON text, as the application sends them.
  private async handle(message: string, key: string): Promise<string> {
    return JSON.stringify(await this.reply(message, key));
  }

  private async reply(message: string, key: string): Promise<Reply> {
    let msg: Message;
    try {
      msg = JSON.parse(message) as Message;
    } catch {
      return { err: 'invocation refused' };
    }
    return this.replyTo(msg, key);
  }

  private async replyTo(msg: Message, key: string): Promise<Reply> {
    if (msg.key !== key || typeof msg.cmd !== 'string') return { err: 'invocation refused' };
    const args = (msg.args && typeof msg.args === 'object' ? msg.args : {}) as Record<string, unknown>;
    this.invocations.push({ cmd: msg.cmd, args });
    try {
      return { ok: (await this.command(msg.cmd, args)) ?? null };
    } catch (e) {
      return { err: typeof e === 'string' ? e : e instanceof Error ? e.message : String(e) };
    }
  }

  private async command(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    switch (cmd) {
      case 'plugin:event|listen':
      case 'plugin:event|unlisten':
        return null;
      case 'rpc_spawn':
        if (this.spawnError !== null) throw this.spawnError;
        this.spawn();
        return null;
      case 'rpc_send': {
        if (typeof args.line !== 'string') throw 'invalid args `line` for command `rpc_send`';
        if (!this.agent) throw 'rpc not spawned';
        this.agent.stdin.write(`${args.line}\n`);
        return null;
      }
      case 'rpc_kill':
        this.dispose();
        return null;
      default:
        return this.onCommand(cmd, args);
    }
  }

  private spawn(): void {
    if (this.agent) return;
    this.spawns++;
    const file = join(this.dir, `scenario-${this.spawns}.json`);
    writeFileSync(file, JSON.stringify({ record: this.recordFile, ...this.scenario }));
    const child = spawn(process.execPath, [FAKE_AGENT, file, 'desktop'], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.agent = child;
    const relay = (stream: NodeJS.ReadableStream, event: string) => {
      let buf = '';
      const payload = event === 'rpc:event' ? linePayload : (line: string) => JSON.stringify({ data: line });
      // One run of events of this name, as the hub writes consecutive events of one name.
      const batch = (lines: string[]) => `[[${JSON.stringify(event)},${lines.map(payload).join(',')}]]`;
      stream.setEncoding('utf8');
      stream.on('data', (chunk: string) => {
        buf += chunk;
        const lines: string[] = [];
        let nl: number;
        while ((nl = buf.indexOf('\n')) >= 0) {
          let line = buf.slice(0, nl);
          buf = buf.slice(nl + 1);
          if (line.endsWith('\r')) line = line.slice(0, -1);
          lines.push(line);
        }
        if (lines.length) void this.deliver(batch(lines));
      });
      stream.on('end', () => {
        if (buf) void this.deliver(batch([buf]));
        buf = '';
      });
    };
    relay(child.stdout, 'rpc:event');
    relay(child.stderr, 'rpc:stderr');
    child.stdin.on('error', () => {});
    child.on('exit', (code, signal) => {
      if (this.agent === child) this.agent = null;
      // Let the readers finish first, as the real waiter polls after the pipes close.
      setTimeout(() => void this.emit(['rpc:exit', { code: signal ? null : code }]), 20);
    });
  }
}
