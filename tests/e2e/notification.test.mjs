// The page's Notification against a real notification server on a session bus of the
// test's own, observed with dbus-monitor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { startApp } from './webdriver.mjs';
import { binary, invokeScript, until } from './support.mjs';

const SERVER = '/usr/lib/notification-daemon/notification-daemon';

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

