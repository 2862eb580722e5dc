// Placement and drags under the interface zoom in the real window: the workspace picker
// opens 6 px (zoomed) below the sidebar's button and a 100 px pointer drag moves the
// panel edge 100 px on screen, at every font scale. Pointer input comes from xdotool.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startApp } from './webdriver.mjs';
import { agentCli, binary, tempDir, until } from './support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdo = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
const line = (o) => JSON.stringify(o);

// Rectangles in the page's own units, with the factors that turn them into window pixels:
// `k` rectangle units per CSS pixel (a probe of 100 CSS px), `z` the zoom in force.
const measure = `
  const z = parseFloat(document.documentElement.style.zoom) || 1;
  const probe = document.createElement('div');
  probe.style.cssText = 'position:fixed;left:0;top:0;width:100px;height:10px';
  document.body.appendChild(probe);
  const k = probe.getBoundingClientRect().width / 100;
  probe.remove();
  const r = (s) => { const e = document.querySelector(s); if (!e) return null; const b = e.getBoundingClientRect(); return { left: b.left, top: b.top, bottom: b.bottom, width: b.width, height: b.height }; };
  return { z, k, btn: r('.workspace-btn'), pop: r('.wd-pop'), side: r('.sidebar'), handle: r('.resize-handle[data-side="left"]') };
`;

test('popover placement and panel drags follow the pointer at zoom 0.875, 1 and 1.125', { timeout: 180000 }, async () => {
  const dir = tempDir();
  const scenario = {
    onEof: 'linger',
    replies: [
      {
        whenCmd: 'desktop_resync',
        send: [
          line({ type: '$tab_opened', tabId: 'z', workspaceDir: '/w/zoom', active: true }),
          line({ type: '$ready', tabId: 'z' }),
          line({ type: '$settings', tabId: 'z', reasoningEffort: 'high', editMode: 'review', budgetUsd: null, workspaceDir: '/w/zoom', recentWorkspaces: ['/w/zoom', '/w/other'], model: 'm', version: '1' }),
        ],
      },
    ],
  };
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(dir, scenario) } });
  try {
    await app.waitFor('return !!document.querySelector(\'.app[data-ready="true"] .workspace-btn\')', [], 30000);
    await app.waitFor("return !document.querySelector('.splash')", [], 30000);
    // Geometry, not motion: an opening animation left on its first frame would shift the picker.
    await app.exec("const s = document.createElement('style'); s.textContent = '*, *::before, *::after { animation: none !important; }'; document.head.appendChild(s);");
    const win = await app.windowRect();
    // The measure once it meets `ok` and holds between two readings.
    const settled = async (ok, what) => {
      let last = null;
      return until(async () => {
        const now = await app.exec(measure);
        const same = last && ok(now) && now.side.width === last.side.width;
        last = now;
        if (!same) await sleep(150);
        return same && now;
      }, 10000, what);
    };
    // Window pixels of a point in rectangle units.
    const screen = (m, x, y) => [Math.round(win.x + (x * m.z) / m.k), Math.round(win.y + (y * m.z) / m.k)];
    for (const z of [0.875, 1, 1.125]) {
      await app.exec(`document.documentElement.style.setProperty('zoom', '${z}')`);
      await sleep(400);
      let m = await app.exec(measure);
      assert.equal(m.z, z);

      const at = screen(m, m.btn.left + m.btn.width / 2, m.btn.top + m.btn.height / 2);
      // A click that opened it late must not be followed by one that closes it again:
      // click again only when one has shown nothing for seconds.
      await until(async () => {
        xdo('mousemove', ...at);
        await sleep(200);
        xdo('click', 1);
        return app.waitFor("return !!document.querySelector('.wd-pop')", [], 8000).then(() => true, () => false);
      }, 20000, `zoom ${z}: the picker opened by a click at ${at}`);
      // The opening animation slides it in: measure where it comes to rest.
      let last = null;
      m = await until(async () => {
        await sleep(150);
        const now = await app.exec(measure);
        const same = last && now.pop.top === last.pop.top;
        last = now;
        return same && now;
      }, 10000, 'the picker at rest');
      const gap = (m.pop.top - m.btn.bottom) / m.k;
      assert.ok(Math.abs(gap - 6) < 0.5, `zoom ${z}: the picker is ${gap} CSS px below its button (${JSON.stringify(m)} ${await app.exec("return document.querySelector('.wd-pop').getAttribute('style')")})`);
      assert.ok(Math.abs(m.pop.left - m.btn.left) / m.k < 0.5, `zoom ${z}: the picker's left edge`);
      xdo('key', 'Escape');
      await app.waitFor("return !document.querySelector('.wd-pop')", [], 10000);

      // First 40 px narrower, so that 100 px more stays under the 40 % cap of a small screen.
      const wide = m.side.width;
      const [px, py] = screen(m, m.handle.left + m.handle.width / 2, m.handle.top + m.handle.height / 2);
      xdo('mousemove', px, py);
      await sleep(150);
      xdo('mousedown', 1);
      await sleep(150);
      xdo('mousemove', px - 20, py);
      xdo('mousemove', px - 40, py);
      await sleep(150);
      xdo('mouseup', 1);
      // On a busy machine the drag lands late: measure from where it comes to rest.
      m = await settled((now) => now.side.width < wide, `zoom ${z}: the sidebar narrower`);
      const before = (m.side.width * m.z) / m.k;
      const [hx, hy] = screen(m, m.handle.left + m.handle.width / 2, m.handle.top + m.handle.height / 2);
      xdo('mousemove', hx, hy);
      await sleep(150);
      xdo('mousedown', 1);
      await sleep(150);
      for (let i = 1; i <= 10; i++) {
        xdo('mousemove', hx + i * 10, hy);
        await sleep(30);
      }
      await sleep(150);
      xdo('mouseup', 1);
      let grown = 0;
      await until(async () => {
        const after = await app.exec(measure);
        grown = (after.side.width * after.z) / after.k - before;
        return Math.abs(grown - 100) < 1.5;
      }, 10000, `zoom ${z}: the sidebar 100 px wider on screen`).catch((e) => {
        throw new Error(`${e.message}: it grew ${grown} px from ${before} (handle at ${hx},${hy})`);
      });
      // Back to where it was, for the next zoom.
      const back = await app.exec(measure);
      const [bx, by] = screen(back, back.handle.left + back.handle.width / 2, back.handle.top + back.handle.height / 2);
      xdo('mousemove', bx, by);
      xdo('mousedown', 1);
      xdo('mousemove', bx - 30, by);
      xdo('mousemove', bx - 60, by);
      xdo('mouseup', 1);
      await settled((now) => now.side.width < back.side.width, `zoom ${z}: the sidebar back`);
    }
  } finally {
    await app.close();
  }
});
