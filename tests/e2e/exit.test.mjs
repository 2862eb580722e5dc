// How the real binary ends: a close or a signal takes the window away at once, stops the
// agent within its grace period and leaves nothing it started behind; an agent that stops
// reading holds up neither the page nor the exit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { agentCli, alive, binary, childPids, invokeScript, readRecord, tempDir, until } from './support.mjs';

const wmDelete = process.env.VARNOSIL_WM_DELETE ?? path.join(path.dirname(binary), 'wm_delete');
// 3 s of grace, with room for a loaded machine.
const GRACE_BOUND_MS = 10000;

function runTool(program, args) {
  return new Promise((resolve) =>
    execFile(program, args, { encoding: 'utf8' }, (err, out) => resolve(err ? null : out.trim())),
  );
}

/**
 * The binary started by the test itself (so its exit status is seen), with folders of its
 * own and the fake agent running `scenario`; resolves once the agent has recorded `ready`.
 */
async function launch(scenario, ready = (r) => r.some((e) => 'start' in e)) {
  const dir = tempDir();
  const record = path.join(dir, 'record.jsonl');
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    VARNOSIL_CLI: agentCli(dir, { ...scenario, record }),
  };
  const app = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((resolve) => app.once('exit', (code, signal) => resolve({ code, signal })));
  const entries = await until(() => {
    const r = readRecord(record);
    return ready(r) && r;
  }, 30000, 'the agent');
  return {
    app,
    exited,
    agent: entries.find((e) => 'start' in e).start,
    child: entries.find((e) => 'childPid' in e)?.childPid,
    stateFile: path.join(dir, 'config', 'dev.varnosil.desktop', '.window-state.json'),
  };
}

// Alive and not a zombie waiting for whoever inherited it to reap it.
function running(pid) {
  if (!alive(pid)) return false;
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

async function windowOf(pid) {
  return until(async () => (await runTool('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]))?.split('\n')[0],
    30000, 'the window');
}

async function mapState(id) {
  return (await runTool('xwininfo', ['-id', id]))?.match(/Map State: (\w+)/)?.[1] ?? 'gone';
}

async function timedExit(exited) {
  const t0 = Date.now();
  const result = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 30000))]);
  return { result, ms: Date.now() - t0 };
}

test('SIGTERM stops an agent that ignores the end of its input, kills its child, saves the window and exits 0', async () => {
  const it = await launch({ onEof: 'linger', steps: [{ spawnChild: true }] }, (r) => r.some((e) => 'childPid' in e));
  try {
    await windowOf(it.app.pid);
    it.app.kill('SIGTERM');
    const { result, ms } = await timedExit(it.exited);
    assert.deepEqual(result, { code: 0, signal: null });
    assert.ok(ms < GRACE_BOUND_MS, `exit took ${ms} ms`);
    await until(() => !running(it.agent) && !running(it.child), 5000, 'the agent and its child to end');
    assert.ok(existsSync(it.stateFile), 'no window state written');
    assert.ok(JSON.parse(readFileSync(it.stateFile, 'utf8')).main, 'the window state has no main window');
  } finally {
    it.app.kill('SIGKILL');
  }
});

test('a close request unmaps the window at once, while the agent is still being stopped', async () => {
  const it = await launch({ onEof: 'linger', steps: [] });
  try {
    const id = await windowOf(it.app.pid);
    assert.equal(await mapState(id), 'IsViewable');
    assert.notEqual(await runTool(wmDelete, [id]), null, 'wm_delete failed');
    // The agent ignores the end of its input, so the application lives on for the grace period.
    await until(async () => (await mapState(id)) !== 'IsViewable', 5000, 'the window to be unmapped');
    assert.ok(running(it.agent), 'the agent was already stopped: the window stayed up for the whole stop');
    const { result } = await timedExit(it.exited);
    assert.deepEqual(result, { code: 0, signal: null });
    await until(() => !running(it.agent), 5000, 'the agent to end');
  } finally {
    it.app.kill('SIGKILL');
  }
});

test('an agent that ends on time takes the child it started with it when the application exits', async () => {
  const it = await launch({ steps: [{ spawnChild: true }] }, (r) => r.some((e) => 'childPid' in e));
  try {
    const id = await windowOf(it.app.pid);
    assert.notEqual(await runTool(wmDelete, [id]), null, 'wm_delete failed');
    const { result } = await timedExit(it.exited);
    assert.deepEqual(result, { code: 0, signal: null });
    await until(() => !running(it.child), 5000, "the agent's child to end");
    assert.equal(running(it.agent), false);
  } finally {
    it.app.kill('SIGKILL');
  }
});

test('a long line to an agent that reads nothing holds up neither the page nor the close', async () => {
  const dir = tempDir();
  const record = path.join(dir, 'record.jsonl');
  const cli = agentCli(dir, { record, steps: [{ pauseInput: true }, { sleep: 600000 }] });
  const app = await startApp({ binary, env: { VARNOSIL_CLI: cli } });
  try {
    const started = await until(() => readRecord(record).find((r) => 'start' in r), 30000, 'the agent');
    const [appPid] = childPids(app.driver.pid);
    const sent = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const ipc = window.__VARNOSIL_IPC__;
      Promise.all([ipc.invoke('rpc_send', { line: 'x'.repeat(300000) }), ipc.invoke('rpc_send', { line: 'next' })])
        .then((r) => done(r), (e) => done(String(e)));
    `);
    assert.deepEqual(sent, [null, null]);
    // The page still runs scripts and answers commands.
    assert.equal(await app.exec('return 6 * 7'), 42);
    assert.deepEqual(await app.execAsync(invokeScript, ['plugin:window|is_maximized', {}]), { ok: false });
    const t0 = Date.now();
    await app.exec(`window.__VARNOSIL_IPC__.invoke('plugin:window|close', {}); return null;`).catch(() => {});
    await until(() => !alive(appPid), 30000, 'the application to exit');
    assert.ok(Date.now() - t0 < GRACE_BOUND_MS, `exit took ${Date.now() - t0} ms`);
    await until(() => !running(started.start), 5000, 'the agent to end');
  } finally {
    await app.close();
  }
});
