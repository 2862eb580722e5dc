// Side panels and popovers in Chromium with real layout and real input: long lists that
// draw only the rows in view, popover placement and panel drags under every zoom, and
// the Escape that closes a popover without stopping the turn.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, serveStatic, SHIPPED_CSP, until, type StaticServer, type TestBrowser } from './harness';
import { EmulatedNative, WEB_DIST } from './native';

let browser: TestBrowser;
let server: StaticServer;

beforeAll(async () => {
  browser = await launchBrowser();
  server = await serveStatic(WEB_DIST, { csp: SHIPPED_CSP });
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const TAB = 'tab-p';
const line = (o: object) => JSON.stringify(o);
const settings = (over: Record<string, unknown> = {}) => ({
  type: '$settings',
  tabId: TAB,
  reasoningEffort: 'high',
  editMode: 'review',
  budgetUsd: null,
  workspaceDir: '/w/project',
  recentWorkspaces: [],
  model: 'm-flash',
  version: '1',
  ...over,
});
const session = (i: number, name = `s-${i}`) => ({ name, summary: `Session number ${i}`, messageCount: i % 50, mtime: '2026-01-01T00:00:00Z' });

interface Opened {
  page: Page;
  native: EmulatedNative;
  opened: string[];
  /** Errors the page has thrown. */
  errors: string[];
  emit(...events: object[]): Promise<void>;
  close(): Promise<void>;
}

async function open(
  opts: {
    viewport?: { width: number; height: number };
    zoom?: 'small' | 'medium' | 'large';
    storage?: Record<string, string>;
    settings?: Record<string, unknown>;
    /** Runs in the page before its own scripts. */
    init?: () => void;
  } = {},
): Promise<Opened> {
  const opened: string[] = [];
  const native = new EmulatedNative(
    {
      onEof: 'linger',
      replies: [
        {
          whenCmd: 'desktop_resync',
          send: [
            line({ type: '$tab_opened', tabId: TAB, workspaceDir: '/w/project', active: true }),
            line({ type: '$ready', tabId: TAB }),
            line(settings(opts.settings)),
          ],
        },
      ],
    },
    (cmd, args) => {
      if (cmd === 'plugin:opener|open_path') {
        opened.push(String(args.path));
        return null;
      }
      return null;
    },
  );
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewportSize(opts.viewport ?? { width: 1400, height: 900 });
  const storage = { 'varnosil.splash.shown': '1', ...(opts.zoom ? { 'varnosil.fontScale': opts.zoom } : {}), ...opts.storage };
  // Pages of this context share one origin: each starts with only its own stored values.
  await page.addInitScript((s) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(s)) (k.includes('splash') ? sessionStorage : localStorage).setItem(k, v);
  }, storage);
  if (opts.init) await page.addInitScript(opts.init);
  await native.attach(page);
  await page.goto(server.url);
  await page.waitForSelector(`.app[data-tab-id="${TAB}"][data-ready="true"]`, { timeout: 20000 });
  return {
    page,
    native,
    opened,
    errors,
    emit: (...events) => native.emit(...events.map((e) => ['rpc:event', { data: line({ tabId: TAB, ...e }) }] as [string, unknown])),
    async close() {
      native.dispose();
      await page.close();
    },
  };
}

const sent = (native: EmulatedNative) => native.record().map((l) => JSON.parse(l) as Record<string, unknown>);
const settled = (page: Page, sel: string) =>
  page.waitForFunction((s) => {
    const el = document.querySelector(s);
    return !!el && el.getAnimations({ subtree: true }).every((a) => a.playState !== 'running');
  }, sel);
type Box = { left: number; top: number; right: number; bottom: number; width: number; height: number };
const box = (page: Page, sel: string): Promise<Box> =>
  page.$eval(sel, (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  });

