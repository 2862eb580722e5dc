// The page's Notification against a real notification server on a session bus of the
// test's own, observed with dbus-monitor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { startApp } from './webdriver.mjs';
import { agentCli, binary, childPids, invokeScript, tempDir, until } from './support.mjs';

const SERVER = '/usr/lib/notification-daemon/notification-daemon';
const dragSource = process.env.VARNOSIL_DRAG_SOURCE ?? path.join(path.dirname(binary), 'drag_source');

/** Starts a program whose standard output is collected; `stop()` ends it. */
function start(program, args, env = {}) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'ignore'] });
  const proc = { output: '', stop: () => child.kill('SIGTERM') };
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (d) => (proc.output += d));
  return proc;
}

async function privateBus() {
  const daemon = start('dbus-daemon', ['--session', '--nofork', '--print-address']);
  const address = await until(() => daemon.output.includes('\n') && daemon.output.split('\n')[0], 20000, 'the bus');
  return { address, stop: daemon.stop };
}

function nameHasOwner(address, name) {
  const out = execFileSync('dbus-send', [`--bus=${address}`, '--print-reply', '--dest=org.freedesktop.DBus',
    '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', `string:${name}`], { encoding: 'utf8' });
  return out.includes('boolean true');
}

/** The string arguments of each Notify call dbus-monitor printed: [app, icon, summary, body]. */
function notifyCalls(monitorOutput) {
  return monitorOutput
    .split(/^method call /m)
    .filter((block) => block.includes('member=Notify'))
    .map((block) => [...block.split('array [')[0].matchAll(/^\s*string "(.*)"$/gm)].map((m) => m[1]));
}

test("the page's Notification reaches the server with its title and its body as text", async () => {
  const bus = await privateBus();
  const monitor = start('dbus-monitor', ['--address', bus.address,
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"]);
  const server = start(SERVER, ['--replace'], { DBUS_SESSION_BUS_ADDRESS: bus.address });
  let app;
  try {
    await until(() => nameHasOwner(bus.address, 'org.freedesktop.Notifications'), 20000, 'the notification server');
    app = await startApp({ binary, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    // The initial permission comes from the plugin; the page cannot change it.
    await app.waitFor('return Notification.permission === "granted"');
    assert.equal(await app.exec('Notification.permission = "denied"; return Notification.permission'), 'granted');
    const asked = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      Notification.requestPermission().then(done, (e) => done('rejected: ' + e));
    `);
    assert.equal(asked, 'granted');

    const shown = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const n = new Notification('Varnosil is waiting for approval', { body: 'Command: <b>rm</b> -rf * & more' });
      n.onshow = () => done({ title: n.title, body: n.body });
      n.onerror = () => done('error');
    `);
    assert.deepEqual(shown, { title: 'Varnosil is waiting for approval', body: 'Command: <b>rm</b> -rf * & more' });
    const [call] = await until(() => notifyCalls(monitor.output).length && notifyCalls(monitor.output), 20000,
      'the Notify call');
    assert.deepEqual(call, ['Varnosil', '', 'Varnosil is waiting for approval',
      'Command: &lt;b&gt;rm&lt;/b&gt; -rf * &amp; more']);

    // Half a surrogate pair reads as U+FFFD; the call is not refused.
    const half = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const h = String.fromCharCode(0xd83d);
      window.__VARNOSIL_IPC__.invoke('plugin:notification|notify', { options: { title: 'Done ' + h, body: h + ' ok' } })
        .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e) }));
    `);
    assert.deepEqual(half, { ok: null });
    const second = await until(() => notifyCalls(monitor.output)[1], 20000, 'the second Notify call');
    assert.deepEqual(second.slice(2), ['Done \uFFFD', '\uFFFD ok']);
  } finally {
    await app?.close();
    server.stop();
    monitor.stop();
    bus.stop();
  }
});

test('without a notification server the send answers an error and the page hears of it', async () => {
  const bus = await privateBus();
  let app;
  try {
    app = await startApp({ binary, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    const r = await app.execAsync(invokeScript, ['plugin:notification|notify', { options: { title: 't', body: 'b' } }]);
    assert.match(r.err, /^failed to send notification: .*org\.freedesktop\.Notifications/);
    await app.waitFor('return Notification.permission === "granted"');
    const outcome = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const n = new Notification('t', { body: 'b' });
      n.onshow = () => done('show');
      n.addEventListener('error', () => done('error'));
    `);
    assert.equal(outcome, 'error');
  } finally {
    await app?.close();
    bus.stop();
  }
});

const xdo = (...args) =>
  new Promise((resolve) => execFile('xdotool', args.map(String), (err, out) => resolve(err ? null : out.trim())));

/**
 * openbox on this display, started before our window as on a desktop: a window that had
 * the pointer's focus before a window manager arrived keeps counting as active in GTK.
 * Resolves to its stop; the next test must not meet this window manager.
 */
async function windowManager() {
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  const stop = async () => {
    if (wm.exitCode !== null) return;
    const gone = new Promise((r) => wm.once('exit', r));
    wm.kill('SIGTERM');
    await gone;
  };
  try {
    await until(() => xdo('get_num_desktops'), 15000, 'the window manager');
  } catch (e) {
    await stop();
    throw e;
  }
  return stop;
}

