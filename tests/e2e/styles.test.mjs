// The shipped fonts inside the real WebKitGTK window; the gallery (gallery.test.mjs) shows
// the stylesheet in every style.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './webdriver.mjs';
import { binary } from './support.mjs';

test('fonts load from our own origin under the policy (KaTeX loads with the first maths)', async () => {
  const app = await startApp({ binary });
  try {
    // The faces are declared by the interface's stylesheet, which loads with its code.
    await app.waitFor(`return document.getElementById('root')?.childElementCount > 0;`, [], 60000);
    const result = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI));
      const faces = ['16px "Geist"', '16px "Geist Mono"', '16px "Inter"'];
      Promise.all(faces.map((f) => document.fonts.load(f))).then(() => {
        const loaded = [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, ''));
        done({ loaded: [...new Set(loaded)], violations });
      }, (e) => done({ error: String(e) }));
    `);
    for (const family of ['Geist', 'Geist Mono', 'Inter']) assert.ok(result.loaded.includes(family), family);
    assert.deepEqual(result.violations, []);
  } finally {
    await app.close();
  }
});

test('Chinese text is drawn with a CJK face, the language picker’s own name included', async () => {
  const app = await startApp({ binary });
  try {
    const widths = await app.exec(`
      const measure = (text, family) => {
        const s = document.createElement('span');
        s.textContent = text;
        s.style.cssText = 'position:fixed;left:0;top:0;font-size:20px;white-space:pre;font-family:' + family;
        document.body.appendChild(s);
        const w = s.getBoundingClientRect().width;
        s.remove();
        return w;
      };
      const stack = getComputedStyle(document.body).fontFamily;
      return {
        // A face with Latin glyphs of its own draws "mmmiii" unlike the monospace fallback.
        cjkLatin: measure('mmmiii', '"Noto Sans CJK SC", monospace'),
        monoLatin: measure('mmmiii', 'monospace'),
        inStack: measure('简体中文', stack),
        inCjk: measure('简体中文', '"Noto Sans CJK SC"'),
      };
    `);
    assert.notEqual(widths.cjkLatin, widths.monoLatin, `no CJK face is installed: ${JSON.stringify(widths)}`);
    assert.equal(widths.inStack, widths.inCjk, JSON.stringify(widths));
    assert.ok(widths.inCjk >= 4 * 18, JSON.stringify(widths));
  } finally {
    await app.close();
  }
});