describe('long lists draw only the rows in view', () => {
  test('with 5,000 sessions the last one is reached by search and by scrolling, and loads', async () => {
    const app = await open();
    const { page, native } = app;
    await app.emit({ type: '$sessions', items: Array.from({ length: 5000 }, (_, i) => session(i + 1)) });
    await until(() => page.$$eval('.session-item', (els) => els.length > 0), 'rows');
    expect(await page.textContent('.side-section .count')).toBe('5000');
    expect(await page.$$eval('.session-item', (els) => els.length)).toBeLessThan(100);

    await page.fill('.search-row input', 'number 5000');
    await until(async () => (await page.$$eval('.session-item .title', (els) => els.map((e) => e.textContent))).join() === 'Session number 5000', 'the match');
    await page.fill('.search-row input', '');

    // Scrolling with the wheel to the end of the list.
    await page.hover('.session-list');
    await until(async () => {
      await page.mouse.wheel(0, 20000);
      return page.$('.session-item[title="s-5000"]');
    }, 'the last row');
    await page.click('.session-item[title="s-5000"]');
    await until(() => sent(native).some((c) => c.cmd === 'session_load' && c.name === 's-5000'), 'session_load');
    await app.close();
  });

  test('with 20,000 files a file deep in the tree opens through the opener', async () => {
    const app = await open();
    const { page } = app;
    const paths = Array.from({ length: 20000 }, (_, i) => `src/pkg${i % 40}/deep/er/file-${String(i).padStart(5, '0')}.ts`);
    await app.emit(
      { type: 'model.turn.started', turn: 1, model: 'm' },
      { type: 'tool.intent', turn: 1, callId: 'c1', name: 'multi_edit', args: JSON.stringify({ edits: paths.map((path) => ({ path })) }) },
    );
    await until(() => page.$('.tree .node'), 'the tree');
    expect(await page.textContent('.ctx-block:has(.tree) .h .right')).toBe('20000 files');
    expect(await page.$$eval('.tree .node', (els) => els.length)).toBeLessThan(150);
    const last = 'src/pkg9/deep/er/file-19969.ts';
    await page.hover('.ctx-body');
    await until(async () => {
      await page.mouse.wheel(0, 40000);
      return page.$(`.tree .node[title="${last}"]`);
    }, 'the last file', 60000);
    await page.hover(`.tree .node[title="${last}"]`);
    await page.click(`.tree .node[title="${last}"] .tree-action[aria-label^="Open file"]`);
    await until(() => app.opened.includes(`/w/project/${last}`), 'open_path');
    await app.close();
  });

  test('Tab in the workspace picker walks every folder to the last one, and Enter picks it', async () => {
    const recent = Array.from({ length: 120 }, (_, i) => `/w/folder-${i}`);
    const app = await open({ settings: { recentWorkspaces: recent } });
    const { page, native } = app;
    await page.click('.workspace-btn');
    await page.waitForSelector('.wd-search');
    await until(() => page.evaluate(() => document.activeElement?.classList.contains('wd-search')), 'the field focused');
    expect(await page.$$eval('.wd-row', (els) => els.length)).toBeLessThan(60);
    // Tabs sent back to back, faster than frames: each must find the next row in the page.
    await page.evaluate(() => {
      const w = window as unknown as { reached: string[] };
      w.reached = [];
      document.addEventListener('focusin', (e) => w.reached.push((e.target as Element).getAttribute('title') ?? ''));
    });
    const focusedTitle = () => page.evaluate(() => document.activeElement?.getAttribute('title') ?? null);
    await Promise.all(recent.map(() => page.keyboard.press('Tab')));
    const reached = await page.evaluate(() => (window as unknown as { reached: string[] }).reached);
    expect(reached).toEqual(recent);
    expect(await focusedTitle()).toBe('/w/folder-119');
    const focused = await box(page, '.wd-row:focus');
    const list = await box(page, '.wd-list');
    expect(focused.bottom).toBeLessThanOrEqual(list.bottom + 1);
    await page.keyboard.press('Enter');
    await until(() => sent(native).some((c) => c.cmd === 'settings_save' && c.workspaceDir === '/w/folder-119'), 'settings_save');
    await app.close();
  }, 240_000);

  test('Tab and Shift+Tab stay inside the workspace picker and the settings dialog', async () => {
    const app = await open({ settings: { recentWorkspaces: ['/w/a', '/w/b', '/w/c'] } });
    const { page } = app;
    // Every element the focus lands on, and whether it was inside the open surface.
    await page.evaluate(() => {
      const w = window as unknown as { landed: { inside: boolean; what: string }[]; surface: string };
      w.landed = [];
      document.addEventListener('focusin', (e) => {
        const el = e.target as Element;
        w.landed.push({ inside: el.closest(w.surface) !== null, what: el.className || el.tagName });
      });
    });
    const walk = async (surface: string, keys: string[]) => {
      await page.evaluate((sel) => {
        const w = window as unknown as { landed: unknown[]; surface: string };
        w.landed = [];
        w.surface = sel;
      }, surface);
      // Back to back, as a held key sends them.
      await Promise.all(keys.map((k) => page.keyboard.press(k)));
      return page.evaluate(() => (window as unknown as { landed: { inside: boolean; what: string }[] }).landed);
    };
    const focusedClass = () => page.evaluate(() => document.activeElement?.className ?? '');

    await page.click('.workspace-btn');
    await until(() => page.evaluate(() => document.activeElement?.classList.contains('wd-search')), 'the field focused');
    // Field, three folders, the browse button, and round again; then backwards from the field.
    let landed = await walk('.wd-pop', Array(10).fill('Tab'));
    expect(landed.map((l) => l.what)).toEqual([...Array(3).fill('wd-row'), 'btn', 'wd-search', ...Array(3).fill('wd-row'), 'btn', 'wd-search']);
    landed = await walk('.wd-pop', ['Shift+Tab']);
    expect(await focusedClass()).toBe('btn');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.wd-pop', { state: 'detached' });

    await page.keyboard.press('Control+,');
    await page.waitForSelector('.settings', { timeout: 20000 });
    // More presses than the dialog has controls, so each walk goes round at least once.
    const controls = await page.$$eval('.settings :is(button, input, select, textarea, a[href], [tabindex])', (els) => els.length);
    for (const key of ['Tab', 'Shift+Tab']) {
      landed = await walk('.settings', Array(controls + 5).fill(key));
      expect(landed.length).toBe(controls + 5);
      expect(landed.filter((l) => !l.inside)).toEqual([]);
    }
    expect(app.errors).toEqual([]);
    await app.close();
  }, 120_000);
});

