// The application shell in Chromium: start-up, routing, tabs and the failure view, with the
// native side emulated and the scripted fake agent behind it.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, serveStatic, SHIPPED_CSP, until, type StaticServer, type TestBrowser } from './harness';
import { DEV_DIST } from './build-specimen';
import { EmulatedNative, WEB_DIST, type Scenario } from './native';

let browser: TestBrowser;
let server: StaticServer;
let devServer: StaticServer;

beforeAll(async () => {
  browser = await launchBrowser();
  server = await serveStatic(WEB_DIST, { csp: SHIPPED_CSP });
  devServer = await serveStatic(DEV_DIST, { csp: SHIPPED_CSP });
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
  await devServer?.close();
});

const line = (o: object) => JSON.stringify(o);
const twoTabs = [
  line({ type: '$tab_opened', tabId: 'tab-a', workspaceDir: '/w/a', active: true }),
  line({ type: '$tab_opened', tabId: 'tab-b', workspaceDir: '/w/b' }),
  line({ type: '$ready', tabId: 'tab-a' }),
  line({ type: 'user.message', tabId: 'tab-a', id: 1, text: 'routed once' }),
];

async function open(scenario: Scenario, viewport?: { width: number; height: number }, dev = false) {
  const native = new EmulatedNative(scenario);
  const page = await browser.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const errors: string[] = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  await native.attach(page);
  await page.goto(dev ? devServer.url : server.url);
  return { native, page, errors };
}

const texts = (page: Page, sel: string) => page.$$eval(sel, (els) => els.map((e) => e.textContent ?? ''));

test('under strict mode a start sends one resync, routes each line once and mounts every tab', async () => {
  // The development build: strict mode mounts, unmounts and mounts again.
  const { native, page } = await open({ replies: [{ whenCmd: 'desktop_resync', send: twoTabs }] }, undefined, true);
  await until(() => texts(page, '[data-tab-id="tab-a"] .msg.user .msg-text').then((t) => t.length > 0), 'the message');
  await new Promise((r) => setTimeout(r, 200));
  expect(await texts(page, '[data-tab-id="tab-a"] .msg.user .msg-text')).toEqual(['routed once']);
  expect(await page.$$eval('[data-tab-id]', (els) => els.map((e) => [e.getAttribute('data-tab-id'), (e as HTMLElement).hidden])))
    .toEqual([['tab-a', false], ['tab-b', true]]);
  const sent = native.record();
  expect(sent.filter((l) => l === '{"cmd":"desktop_resync"}')).toHaveLength(1);
  expect(sent).toContain('{"cmd":"tab_activate","tabId":"tab-a"}');
  expect(native.invocations.filter((i) => i.cmd === 'rpc_spawn')).toHaveLength(1);
  // The entry script's start went from the first mount to the second: one set of subscriptions.
  const rpcListens = native.invocations.filter((i) => i.cmd === 'plugin:event|listen' && String(i.args.event).startsWith('rpc:'));
  expect(rpcListens).toHaveLength(3);

  await page.keyboard.press('Control+Tab');
  await until(() => native.record().includes('{"cmd":"tab_activate","tabId":"tab-b"}'), 'tab_activate of the second tab');
  expect(await page.$eval('[data-tab-id="tab-b"]', (e) => (e as HTMLElement).hidden)).toBe(false);
  await page.keyboard.press('Control+T');
  await until(() => native.record().includes('{"cmd":"tab_open"}'), 'tab_open');
  native.dispose();
  await page.close();
});

