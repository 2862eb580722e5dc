// Links that would open a new window go to the system's handler, in the real window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { binary, invokeScript, tempDir, until } from './support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A desktop entry that appends its argument to a file, the default for web and mail addresses. */
function recordingHandler(dir) {
  const record = path.join(dir, 'record.txt');
  const script = path.join(dir, 'bin', 'record');
  mkdirSync(path.dirname(script), { recursive: true });
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  const types = ['x-scheme-handler/https', 'x-scheme-handler/http', 'x-scheme-handler/mailto', 'x-scheme-handler/tel'];
  mkdirSync(path.join(dir, 'data', 'applications'), { recursive: true });
  writeFileSync(
    path.join(dir, 'data', 'applications', 'varnosil-test-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=${script} %u\nMimeType=${types.join(';')};\n`,
  );
  mkdirSync(path.join(dir, 'config'), { recursive: true });
  writeFileSync(
    path.join(dir, 'config', 'mimeapps.list'),
    `[Default Applications]\n${types.map((t) => `${t}=varnosil-test-recorder.desktop`).join('\n')}\n`,
  );
  return {
    env: {
      XDG_DATA_HOME: path.join(dir, 'data'),
      XDG_CONFIG_HOME: path.join(dir, 'config'),
      XDG_CACHE_HOME: path.join(dir, 'cache'),
      XDG_DATA_DIRS: '/usr/local/share:/usr/share',
      XDG_CURRENT_DESKTOP: '',
      // No session bus: nothing is started on one for this test.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(dir, 'no-bus')}`,
    },
    lines: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []),
  };
}

test('new-window link clicks reach the system handler and the view stays', async () => {
  const handler = recordingHandler(tempDir());
  const app = await startApp({ binary, env: handler.env });
  try {
    await app.waitFor('return document.readyState === "complete"');
    const start = await app.exec(`
      window.__stayed = true;
      let top = 0;
      for (const [id, href, target] of arguments[0]) {
        const a = document.createElement('a');
        a.id = id;
        a.href = href;
        if (target) a.target = target;
        a.textContent = id;
        a.style.cssText = 'position:fixed;left:0;z-index:2147483647;display:block;background:#fff;padding:4px;top:' + (top += 28) + 'px';
        document.body.appendChild(a);
      }
      document.getElementById('handled').addEventListener('click', (e) => e.preventDefault());
      return location.href;
    `, [[
      ['blank', 'https://example.test/blank?x=1', '_blank'],
      ['ctrl', 'http://example.test/ctrl', ''],
      ['shift', 'https://example.test/shift#top', ''],
      ['plain', 'https://example.test/plain', ''],
      ['meta', 'https://example.test/meta', '_blank'],
      ['alt', 'https://example.test/alt', '_blank'],
      ['middle', 'https://example.test/middle', '_blank'],
      ['handled', 'https://example.test/handled', '_blank'],
      ['script', 'javascript:void(0)', '_blank'],
      ['ftp', 'ftp://example.test/file', '_blank'],
      ['mail', 'mailto:a@example.test', '_blank'],
    ]]);

    // Clicks the page script must leave alone, and a mail link it takes but the opener refuses.
    await app.exec(`
      const click = (id, init) => document.getElementById(id).dispatchEvent(
        new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init }));
      click('plain', {});
      click('meta', { metaKey: true });
      click('alt', { altKey: true });
      click('middle', { button: 1 });
      click('handled', {});
      click('script', {});
      click('ftp', {});
      click('mail', {});
    `);
    // A real click on a target="_blank" link, then modified clicks on ordinary links.
    const blank = await app.cmd('POST', '/element', { using: 'css selector', value: '#blank' });
    await app.cmd('POST', `/element/${Object.values(blank)[0]}/click`, {});
    await app.exec(`
      const click = (id, init) => document.getElementById(id).dispatchEvent(
        new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init }));
      click('ctrl', { ctrlKey: true });
      click('shift', { shiftKey: true });
    `);
    const expected = ['http://example.test/ctrl', 'https://example.test/blank?x=1', 'https://example.test/shift#top'];
    await until(() => expected.every((u) => handler.lines().includes(u)), 20000, 'the handler to record the links');
    // Anything else would have reached the handler by now.
    await sleep(1000);
    assert.deepEqual(handler.lines().sort(), expected);
    assert.equal(await app.exec('return location.href'), start);
    assert.equal(await app.exec('return window.__stayed === true'), true);

    // The page may ask for web addresses only.
    assert.deepEqual(await app.execAsync(invokeScript, ['plugin:opener|open_url', { url: 'mailto:a@example.test' }]), {
      err: 'not allowed to open url mailto:a@example.test',
    });
    assert.deepEqual(await app.execAsync(invokeScript, ['plugin:opener|open_url', { url: 'HTTPS://EXAMPLE.TEST/' }]), {
      ok: null,
    });
    await until(() => handler.lines().includes('HTTPS://EXAMPLE.TEST/'), 20000, 'the direct address');
  } finally {
    await app.close();
  }
});