describe.each([
  ['small', 0.875],
  ['medium', 1],
  ['large', 1.125],
] as const)('at zoom %s (%f)', (scale, z) => {
  test('each popover opens 6 px (zoomed) from its anchor; clamped ones stay inside the window', async () => {
    // Wide enough at every zoom for the status bar's workspace segment, which gives way in a narrower window.
    const W = 1000;
    const app = await open({ zoom: scale, viewport: { width: W, height: 700 } });
    const { page } = app;
    await app.emit({ type: '$sessions', items: [session(1), session(2)] });
    const near = (a: number, b: number, what: string) => expect(Math.abs(a - b), `${what}: ${a} vs ${b}`).toBeLessThan(1);

    // Below the sidebar's workspace button.
    await page.click('.workspace-btn');
    await settled(page, '.wd-pop');
    let anchor = await box(page, '.workspace-btn');
    let pop = await box(page, '.wd-pop');
    near(pop.top - anchor.bottom, 6 * z, 'below the button');
    near(pop.left, anchor.left, 'at its left');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.wd-pop', { state: 'detached' });

    // Above the status bar's workspace segment, near the right edge: clamped to the window.
    const seg = '.statusbar .seg[title^="Switch workspace"]';
    await page.click(seg);
    await settled(page, '.wd-pop');
    anchor = await box(page, seg);
    pop = await box(page, '.wd-pop');
    near(anchor.top - pop.bottom, 6 * z, 'above the segment');
    expect(pop.right).toBeLessThanOrEqual(W - 8 * z + 1);
    expect(pop.left).toBeGreaterThanOrEqual(8 * z - 1);
    await page.keyboard.press('Escape');

    // The delete popover at its button's corner, or moved inside the window.
    await page.hover('.session-item[title="s-1"]');
    await page.click('.session-item[title="s-1"] .delete-btn');
    await settled(page, '.session-delete-popover');
    anchor = await box(page, '.session-item[title="s-1"] .delete-btn');
    pop = await box(page, '.session-delete-popover');
    near(pop.top, anchor.bottom, 'at the corner');
    if (anchor.right + pop.width + 8 * z <= W) near(pop.left, anchor.right, 'at the corner');
    else near(pop.right, W - 8 * z, 'inside the window');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.session-delete-popover', { state: 'detached' });
    await app.close();
  });

  test('a 100 px drag moves the panel edge 100 px on screen', async () => {
    const app = await open({ zoom: scale });
    const { page } = app;
    for (const [handle, panel, dx, grow] of [
      ['.resize-handle[data-side="left"]', '.sidebar', 100, 100],
      ['.resize-handle[data-side="right"]', '.ctx', -100, 100],
    ] as const) {
      const h = await box(page, handle);
      const before = await box(page, panel);
      const x = h.left + h.width / 2;
      const y = h.top + h.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx / 2, y, { steps: 3 });
      await page.mouse.move(x + dx, y, { steps: 3 });
      await page.mouse.up();
      await until(async () => Math.abs((await box(page, panel)).width - before.width - grow) < 1.5, `${panel} to follow the pointer`, 5000);
    }
    await app.close();
  });

  test('the transcript is as wide as the zoomed space between the panels allows', async () => {
    const app = await open({ zoom: scale });
    const { page } = app;
    const side = await box(page, '.sidebar');
    const ctx = await box(page, '.ctx');
    const css = await page.$eval('[style*="--thread-max-width"]', (el) => parseFloat((el as HTMLElement).style.getPropertyValue('--thread-max-width')));
    const between = (1400 - side.width - ctx.width) / z;
    expect(Math.abs(css - Math.max(580, Math.min(between - 80, 1120)))).toBeLessThan(1.5);
    await app.close();
  });
});

