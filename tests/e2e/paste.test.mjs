// Pasting into the composer of the real window: the clipboard filled by xclip, Ctrl+V typed
// by xdotool.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fillClipboard, startWithComposer, TEXTAREA, xdo } from './composer-window.mjs';
import { pngOfSize } from './png.mjs';
import { tempDir, until } from './support.mjs';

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
    // Over two megabytes, so that it crosses in pieces both ways, the last one short.
    writeFileSync(png, pngOfSize(2.5 * 1024 * 1024));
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
    await until(async () => (await draft(app)) === `${text}and wörds`, 30000, 'the pasted text');
    // The text paste reads the clipboard for an image once more, just after its paste. A read
    // started later is answered after it: once that one has found no image, so has the paste's,
    // and the clipboard can change.
    const later = await app.execAsync(`const done = arguments[arguments.length - 1];
      setTimeout(() => window.__VARNOSIL_IPC__.clipboardImage(1024).then(done, (e) => done(String(e))), 0);`);
    assert.equal(later, null);
    release();
    // A second image after the text: the text paste saved nothing.
    const second = path.join(tmp, 'second.png');
    writeFileSync(second, pngOfSize(1024));
    release = await fillClipboard(second, 'image/png');
    xdo('key', '--clearmodifiers', 'ctrl+v');
    const after = await until(async () => {
      const d = await draft(app);
      return d.startsWith(`${text}and wörds @`) && d.endsWith(' ') && d;
    }, 30000, 'the second mention in the draft');
    release();
    const files = saved(folder);
    assert.equal(files.length, 2, files.join(', '));
    const next = files.find((f) => f !== file);
    assert.equal(after, `${text}and wörds @${path.join(folder, next)} `);
    assert.ok(readFileSync(path.join(folder, next)).equals(readFileSync(second)));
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
