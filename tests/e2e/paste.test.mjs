// Pasting into the composer of the real window: the clipboard filled by xclip, Ctrl+V typed
// by xdotool.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { pngOfSize } from './png.mjs';
import { agentCli, binary, tempDir, until } from './support.mjs';

const line = (o) => JSON.stringify(o);
const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const TEXTAREA = '.composer textarea';

/** Owns the clipboard with `file` as `type` until the returned function is called. */
async function fillClipboard(file, type) {
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i', file], { stdio: 'ignore' });
  await until(() => {
    try {
      const targets = execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'ignore'],
      });
      return targets.includes(type);
    } catch {
      return false;
    }
  }, 10000, `the clipboard to offer ${type}`);
  return () => owner.kill();
}

async function startWithComposer(tmp) {
  const dir = tempDir();
  const scenario = {
    onEof: 'exit',
    replies: [
      {
        whenCmd: 'desktop_resync',
        send: [
          line({ type: '$tab_opened', tabId: 'one', workspaceDir: '/w/one', active: true }),
          line({ type: '$ready', tabId: 'one' }),
        ],
      },
    ],
    steps: [{ waitForLines: 1 }],
  };
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(dir, scenario), TMPDIR: tmp } });
  await app.cmd('POST', '/timeouts', { script: 120000 });
  await app.waitFor(
    `const t = document.querySelector('${TEXTAREA}'); return !!t && !t.disabled && !document.querySelector('.splash')`,
    [],
    30000,
  );
  // Collect what the page logs as errors and what each clipboard read found.
  await app.exec(`
    window.__errors = [];
    const error = console.error.bind(console);
    console.error = (...a) => { window.__errors.push(a.map(String).join(' ')); error(...a); };
    window.__reads = [];
    const read = navigator.clipboard.read.bind(navigator.clipboard);
    navigator.clipboard.read = () => read().then(
      (items) => { window.__reads.push(items.flatMap((i) => [...i.types])); return items; },
      (e) => { window.__reads.push(String(e)); throw e; });
  `);
  // No window manager runs: the keyboard goes to the window under the pointer.
  const win = await app.windowRect();
  const [x, y] = await app.exec(
    `const r = document.querySelector('${TEXTAREA}').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]`,
  );
  xdo('mousemove', String(Math.round(win.x + x)), String(Math.round(win.y + y)));
  xdo('click', '1');
  await app.waitFor(`return document.activeElement === document.querySelector('${TEXTAREA}')`);
  return app;
}

const draft = (app) => app.exec(`return document.querySelector('${TEXTAREA}').value`);
const saved = (folder) => (existsSync(folder) ? readdirSync(folder) : []);

test('Ctrl+V in the composer saves a pasted image byte for byte and mentions it; text pastes as text', async () => {
  const tmp = tempDir();
  const folder = path.join(tmp, 'varnosil-pasted-images');
  const app = await startWithComposer(tmp);
  try {
    xdo('type', '--delay', '30', 'see ');
    await until(async () => (await draft(app)) === 'see ', 10000, 'the typed draft');

    const png = path.join(tmp, 'shot.png');
    writeFileSync(png, pngOfSize(300 * 1024));
    let release = await fillClipboard(png, 'image/png');
    xdo('key', '--clearmodifiers', 'ctrl+v');
    const text = await until(async () => {
      const d = await draft(app);
      return /@\S+ $/.test(d) && d;
    }, 30000, 'the mention in the draft');
    release();
    const [file] = saved(folder);
    assert.match(file, /^varnosil-pasted-\d+\.png$/);
    assert.equal(text, `see @${path.join(folder, file)} `);
    assert.ok(readFileSync(path.join(folder, file)).equals(readFileSync(png)), 'the saved file is the pasted image');

    const words = path.join(tmp, 'words.txt');
    writeFileSync(words, 'and wörds');
    release = await fillClipboard(words, 'UTF8_STRING');
    xdo('key', '--clearmodifiers', 'ctrl+v');
    await until(async () => (await app.exec('return window.__reads.length')) === 2, 30000, 'the clipboard read of the text paste');
    release();
    assert.equal(await draft(app), `${text}and wörds`);
    assert.deepEqual(saved(folder), [file]);
    assert.deepEqual(await app.exec('return window.__errors'), []);
  } finally {
    await app.close();
  }
});

test('an image over 50 MiB is refused with its reason, nothing saved and the draft kept', async () => {
  const tmp = tempDir();
  const folder = path.join(tmp, 'varnosil-pasted-images');
  const app = await startWithComposer(tmp);
  try {
    xdo('type', '--delay', '30', 'keep me');
    await until(async () => (await draft(app)) === 'keep me', 10000, 'the typed draft');
    const png = path.join(tmp, 'huge.png');
    writeFileSync(png, pngOfSize(60 * 1024 * 1024));
    const release = await fillClipboard(png, 'image/png');
    try {
      xdo('key', '--clearmodifiers', 'ctrl+v');
      const errors = await until(async () => {
        const e = await app.exec('return window.__errors');
        return e.length > 0 && e;
      }, 300000, 'the failure message');
      assert.deepEqual(errors, ['clipboard image paste failed Error: image too large: 60.0 MiB, at most 50.0 MiB']);
    } finally {
      release();
    }
    assert.equal(await draft(app), 'keep me');
    assert.deepEqual(saved(folder), []);
  } finally {
    await app.close();
  }
});