test('a tab closed and opened again under its id in one delivery shows the new conversation', async () => {
  const { native, page } = await open({ replies: [{ whenCmd: 'desktop_resync', send: twoTabs }] });
  const shown = () => texts(page, '[data-tab-id="tab-a"] .msg.user .msg-text');
  await until(() => shown().then((t) => t.includes('routed once')), 'the first conversation');
  await native.emit(
    ['rpc:event', { data: line({ type: '$tab_closed', tabId: 'tab-a' }) }],
    ['rpc:event', { data: line({ type: '$tab_opened', tabId: 'tab-a', workspaceDir: '/w/a', active: true }) }],
    ['rpc:event', { data: line({ type: '$ready', tabId: 'tab-a' }) }],
    ['rpc:event', { data: line({ type: 'user.message', tabId: 'tab-a', id: 7, text: 'a new conversation' }) }],
  );
  await until(() => shown().then((t) => t.includes('a new conversation')), 'the new conversation');
  expect(await shown()).toEqual(['a new conversation']);
  // Later events reach it too.
  await native.emit(['rpc:event', { data: line({ type: 'user.message', tabId: 'tab-a', id: 8, text: 'and more' }) }]);
  await until(() => shown().then((t) => t.includes('and more')), 'a later event');
  native.dispose();
  await page.close();
});

test('the agent ending shows the end in every tab and nothing restarts it', async () => {
  const { native, page } = await open({ replies: [{ whenCmd: 'desktop_resync', send: twoTabs }] });
  await until(() => texts(page, '.msg.user .msg-text').then((t) => t.length > 0), 'tabs');
  native.kill();
  await until(() => texts(page, '[data-tab-id="tab-b"] .warn-card .ds').then((t) => t.length > 0), 'the exit card in the hidden tab');
  expect((await texts(page, '[data-tab-id="tab-a"] .warn-card .ds'))[0]).toMatch(/varnosil exited/);
  await new Promise((r) => setTimeout(r, 300));
  expect(native.spawnCount).toBe(1);
  await page.close();
});

test('an early end and a failed spawn show the failure view with standard error; Retry starts afresh', async () => {
  const { native, page, errors } = await open({ steps: [{ stderr: 'early trouble\n' }, { exit: 3 }] });
  const details = () => page.$eval('.startup-failure pre', (e) => e.textContent).catch(() => null);
  await until(async () => (await details()) === 'varnosil exited (code 3)\nearly trouble', 'the exit details');

  native.failSpawn('node not found in PATH or only stub binaries present.');
  await page.click('.startup-failure button');
  await until(async () => (await details()) === 'node not found in PATH or only stub binaries present.', 'the spawn error');

  native.failSpawn(null);
  native.setScenario({ replies: [{ whenCmd: 'desktop_resync', send: twoTabs }] });
  await page.click('.startup-failure button');
  await until(() => texts(page, '.msg.user .msg-text').then((t) => t.length > 0), 'tabs after Retry');
  // The earlier attempts' subscriptions are gone: a line reaches the tab once.
  await native.emit(['rpc:event', { data: line({ type: 'user.message', tabId: 'tab-a', id: 2, text: 'after retry' }) }]);
  await until(() => texts(page, '.msg.user .msg-text').then((t) => t.includes('after retry')), 'the line');
  await new Promise((r) => setTimeout(r, 100));
  expect((await texts(page, '.msg.user .msg-text')).filter((t) => t === 'after retry')).toHaveLength(1);
  expect(native.record().filter((l) => l === '{"cmd":"desktop_resync"}')).toHaveLength(1);
  expect(errors.filter((e) => e.includes('bad rpc:event line'))).toEqual([]);
  native.dispose();
  await page.close();
});

test('reload keys and the context menu are blocked in the production build', async () => {
  const { native, page } = await open({ steps: [] });
  const prevented = await page.evaluate(() => {
    const key = (init: KeyboardEventInit) => !window.dispatchEvent(new KeyboardEvent('keydown', { ...init, cancelable: true }));
    return {
      f5: key({ key: 'F5' }),
      ctrlR: key({ key: 'r', ctrlKey: true }),
      metaR: key({ key: 'R', metaKey: true }),
      plainR: key({ key: 'r' }),
      menu: !document.body.dispatchEvent(new MouseEvent('contextmenu', { cancelable: true, bubbles: true })),
      platform: document.documentElement.getAttribute('data-platform'),
    };
  });
  expect(prevented).toEqual({ f5: true, ctrlR: true, metaR: true, plainR: false, menu: true, platform: 'default' });
  native.dispose();
  await page.close();
});

