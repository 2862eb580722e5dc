// The invocation channel of the real window: what the page's arguments become on the
// native side and what its results look like in the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { binary, tempDir } from './support.mjs';

test('half a surrogate pair in an argument is written as U+FFFD and the rest of the text is kept', async () => {
  const dir = tempDir();
  const file = path.join(dir, 'export.md');
  const app = await startApp({ binary });
  try {
    const r = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const high = String.fromCharCode(0xd83d), low = String.fromCharCode(0xde00);
      const content = '# Chat\\nhalf ' + high + ' of ' + high + low + ' and ' + low + '.';
      window.__VARNOSIL_IPC__.invoke('write_text_file', { path: arguments[0], content })
        .then((v) => done({ ok: v }), (e) => done({ err: String(e) }));
    `, [file]);
    assert.deepEqual(r, { ok: null });
    assert.equal(readFileSync(file, 'utf8'), '# Chat\nhalf \uFFFD of \u{1F600} and \uFFFD.');
  } finally {
    await app.close();
  }
});

test('a tree entry reaches the page with its keys in the native order', async () => {
  const dir = tempDir();
  mkdirSync(path.join(dir, 'src'));
  writeFileSync(path.join(dir, 'src', 'main.ts'), '');
  const app = await startApp({ binary });
  try {
    const r = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      window.__VARNOSIL_IPC__.invoke('list_workspace_tree', { root: arguments[0], maxDepth: 2 })
        .then((entries) => done(entries.map((e) => Object.keys(e).join(','))), (e) => done({ err: String(e) }));
    `, [dir]);
    assert.deepEqual(r, ['path,depth,kind,name', 'path,depth,kind,name']);
  } finally {
    await app.close();
  }
});
