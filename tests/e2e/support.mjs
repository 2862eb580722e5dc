// Shared pieces of the end-to-end tests: the built binary, the fake agent and waiting.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const binary = process.env.VARNOSIL_BINARY ?? path.join(root, 'build/native/varnosil');
export const fakeAgent = path.join(root, 'tests/fake-agent.mjs');

export function tempDir() {
  return mkdtempSync(path.join(tmpdir(), 'varnosil-e2e-'));
}

/** Writes a scenario and returns the VARNOSIL_CLI value that runs the fake agent with it. */
export function agentCli(dir, scenario) {
  const file = path.join(dir, 'scenario.json');
  writeFileSync(file, JSON.stringify(scenario));
  return `node ${fakeAgent} ${file} desktop`;
}

export function readRecord(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((l) => JSON.parse(l));
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** The processes whose parent is `pid` (the application under the driver). */
export function childPids(pid) {
  try {
    return execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

export async function until(fn, ms = 30000, what = 'condition') {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Page-side helpers installed by `installProbe`: events collected in window.__events. */
export const probeScript = `
  window.__events = [];
  const ipc = window.__VARNOSIL_IPC__;
  const done = arguments[arguments.length - 1];
  Promise.all(['rpc:event', 'rpc:stderr', 'rpc:exit'].map((name) =>
    ipc.listen(name, (e) => window.__events.push([e.event, e.payload]))))
    .then(() => done(true), (e) => done(String(e)));
`;

export const invokeScript = `
  const done = arguments[arguments.length - 1];
  window.__VARNOSIL_IPC__.invoke(arguments[0], arguments[1])
    .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e) }));
`;