describe('popovers and keys', () => {
  test('Escape closes the delete popover or the palette during a turn and sends no abort', async () => {
    const app = await open();
    const { page, native } = app;
    await app.emit({ type: '$sessions', items: [session(1)] }, { type: 'user.message', id: 1, text: 'go' }, { type: 'model.turn.started', turn: 1, model: 'm' });
    await until(() => page.$('.composer-wrap'), 'the composer');
    await page.hover('.session-item[title="s-1"]');
    await page.click('.session-item[title="s-1"] .delete-btn');
    await until(() => page.evaluate(() => document.activeElement?.classList.contains('cancel')), 'focus on Cancel');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.session-delete-popover', { state: 'detached' });

    await page.keyboard.press('Control+K');
    await page.waitForSelector('.cmdk');
    await page.click('.cmdk-foot');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.cmdk', { state: 'detached' });
    // The Escape that reaches the tab itself still stops the turn.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Escape');
    await until(() => sent(native).some((c) => c.cmd === 'abort'), 'abort');
    expect(sent(native).filter((c) => c.cmd === 'abort')).toHaveLength(1);
    await app.close();
  });

  test('a 10,000-character title keeps the delete popover one line high with its buttons in the window', async () => {
    const app = await open({ viewport: { width: 1000, height: 600 } });
    const { page, native } = app;
    const long = `<b>${'x'.repeat(10000)}</b>`;
    await app.emit({ type: '$sessions', items: [{ name: 'long', summary: long, messageCount: 1, mtime: 'x' }] });
    await page.hover('.session-item[title="long"]');
    await page.click('.session-item[title="long"] .delete-btn');
    await settled(page, '.session-delete-popover');
    const pop = await box(page, '.session-delete-popover');
    expect(pop.bottom).toBeLessThanOrEqual(600);
    expect(pop.height).toBeLessThan(150);
    expect(await page.$eval('.session-delete-popover .name', (e) => e.textContent)).toBe(long);
    await page.click('.session-delete-popover .confirm');
    await until(() => sent(native).some((c) => c.cmd === 'session_delete' && c.name === 'long'), 'session_delete');
    await app.close();
  });

  test('10,000-character names and paths holding markup show literally on one line, cut with an ellipsis', async () => {
    const app = await open();
    const { page } = app;
    const markup = `<img src=x onerror="window.__ran=1"><b>${'x'.repeat(10000)}</b>`;
    const path = `src/${markup.replace(/\//g, '_')}.ts`;
    await app.emit(
      { type: '$sessions', items: [session(1), { name: markup, summary: markup, messageCount: 1, mtime: '2026-01-01T00:00:00Z' }] },
      { type: 'model.turn.started', turn: 1, model: 'm' },
      { type: 'tool.intent', turn: 1, callId: 'c1', name: 'multi_edit', args: JSON.stringify({ edits: [{ path }, { path: 'src/short.ts' }] }) },
    );
    await until(() => page.$('.tree .node[data-kind="file"]'), 'the tree');
    const line = (sel: string) =>
      page.$$eval(sel, (els) =>
        els.map((el) => {
          const s = getComputedStyle(el);
          return { text: el.textContent, height: el.getBoundingClientRect().height, cut: el.scrollWidth > el.clientWidth, ellipsis: s.textOverflow };
        }),
      );
    const [short, long] = await line('.session-item .title');
    expect(long.text).toBe(markup);
    expect(long).toMatchObject({ height: short.height, cut: true, ellipsis: 'ellipsis' });
    const files = await line('.tree .node[data-kind="file"] .nm');
    const cut = files.find((f) => f.text === `${markup.replace(/\//g, '_')}.ts`)!;
    const plain = files.find((f) => f.text === 'short.ts')!;
    expect(cut).toMatchObject({ height: plain.height, cut: true, ellipsis: 'ellipsis' });
    expect(await page.$$('.sidebar img, .ctx img')).toHaveLength(0);
    expect(await page.evaluate(() => (window as unknown as { __ran?: number }).__ran)).toBeUndefined();
    expect(app.errors).toEqual([]);
    await app.close();
  });

  test('100,000 files and a list of sessions sent 50 times a second: nothing thrown, the last of each shown', async () => {
    const app = await open();
    const { page } = app;
    const paths = Array.from({ length: 100000 }, (_, i) => `src/p${i % 97}/q${i % 13}/f-${i}.ts`);
    await app.emit(
      { type: 'model.turn.started', turn: 1, model: 'm' },
      { type: 'tool.intent', turn: 1, callId: 'c1', name: 'multi_edit', args: JSON.stringify({ edits: paths.map((p) => ({ path: p })) }) },
    );
    for (let n = 1; n <= 50; n++) {
      await app.emit({ type: '$sessions', items: Array.from({ length: n * 20 }, (_, i) => session(i + 1)) });
      await new Promise((r) => setTimeout(r, 20));
    }
    await until(async () => (await page.textContent('.side-section .count')) === '1000', 'the last list');
    await until(async () => (await page.textContent('.ctx-block:has(.tree) .h .right')) === '100000 files', 'every file');
    expect(await page.$$eval('.session-item', (els) => els.length)).toBeLessThan(100);
    expect(await page.$$eval('.tree .node', (els) => els.length)).toBeLessThan(150);
    expect(app.errors).toEqual([]);
    await app.close();
  }, 120_000);

  test('Mod+, pressed in the moment the tab is first shown opens the settings', async () => {
    // The key goes in as soon as the tab's box is in the page, before anything else runs.
    const init = () => {
      const w = window as unknown as { __pressed?: boolean };
      new MutationObserver((_, observer) => {
        const tab = document.querySelector('.app[data-tab-id]');
        if (!tab || (tab as HTMLElement).hidden) return;
        observer.disconnect();
        w.__pressed = true;
        window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', ctrlKey: true, bubbles: true, cancelable: true }));
      }).observe(document, { subtree: true, childList: true, attributes: true });
    };
    const app = await open({ init });
    const { page } = app;
    expect(await page.evaluate(() => (window as unknown as { __pressed?: boolean }).__pressed)).toBe(true);
    await page.waitForSelector('.settings', { timeout: 20000 });
    await app.close();
  });

  test('a stored sidebar width is capped at 40 % of a narrow window and comes back when it widens', async () => {
    const app = await open({ viewport: { width: 800, height: 700 }, storage: { 'varnosil.sideWidth': '444' } });
    const { page } = app;
    expect(Math.round((await box(page, '.sidebar')).width)).toBe(320);
    await page.setViewportSize({ width: 1400, height: 800 });
    await until(async () => Math.round((await box(page, '.sidebar')).width) === 444, 'the stored width');
    expect(await page.evaluate(() => localStorage.getItem('varnosil.sideWidth'))).toBe('444');
    await app.close();
  });
});