/** A window of another program takes the focus from ours; resolves to its close. */
async function focusElsewhere(app) {
  const other = { proc: null };
  const close = () => other.proc?.stdin.end();
  try {
    const [appPid] = childPids(app.driver.pid);
    const ours = await until(() => xdo('search', '--onlyvisible', '--pid', appPid), 15000, 'our window');
    const focused = async () => (await app.execAsync(invokeScript, ['plugin:window|is_focused', {}])).ok;
    await until(async () => {
      await xdo('windowactivate', ours.split('\n')[0]);
      return (await focused()) === true;
    }, 15000, 'our window to have the focus');
    other.proc = spawn(dragSource, ['--text', 'elsewhere'], { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = [];
    readline.createInterface({ input: other.proc.stdout }).on('line', (l) => lines.push(l));
    const ready = await until(() => lines.find((l) => l.startsWith('ready ')), 15000, 'the other window');
    await xdo('windowactivate', ready.split(' ')[1]);
    await until(async () => (await focused()) === false, 15000, 'our window to lose the focus');
    // The page hears of it too: its animations pause.
    await app.waitFor(`return !document.hasFocus() && document.documentElement.getAttribute('data-motion') === 'paused'`,
      [], 15000);
  } catch (e) {
    close();
    throw e;
  }
  return close;
}

test('approval requests reach the real server masked and shortened; a missing server throws nothing', async () => {
  const dir = tempDir();
  const prompt = { kind: 'shell', tone: 'warn', title: 'Run command?', subtitle: '' };
  const event = (o) => JSON.stringify({ tabId: 'tab-a', ...o });
  const on = (cmd, ...events) => ({ whenCmd: cmd, send: events.map(event) });
  const cli = agentCli(dir, {
    onEof: 'exit',
    replies: [
      on('desktop_resync',
        { type: '$tab_opened', workspaceDir: dir, active: true },
        { type: '$settings', reasoningEffort: 'high', editMode: 'review', budgetUsd: null, workspaceDir: dir,
          recentWorkspaces: [], model: 'deepseek-v4-flash', version: '1' },
        { type: '$ready' }),
      on('probe_first', { type: '$confirm_required', id: 1, kind: 'run_command', command: 'ls -la', prompt }),
      on('probe_clear', { type: '$turn_complete' }),
      on('probe_plan', { type: '$plan_required', id: 2, plan: `${'plan <b>text</b> & more\n'.repeat(40_000)}` }),
      on('probe_token', { type: '$confirm_required', id: 3, kind: 'run_command', prompt,
        command: "GITHUB_TOKEN=ghp_0123456789abcdef curl -H 'Authorization: Bearer sk-live-0123' https://x" }),
    ],
  });
  const bus = await privateBus();
  const monitor = start('dbus-monitor', ['--address', bus.address, "type='method_call',interface='org.freedesktop.Notifications'"]);
  let app;
  let server;
  let closeOther = () => {};
  let stopWm = async () => {};
  const probe = (cmd) => app.execAsync(invokeScript, ['rpc_send', { line: JSON.stringify({ cmd }) }]);
  const calls = () => monitor.output.split(/^method call /m).filter((b) => b.includes('interface=org.freedesktop.Notifications'));
  try {
    stopWm = await windowManager();
    app = await startApp({ binary, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, VARNOSIL_CLI: cli } });
    await app.waitFor('return document.querySelector(\'[data-tab-id="tab-a"] textarea\') !== null', [], 30000);
    await app.exec(`window.__thrown = [];
      window.addEventListener('unhandledrejection', (e) => window.__thrown.push(String(e.reason)));
      window.addEventListener('error', (e) => window.__thrown.push(String(e.message)));`);
    closeOther = await focusElsewhere(app);

    // No server yet: the send is tried and fails quietly.
    await probe('probe_first');
    await until(() => calls().length > 0, 20000, 'a call to the missing server');
    await probe('probe_clear');

    server = start(SERVER, ['--replace'], { DBUS_SESSION_BUS_ADDRESS: bus.address });
    await until(() => nameHasOwner(bus.address, 'org.freedesktop.Notifications'), 20000, 'the notification server');
    await probe('probe_plan');
    const [plan] = await until(() => notifyCalls(monitor.output).length && notifyCalls(monitor.output), 20000,
      'the plan notification');
    assert.equal(plan[2], 'Varnosil is waiting for plan approval');
    // One line of 120 characters, escaped for a server that reads markup.
    const unescaped = plan[3].replaceAll('&lt;', '<').replaceAll('&gt;', '>').replaceAll('&amp;', '&');
    assert.equal(unescaped.length, 120);
    assert.match(unescaped, /^plan <b>text<\/b> & more plan .*…$/);
    assert.ok(!plan[3].includes('<'));

    await probe('probe_clear');
    await probe('probe_token');
    const [, token] = await until(() => notifyCalls(monitor.output).length > 1 && notifyCalls(monitor.output), 20000,
      'the command notification');
    assert.deepEqual(token.slice(2), ['Varnosil is waiting for approval', 'Command: curl']);
    assert.ok(!/ghp_|sk-live|Bearer/.test(monitor.output));
    assert.deepEqual(await app.exec('return window.__thrown'), []);
  } finally {
    closeOther();
    await app?.close();
    await stopWm();
    server?.stop();
    monitor.stop();
    bus.stop();
  }
});