test('side panels collapse as the window narrows', async () => {
  const { native, page } = await open({ replies: [{ whenCmd: 'desktop_resync', send: twoTabs }] }, { width: 1300, height: 800 });
  await until(() => page.$('.app'), 'the shell');
  const flags = () => page.$eval('.app', (e) => [e.getAttribute('data-side-collapsed'), e.getAttribute('data-ctx-collapsed')]);
  expect(await flags()).toEqual([null, null]);
  await page.setViewportSize({ width: 1000, height: 800 });
  await until(async () => (await flags())[1] === 'true', 'compact');
  expect(await flags()).toEqual([null, 'true']);
  await page.setViewportSize({ width: 700, height: 800 });
  await until(async () => (await flags())[0] === 'true', 'narrow');
  await page.setViewportSize({ width: 1300, height: 800 });
  await until(async () => (await flags())[0] === null && (await flags())[1] === null, 'wide again');
  // The user's own toggles, remembered: Mod+B the left panel, Mod+Alt+B the right one.
  await page.keyboard.press('Control+B');
  await until(async () => (await flags())[0] === 'true', 'Mod+B');
  await page.keyboard.press('Control+Alt+B');
  await until(async () => (await flags())[1] === 'true', 'Mod+Alt+B');
  expect(await page.evaluate(() => [localStorage.getItem('varnosil.sideCollapsed'), localStorage.getItem('varnosil.ctxCollapsed')]))
    .toEqual(['1', '1']);
  native.dispose();
  await page.close();
});

test('an offered update shows the banner; Install downloads with progress and relaunches', async () => {
  const calls: string[] = [];
  let native!: EmulatedNative;
  native = new EmulatedNative({ steps: [] }, async (cmd, args) => {
    calls.push(cmd);
    if (cmd === 'plugin:updater|check') return { version: '0.54.0', currentVersion: '0.53.0' };
    if (cmd === 'plugin:updater|download_and_install') {
      const channel = String(args.onEvent);
      await native.emit([channel, { event: 'Started', data: { contentLength: 4096 } }]);
      await native.emit([channel, { event: 'Progress', data: { chunkLength: 2048 } }]);
      await native.emit([channel, { event: 'Progress', data: { chunkLength: 2048 } }]);
      await native.emit([channel, { event: 'Finished' }]);
      return null;
    }
    if (cmd === 'plugin:process|restart') return null;
    throw `command ${cmd} not found`;
  });
  const page = await browser.newPage();
  await native.attach(page);
  await page.goto(server.url);
  await until(() => page.$('.update-overlay'), 'the banner');
  expect(await page.textContent('.update-overlay-title')).toBe('New version available · 0.53.0 → 0.54.0');
  await page.click('.update-overlay button.primary');
  await until(() => calls.includes('plugin:process|restart'), 'the relaunch');
  expect(calls.filter((c) => c.startsWith('plugin:updater|'))).toEqual(['plugin:updater|check', 'plugin:updater|download_and_install']);
  native.dispose();
  await page.close();
});

test('Later removes the banner; a failed check shows nothing', async () => {
  const offered = new EmulatedNative({ steps: [] }, (cmd) => {
    if (cmd === 'plugin:updater|check') return { version: '0.54.0', currentVersion: '0.53.0' };
    throw `command ${cmd} not found`;
  });
  const page = await browser.newPage();
  await offered.attach(page);
  await page.goto(server.url);
  await until(() => page.$('.update-overlay'), 'the banner');
  await page.click('.update-overlay button:not(.primary)');
  await until(async () => (await page.$('.update-overlay')) === null, 'the banner to go');
  offered.dispose();
  await page.close();

  const failing = new EmulatedNative({ steps: [] });
  const p2 = await browser.newPage();
  await failing.attach(p2);
  await p2.goto(server.url);
  await until(() => failing.invocations.some((i) => i.cmd === 'plugin:updater|check'), 'the check');
  await new Promise((r) => setTimeout(r, 200));
  expect(await p2.$('.update-overlay')).toBeNull();
  failing.dispose();
  await p2.close();
});
