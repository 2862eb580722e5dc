// The window's size, position and maximised state from one run of the real binary to the
// next. Each test runs on an X display of its own, large enough that the start-up fit to
// small screens leaves the restored geometry alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { agentCli, alive, binary, childPids, invokeScript, tempDir, until } from './support.mjs';

const STATE = ['dev.varnosil.desktop', '.window-state.json'];

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await gone;
}

async function startDisplay(width, height) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
  });
  return { display: `:${number}`, stop: () => stop(server) };
}

/** openbox on the display; resolves once it has taken over as window manager. */
async function startWindowManager(display) {
  const wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  await until(() => {
    try {
      return /window id #/.test(
        execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' }),
      );
    } catch {
      return false;
    }
  }, 10000, 'openbox');
  return { stop: () => stop(wm) };
}

/** A run of the application: `fn(app)`, then the window is closed from the page. */
async function run(env, fn) {
  const app = await startApp({ binary, env });
  const [pid] = childPids(app.driver.pid);
  try {
    const result = await fn(app);
    // The application may be gone before the driver answers.
    await app.exec(`window.__VARNOSIL_IPC__.invoke('plugin:window|close', {}); return null;`).catch(() => {});
    await until(() => !alive(pid), 15000, 'the application to exit');
    return result;
  } finally {
    await app.close();
  }
}

function appEnv(display) {
  const config = tempDir();
  return { config, env: { DISPLAY: display, XDG_CONFIG_HOME: config, VARNOSIL_CLI: agentCli(config, { steps: [] }) } };
}

const isMaximized = async (app) => (await app.execAsync(invokeScript, ['plugin:window|is_maximized', {}])).ok;

async function rectOnceSettled(app, expected) {
  // The window is shown asynchronously; wait for it to hold the rectangle looked for.
  let last;
  try {
    return await until(async () => {
      last = await app.windowRect();
      return JSON.stringify(last) === JSON.stringify(expected) && last;
    }, 10000, 'window rectangle');
  } catch {
    return last;
  }
}

test('size and position survive a restart; the file is written whole', async () => {
  const screen = await startDisplay(1600, 1200);
  try {
    const { config, env } = appEnv(screen.display);
    const first = await run(env, async (app) => {
      const initial = await app.windowRect();
      await app.cmd('POST', '/window/rect', { x: 100, y: 80, width: 700, height: 500 });
      await until(async () => (await app.windowRect()).width === 700, 10000, 'the resize');
      return initial;
    });
    // No file yet: configured size, centred.
    assert.deepEqual(first, { x: 288, y: 240, width: 1024, height: 720 });
    const folder = path.join(config, STATE[0]);
    assert.deepEqual(readdirSync(folder), [STATE[1]]);
    assert.equal(typeof JSON.parse(readFileSync(path.join(folder, STATE[1]), 'utf8')).main, 'object');

    const expected = { x: 100, y: 80, width: 700, height: 500 };
    const second = await run(env, async (app) => {
      const rect = await rectOnceSettled(app, expected);
      return { rect, maximized: await isMaximized(app) };
    });
    assert.deepEqual(second, { rect: expected, maximized: false });
  } finally {
    await screen.stop();
  }
});

test('the maximised state survives a restart, and unmaximising gives back the saved rectangle', async () => {
  const screen = await startDisplay(1600, 1200);
  const wm = await startWindowManager(screen.display);
  try {
    const { env } = appEnv(screen.display);
    await run(env, async (app) => {
      await app.cmd('POST', '/window/rect', { x: 150, y: 120, width: 800, height: 600 });
      await until(async () => (await app.windowRect()).width === 800, 10000, 'the resize');
      assert.deepEqual(await app.execAsync(invokeScript, ['plugin:window|maximize', {}]), { ok: null });
      await until(() => isMaximized(app), 10000, 'maximised');
    });
    await run(env, async (app) => {
      assert.equal(await until(() => isMaximized(app), 10000, 'maximised after the restart'), true);
      assert.deepEqual(await rectOnceSettled(app, { x: 0, y: 0, width: 1600, height: 1200 }), {
        x: 0,
        y: 0,
        width: 1600,
        height: 1200,
      });
      await app.execAsync(invokeScript, ['plugin:window|unmaximize', {}]);
      const expected = { x: 150, y: 120, width: 800, height: 600 };
      assert.deepEqual(await rectOnceSettled(app, expected), expected);
    });
  } finally {
    await wm.stop();
    await screen.stop();
  }
});

test('a bad or off-screen saved state gives the configured placement; the minimum size holds', async () => {
  const screen = await startDisplay(1600, 1200);
  const entry = { width: 800, height: 600, x: 100, y: 80, maximized: false, visible: true, decorated: false, fullscreen: false };
  const centred = { x: 288, y: 240, width: 1024, height: 720 };
  const cases = [
    ['a corrupt file', '{"main": {"width": 800, "hei', centred],
    ['a wrong type', JSON.stringify({ main: { ...entry, width: '800' } }), centred],
    ['a negative size', JSON.stringify({ main: { ...entry, height: -600 } }), centred],
    ['an absurd size', JSON.stringify({ main: { ...entry, width: 1e9 } }), centred],
    ['not an object', '[1, 2, 3]', centred],
    // The size stands; the window is centred with it.
    ['a position off every monitor', JSON.stringify({ main: { ...entry, x: 5000, y: 5000 } }), { x: 400, y: 300, width: 800, height: 600 }],
    ['a size below the minimum', JSON.stringify({ main: { ...entry, width: 200, height: 100 } }), { x: 100, y: 80, width: 480, height: 320 }],
  ];
  try {
    for (const [what, text, expected] of cases) {
      const { config, env } = appEnv(screen.display);
      mkdirSync(path.join(config, STATE[0]));
      writeFileSync(path.join(config, ...STATE), text);
      const rect = await run(env, (app) => rectOnceSettled(app, expected));
      assert.deepEqual(rect, expected, what);
    }
  } finally {
    await screen.stop();
  }
});

test('on a 1024 x 768 screen the start-up fit replaces the restored geometry', async () => {
  const screen = await startDisplay(1024, 768);
  try {
    const { config, env } = appEnv(screen.display);
    mkdirSync(path.join(config, STATE[0]));
    writeFileSync(
      path.join(config, ...STATE),
      JSON.stringify({ main: { width: 600, height: 400, x: 10, y: 20, maximized: false, visible: true, decorated: false, fullscreen: false } }),
    );
    const expected = { x: 51, y: 38, width: 922, height: 691 };
    assert.deepEqual(await run(env, (app) => rectOnceSettled(app, expected)), expected);
  } finally {
    await screen.stop();
  }
});
