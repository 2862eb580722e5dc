// Workspace commands through the real window: pasted images and their purge at start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { binary, tempDir, until } from './support.mjs';

test('a start purges day-old pasted images and keeps fresh ones; the page saves a Uint8Array', async () => {
  const tmp = tempDir();
  const folder = path.join(tmp, 'varnosil-pasted-images');
  mkdirSync(folder, { mode: 0o700 });
  const old = path.join(folder, 'varnosil-pasted-1.png');
  const fresh = path.join(folder, 'varnosil-pasted-2.png');
  writeFileSync(old, 'old');
  writeFileSync(fresh, 'fresh');
  const twoDaysAgo = Date.now() / 1000 - 2 * 86400;
  utimesSync(old, twoDaysAgo, twoDaysAgo);

  const app = await startApp({ binary, env: { TMPDIR: tmp } });
  try {
    await until(() => !existsSync(old), 10000, 'the old image to be purged');
    assert.ok(existsSync(fresh));
    const saved = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const bytes = new Uint8Array([137, 80, 78, 71, 0, 255]);
      window.__VARNOSIL_IPC__.invoke('save_clipboard_image', { bytes, extension: ' .PNG ' })
        .then((p) => done({ ok: p }), (e) => done({ err: String(e) }));
    `);
    assert.ok(saved.ok, JSON.stringify(saved));
    assert.equal(path.dirname(saved.ok), folder);
    assert.match(path.basename(saved.ok), /^varnosil-pasted-\d+\.png$/);
    assert.deepEqual([...readFileSync(saved.ok)], [137, 80, 78, 71, 0, 255]);
    assert.equal(statSync(folder).mode & 0o777, 0o700);
  } finally {
    await app.close();
  }
});
