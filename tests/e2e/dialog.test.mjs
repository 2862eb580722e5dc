// The native open and save panels, driven with xdotool in the real window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { binary, invokeScript, tempDir, until } from './support.mjs';

function xdo(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits for the panel titled `title`, gives it the keyboard and sends the key strokes. */
async function drive(title, steps) {
  const id = await until(
    () => {
      try {
        return xdo('search', '--onlyvisible', '--name', `^${title}$`).split('\n')[0];
      } catch {
        return null;
      }
    },
    20000,
    `the panel "${title}"`,
  );
  // Let it finish laying out and loading its folder.
  await sleep(800);
  xdo('windowfocus', id);
  await sleep(200);
  const parent = transientFor(id);
  for (const step of steps) {
    if (step.type !== undefined) xdo('type', '--delay', '30', step.type);
    else xdo('key', '--clearmodifiers', step.key);
    await sleep(300);
  }
  return { id, parent };
}

/** Waits for a shown window transient for window `id` (a question it asks). */
function questionOf(id) {
  return until(() => {
    let shown = [];
    try {
      shown = xdo('search', '--onlyvisible', '--class', '.').split('\n');
    } catch {}
    return shown.find((w) => transientFor(w) === Number(id)) ?? null;
  }, 20000, `a question over the panel ${id}`);
}

/** The window a window is transient for (X11 window id), or null. */
function transientFor(id) {
  const out = execFileSync('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], { encoding: 'utf8' });
  const m = /window id # (0x[0-9a-f]+)/i.exec(out);
  return m ? Number(m[1]) : null;
}

/** Opens a panel from the page, drives it, and gives the page's answer. */
async function withPanel(app, cmd, options, title, steps) {
  const answer = app.execAsync(invokeScript, [cmd, { options: { ...options, title } }]);
  let parent;
  try {
    ({ parent } = await drive(title, steps));
  } finally {
    // Settled either way, so that a failed step does not leave it dangling.
    answer.catch(() => {});
  }
  // Modal to the main window.
  assert.equal(parent, Number(xdo('search', '--onlyvisible', '--name', '^Varnosil$').split('\n')[0]), `parent of "${title}"`);
  return answer;
}

test('the open panel answers the chosen file, the save panel the typed path, and cancel answers null', async () => {
  const dir = tempDir();
  const files = path.join(dir, 'files');
  mkdirSync(path.join(files, 'sub'), { recursive: true });
  const notes = path.join(files, 'notes.txt');
  writeFileSync(notes, 'hello\n');
  writeFileSync(path.join(files, 'other.md'), '# x\n');
  const app = await startApp({ binary });
  try {
    await app.cmd('POST', '/timeouts', { script: 120000 });
    // Bad options are refused before any panel shows.
    let r = await app.execAsync(invokeScript, ['plugin:dialog|open', { options: { multiple: 'yes' } }]);
    assert.equal(r.err, 'invalid args `multiple` for command `open`: invalid type: expected a boolean');

    r = await withPanel(app, 'plugin:dialog|open', { defaultPath: files }, 'Pick a file', [
      { key: 'ctrl+l' },
      { type: notes },
      { key: 'Return' },
    ]);
    assert.deepEqual(r, { ok: notes });

    r = await withPanel(app, 'plugin:dialog|open', { defaultPath: files, multiple: true }, 'Pick files', [
      { key: 'ctrl+l' },
      { type: notes },
      { key: 'Return' },
    ]);
    assert.deepEqual(r, { ok: [notes] });

    r = await withPanel(app, 'plugin:dialog|open', { defaultPath: files, directory: true }, 'Pick a folder', [
      { key: 'ctrl+l' },
      { type: path.join(files, 'sub') + '/' },
      { key: 'Return' },
    ]);
    assert.deepEqual(r, { ok: path.join(files, 'sub') });

    // The name field has the focus and holds the proposed name.
    r = await withPanel(app, 'plugin:dialog|save', { defaultPath: path.join(files, 'draft.md') }, 'Save as', [
      { key: 'ctrl+a' },
      { type: 'typed.md' },
      { key: 'Return' },
    ]);
    assert.deepEqual(r, { ok: path.join(files, 'typed.md') });

    r = await withPanel(app, 'plugin:dialog|open', { defaultPath: files }, 'Pick nothing', [{ key: 'Escape' }]);
    assert.deepEqual(r, { ok: null });
    r = await withPanel(app, 'plugin:dialog|save', { defaultPath: files }, 'Save nothing', [{ key: 'Escape' }]);
    assert.deepEqual(r, { ok: null });
  } finally {
    await app.close();
  }
});

test('saving over an existing file asks first', async () => {
  const dir = tempDir();
  const existing = path.join(dir, 'existing.md');
  writeFileSync(existing, 'keep\n');
  const app = await startApp({ binary });
  try {
    await app.cmd('POST', '/timeouts', { script: 120000 });
    const answer = app.execAsync(invokeScript, [
      'plugin:dialog|save',
      { options: { defaultPath: existing, title: 'Save over' } },
    ]);
    const { id } = await drive('Save over', [{ key: 'Return' }]);
    // The question is a window of its own; the panel has not answered yet.
    const asked = await Promise.race([answer.then(() => null), questionOf(id)]);
    assert.notEqual(asked, null, 'the panel answered without asking');
    // The question takes the keyboard; its default answer replaces the file.
    xdo('key', '--clearmodifiers', 'Return');
    assert.deepEqual(await answer, { ok: existing });
  } finally {
    await app.close();
  }
});

test("the page's alert and confirm are refused and never block", async () => {
  const app = await startApp({ binary });
  try {
    const r = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const warned = [];
      const warn = console.warn;
      console.warn = (...args) => warned.push(args.map(String).join(' '));
      const alerted = alert('hello');
      const confirmed = confirm('sure?');
      const end = Date.now() + 10000;
      const check = () => {
        if (warned.length < 2 && Date.now() < end) return setTimeout(check, 20);
        console.warn = warn;
        done({ alerted: alerted === undefined ? 'undefined' : alerted, confirmed, warned });
      };
      check();
    `);
    assert.equal(r.alerted, 'undefined');
    assert.equal(r.confirmed, false);
    assert.ok(r.warned.some((w) => w.includes('plugin:dialog|message not allowed')), JSON.stringify(r.warned));
    assert.ok(r.warned.some((w) => w.includes('plugin:dialog|confirm not allowed')), JSON.stringify(r.warned));
    // No prompt of the web view is left waiting.
    await assert.rejects(app.cmd('GET', '/alert/text'), /no such alert/);
  } finally {
    await app.close();
  }
});