describe('status bar', () => {
  test('segments that gave way take no focus and are not read; they come back when the window widens', async () => {
    const app = await open({ viewport: { width: 640, height: 700 } });
    const { page } = app;
    const cdp = await page.context().newCDPSession(page);
    // Per segment: below the bar's visible line, and left out of the accessibility tree.
    const segments = async () => {
      const hidden = await page.$$eval('.statusbar > .seg', (els) => {
        const bar = els[0].parentElement!.getBoundingClientRect();
        return els.map((el) => el.getBoundingClientRect().top >= bar.bottom - 0.5);
      });
      const { root } = (await cdp.send('DOM.getDocument', { depth: 0 })) as { root: { nodeId: number } };
      const { nodeIds } = (await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '.statusbar > .seg' })) as { nodeIds: number[] };
      const { nodes: ax } = (await cdp.send('Accessibility.getFullAXTree', {})) as { nodes: { ignored: boolean; backendDOMNodeId?: number }[] };
      const readIds = new Set(ax.filter((n) => !n.ignored).map((n) => n.backendDOMNodeId));
      type DomNode = { backendNodeId: number; children?: DomNode[] };
      const ids = (n: DomNode): number[] => [n.backendNodeId, ...(n.children ?? []).flatMap(ids)];
      // A segment is read when anything in it is in the accessibility tree.
      const ignored: boolean[] = [];
      for (const nodeId of nodeIds) {
        const { node } = (await cdp.send('DOM.describeNode', { nodeId, depth: -1 })) as { node: DomNode };
        ignored.push(!ids(node).some((id) => readIds.has(id)));
      }
      return { hidden, ignored };
    };
    // Every element Tab reaches, once round the page; the status bar's segments by index.
    const tabRound = async () => {
      await page.focus('.app textarea');
      const reached: number[] = [];
      for (let i = 0; i < 300; i++) {
        await page.keyboard.press('Tab');
        const at = await page.evaluate(() => {
          const el = document.activeElement;
          if (el?.matches('.app textarea')) return 'start';
          const seg = el?.closest('.statusbar > .seg');
          return seg ? [...seg.parentElement!.children].filter((c) => c.matches('.seg')).indexOf(seg) : -1;
        });
        if (at === 'start') return reached;
        if (at >= 0) reached.push(at);
      }
      throw new Error('Tab never came back to the composer');
    };
    const focusable = (s: { hidden: boolean[] }, kinds: string[]) => s.hidden.flatMap((h, i) => (!h && kinds[i] === 'BUTTON' ? [i] : []));
    const kinds = await page.$$eval('.statusbar > .seg', (els) => els.map((el) => el.tagName));

    const narrow = await segments();
    expect(narrow.hidden).toContain(true);
    expect(narrow.ignored).toEqual(narrow.hidden);
    expect(await tabRound()).toEqual(focusable(narrow, kinds));

    await page.setViewportSize({ width: 1400, height: 700 });
    await until(async () => !(await segments()).hidden.includes(true), 'every segment shown');
    const wide = await segments();
    expect(wide.ignored).toEqual(wide.hidden);
    expect(await tabRound()).toEqual(focusable(wide, kinds));
    await app.close();
  });
});
