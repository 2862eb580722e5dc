// Window operations and the content security policy in the real window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './webdriver.mjs';
import path from 'node:path';
import { agentCli, alive, binary, childPids, invokeScript, readRecord, root, tempDir, until } from './support.mjs';

const fixture = process.env.VARNOSIL_FIXTURE_BINARY ?? path.join(root, 'build/native/varnosil_fixture');

test('an inline script of index.html runs through its build-time hash; one added later is refused', async () => {
  const app = await startApp({ binary: fixture });
  try {
    assert.equal(await app.exec('return document.title'), 'Policy fixture');
    assert.equal(await app.exec('return window.__hashedInlineRan === true'), true);
    const later = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const s = document.createElement('script');
      s.textContent = 'window.__laterRan = true';
      document.head.appendChild(s);
      setTimeout(() => done(window.__laterRan === true), 200);
    `);
    assert.equal(later, false);
  } finally {
    await app.close();
  }
});

test('the policy header of index.html is the shipped one, and it is enforced', async () => {
  const app = await startApp({ binary });
  try {
    const r = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      fetch('/index.html').then((res) => {
        const policy = res.headers.get('content-security-policy');
        let evalRan = false;
        try { (0, eval)('1'); evalRan = true; } catch (e) {}
        const s = document.createElement('script');
        s.textContent = 'window.__inlineRan = true';
        document.head.appendChild(s);
        setTimeout(() => done({ policy, evalRan, inlineRan: !!window.__inlineRan, violations }), 200);
      }, (e) => done({ error: String(e) }));
    `);
    // fetch of a custom scheme may hide headers from the page; when shown, they are ours.
    if (r.policy !== null) assert.match(r.policy, /^default-src 'self'; img-src 'self' data: asset:/);
    assert.equal(r.evalRan, false);
    assert.equal(r.inlineRan, false);
    assert.ok(r.violations.includes('script-src') || r.violations.includes('script-src-elem'), JSON.stringify(r));
  } finally {
    await app.close();
  }
});

test('unknown asset paths answer 404 and the view opens no new windows', async () => {
  const app = await startApp({ binary });
  try {
    const r = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const popup = window.open('varnosil://localhost/index.html', '_blank');
      fetch('/no/such/file.js').then((res) => done({ status: res.status, popup: popup === null }), (e) => done({ error: String(e) }));
    `);
    assert.deepEqual(r, { status: 404, popup: true });
    assert.equal((await app.cmd('GET', '/window/handles')).length, 1);
  } finally {
    await app.close();
  }
});

test('window operations answer the page; its close stops the agent and exits', async () => {
  const dir = tempDir();
  const record = path.join(dir, 'record.jsonl');
  const cli = agentCli(dir, { record, onEof: 'linger', steps: [] });
  const app = await startApp({ binary, env: { VARNOSIL_CLI: cli } });
  try {
    assert.deepEqual(await app.execAsync(invokeScript, ['plugin:window|is_maximized', {}]), { ok: false });
    const focused = await app.execAsync(invokeScript, ['plugin:window|is_focused', {}]);
    assert.equal(typeof focused.ok, 'boolean');
    // Granted but without a body here.
    const title = await app.execAsync(invokeScript, ['plugin:window|title', {}]);
    assert.match(title.err, /not found/);
    // No button is held: a drag does not start.
    const drag = await app.execAsync(invokeScript, ['plugin:window|start_dragging', {}]);
    assert.ok(drag.err);
    await app.execAsync(`
      const done = arguments[arguments.length - 1];
      window.__resized = [];
      window.__VARNOSIL_IPC__.listen('window:resized', (e) => window.__resized.push(e.payload)).then(() => done(true));
    `);
    await app.cmd('POST', '/window/rect', { width: 700, height: 500 });
    const sizes = await until(async () => {
      const s = await app.exec('return window.__resized');
      return s.some((p) => p.width === 700 && p.height === 500) && s;
    }, 10000, 'resized event');
    assert.ok(sizes.length >= 1);
    // The minimum size holds.
    await app.cmd('POST', '/window/rect', { width: 200, height: 100 });
    await new Promise((r) => setTimeout(r, 500));
    const rect = await app.windowRect();
    assert.ok(rect.width >= 480 && rect.height >= 320, JSON.stringify(rect));
    const started = await until(() => readRecord(record).find((r) => 'start' in r), 10000, 'the agent');
    const [appPid] = childPids(app.driver.pid);
    // The application may be gone before the driver answers.
    await app.exec(`window.__VARNOSIL_IPC__.invoke('plugin:window|close', {}); return null;`).catch(() => {});
    // The agent ignores the end of its input: the exit waits the grace period, then kills it.
    await until(() => !alive(appPid), 15000, 'the application to exit');
    assert.equal(alive(started.start), false);
  } finally {
    await app.close();
  }
});
