// The transcript in Chromium with real layout and real input: windowed rows, the
// jump bar, saved offsets across a reload, and pinning while a reply streams.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { browserSuite } from './harness';
import { EmulatedNative, WEB_DIST } from './native';

const suite = browserSuite(WEB_DIST, { viewport: { width: 1280, height: 800 } });

const line = (o: object) => JSON.stringify(o);
const TURNS = 2000;
const SESSION = 'long-session';

// 2,000 turns of varied height; the reply of the 1,000th asks for a file whose
// result comes later; the last reply has more segments than one row holds.
const LONG_REPLY = 45;
function session(): string[] {
  const messages: object[] = [];
  for (let i = 0; i < TURNS; i++) {
    messages.push({ kind: 'user', text: `question ${i + 1}${i % 7 === 0 ? '\nwith a second line' : ''}` });
    const paragraphs = Array.from({ length: 1 + (i % 4) }, (_, p) => `Paragraph ${p + 1} of answer ${i + 1}. `.repeat(3 + (i % 5)));
    const segments: object[] =
      i === TURNS - 1
        ? Array.from({ length: LONG_REPLY }, (_, k) =>
            k % 2 === 0
              ? { kind: 'text', text: `Step ${k} of the first answer.` }
              : { kind: 'reasoning', text: `Thinking about step ${k}.` },
          )
        : [{ kind: 'text', text: paragraphs.join('\n\n') }];
    if (i === TURNS / 2 - 1) segments.push({ kind: 'tool', callId: 'late-call', name: 'run_command', args: '{"command":"ls"}' });
    messages.push({ kind: 'assistant', turn: i + 1, segments });
  }
  return [
    line({ type: '$tab_opened', tabId: 'tab-a', workspaceDir: '/w/a', active: true }),
    line({ type: '$ready', tabId: 'tab-a' }),
    line({
      type: '$session_loaded',
      tabId: 'tab-a',
      name: SESSION,
      messages,
      carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0 },
    }),
  ];
}

let native: EmulatedNative;
let page: Page;

async function until<T>(fn: () => T | Promise<T>, what: string, ms = 20000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The session arrives in one delivery once the page has asked for it, as a
// started application's tab and its session do.
async function load(starts: number, sessionAfterMs = 0) {
  await until(() => native.record().filter((l) => l === '{"cmd":"desktop_resync"}').length >= starts, 'the resync');
  const events = session().map((data): [string, unknown] => ['rpc:event', { data }]);
  if (sessionAfterMs > 0) {
    // The tab first, its session a while later.
    await native.emit(...events.slice(0, 2));
    await pause(sessionAfterMs);
    await native.emit(...events.slice(2));
  } else {
    await native.emit(...events);
  }
  // The jump bar holds a marker for every turn (14 px each, 6 px apart).
  const full = TURNS * 20 - 6;
  await until(() => page.$$eval('.jump-list', (els, h) => els.length > 0 && els[0].getBoundingClientRect().height >= h, full), 'the loaded session', 60000);
  // The start-up splash covers the transcript until it ends; pointer input goes to it meanwhile.
  await page.waitForSelector('.splash', { state: 'detached', timeout: 30000 });
}

beforeEach(async () => {
  native = new EmulatedNative({ onEof: 'linger' });
  page = await suite.browser.newPage();
  await native.attach(page);
  await page.goto(suite.server.url);
  await load(1);
});

afterEach(async () => {
  await page.evaluate(() => localStorage.clear());
  native.dispose();
  await page.close();
});

interface View {
  scrollTop: number;
  fromBottom: number;
  button: boolean;
  drawn: number;
}
const view = () =>
  page.$eval('.thread', (el): View => ({
    scrollTop: el.scrollTop,
    fromBottom: el.scrollHeight - el.scrollTop - el.clientHeight,
    button: !!el.querySelector('.thread-jump-bottom'),
    drawn: el.querySelectorAll('.thread-row').length,
  }));

/** Top of the transcript element of `turn` relative to the top of the view, or null while not drawn. */
const turnOffset = (turn: number) =>
  page.$eval(
    '.thread',
    (el, t) => {
      const target = el.querySelector(`[data-turn="${t}"]`);
      return target ? target.getBoundingClientRect().top - el.getBoundingClientRect().top : null;
    },
    turn,
  );

/** Waits until `read` gives the same value for 300 ms. */
async function settled<T>(read: () => Promise<T>, what: string): Promise<T> {
  let last = JSON.stringify(await read());
  let since = Date.now();
  return until(async () => {
    const v = await read();
    const s = JSON.stringify(v);
    if (s !== last) {
      last = s;
      since = Date.now();
      return null;
    }
    return Date.now() - since >= 300 ? { v } : null;
  }, what).then((r) => (r as { v: T }).v);
}

// A replayed user message's turn is its place in the session, counted from 1.
const turns = async () => Array.from({ length: TURNS }, (_, k) => 2 * k + 1);

/** Scrolls the jump bar's own list to the marker of `turn` and clicks it. */
async function jumpTo(turn: number) {
  const marker = page.locator(`.jump-item[data-turn="${turn}"]`);
  await page.$eval('.jump-scroll', (el, y) => el.scrollTo({ top: y }), ((turn - 1) / 2) * 20 - 100);
  await marker.waitFor();
  await marker.click();
}

/** Waits until the content has grown by more than a screen. */
async function grown() {
  const from = await page.$eval('.thread', (el) => el.scrollHeight);
  await until(() => page.$eval('.thread', (el, h) => el.scrollHeight > h + el.clientHeight, from), 'the stream to grow');
}

/** Once the stream has grown the content by a screen after the gesture: the view has not moved. */
async function stillAfterGrowth(): Promise<View> {
  await settled(() => page.$eval('.thread', (el) => el.scrollTop), 'the gesture');
  const left = await view();
  await grown();
  const later = await view();
  expect(later.scrollTop).toBeCloseTo(left.scrollTop, 0);
  return later;
}

/** Runs `body` while a reply streams at the end of the settled transcript. */
async function whileStreaming(body: (sent: () => number) => Promise<void>) {
  await settled(view, 'the first placement');
  const live = stream(TURNS * 2 + 1);
  try {
    const last = () => page.$$eval('.msg.assistant', (els) => els.at(-1)?.textContent ?? '');
    await until(async () => (await last()).includes('streamed line 3'), 'the stream');
    await body(live.sent);
  } finally {
    await live.stop();
  }
}

// A reply streaming at the end, one delta every 30 ms until stopped.
function stream(turn: number) {
  let on = true;
  let count = 0;
  const done = (async () => {
    await native.emit(
      ['rpc:event', { data: line({ type: 'user.message', tabId: 'tab-a', id: 'live', text: 'stream please', turn }) }],
      ['rpc:event', { data: line({ type: 'model.turn.started', tabId: 'tab-a', turn, model: 'm' }) }],
    );
    for (let i = 0; on; i++) {
      const text = `streamed line ${i} with some words to fill it\n\n`;
      await native.emit(['rpc:event', { data: line({ type: 'model.delta', tabId: 'tab-a', turn, channel: 'content', text }) }]);
      count++;
      await pause(30);
    }
  })();
  return {
    sent: () => count,
    async stop() {
      on = false;
      await done;
    },
  };
}

describe('windowed transcript', () => {
  test('opens at the bottom with only the rows near the view drawn', async () => {
    const v = await settled(view, 'the first placement');
    expect(v.fromBottom).toBeLessThan(80);
    expect(v.drawn).toBeGreaterThan(0);
    expect(v.drawn).toBeLessThan(60);
  });

  test('a jump to the first and to the middle turn lands it at the top of the view', async () => {
    const all = await turns();
    for (const turn of [all[0], all[TURNS / 2]]) {
      await jumpTo(turn);
      const top = await settled(() => turnOffset(turn), `turn ${turn} at rest`);
      expect(top).not.toBeNull();
      expect(Math.abs(top!)).toBeLessThan(2);
      expect((await view()).button).toBe(true);
    }
  });

  test('Home and End after a click in the transcript reach its first and last turn', async () => {
    await settled(view, 'the first placement');
    await page.mouse.click(640, 400);
    expect(await page.evaluate(() => document.activeElement?.className)).toBe('thread');
    await page.keyboard.press('Home');
    const top = await settled(view, 'Home');
    expect(top.scrollTop).toBe(0);
    expect(top.button).toBe(true);
    const first = await turnOffset(1);
    expect(first).not.toBeNull();
    expect(first!).toBeLessThan(100);
    await page.keyboard.press('End');
    const bottom = await settled(view, 'End');
    expect(bottom.fromBottom).toBeLessThan(80);
    expect(bottom.button).toBe(false);
  });

  test('a reply drawn as several rows shows its segments evenly spaced across the join', async () => {
    await settled(view, 'the first placement');
    const gaps = await page.$eval('.thread', (el) => {
      const parts = [...el.querySelectorAll('.thread-row')].filter((r) => r.querySelector('.msg.assistant')).slice(-2);
      const segs = parts.map((p) => [...p.querySelector('.msg.assistant > .body')!.children].map((c) => c.getBoundingClientRect()));
      const [a, b] = segs;
      return { within: a[1].top - a[0].bottom, join: b[0].top - a[a.length - 1].bottom, count: a.length + b.length };
    });
    expect(gaps.count).toBeGreaterThanOrEqual(LONG_REPLY);
    expect(Math.abs(gaps.join - gaps.within)).toBeLessThan(1);
  });

  test.each([0, 400])('an offset saved at the middle is restored after a reload (session %i ms after its tab)', async (sessionAfterMs) => {
    const all = await turns();
    await jumpTo(all[TURNS / 2]);
    await settled(() => turnOffset(all[TURNS / 2]), 'the jump');
    const key = `varnosil.scroll.${SESSION}`;
    const saved = await until(() => page.evaluate((k) => localStorage.getItem(k), key), 'the saved offset');
    const before = (await view()).scrollTop;
    expect(Number(saved)).toBe(Math.round(before));

    await page.reload();
    await load(2, sessionAfterMs);
    const v = await settled(view, 'the restored view');
    expect(Math.abs(v.scrollTop - Number(saved))).toBeLessThan(2);
    expect(v.button).toBe(true);
    // The turn is in view again (rows never drawn before keep estimated heights,
    // so it may sit a little off the top).
    const again = await turnOffset(all[TURNS / 2]);
    expect(again).not.toBeNull();
    expect(Math.abs(again!)).toBeLessThan(800);
    // Rows are drawn where the view is.
    const visible = await page.$eval('.thread', (el) => {
      const r = el.getBoundingClientRect();
      return [...el.querySelectorAll('.thread-row')].some((row) => {
        const b = row.getBoundingClientRect();
        return b.bottom > r.top && b.top < r.bottom;
      });
    });
    expect(visible).toBe(true);
  });

  test('a turn that grows above the view does not move it', async () => {
    const all = await turns();
    const below = all[TURNS / 2];
    await jumpTo(below);
    await settled(() => turnOffset(below), 'the jump');
    await page.mouse.move(640, 400);
    await page.mouse.wheel(0, 200);
    const at = await settled(() => turnOffset(below), 'the wheel');
    const height = () =>
      page.$eval('.thread', (el, t) => {
        const user = el.querySelector(`[data-turn="${t}"]`)!.closest('.thread-row')!;
        return (user.previousElementSibling as HTMLElement).getBoundingClientRect().height;
      }, below);
    const grownFrom = await height();
    const output = Array.from({ length: 40 }, (_, i) => `file-${i}.txt`).join('\n');
    await native.emit(['rpc:event', { data: line({ type: 'tool.result', tabId: 'tab-a', callId: 'late-call', output, ok: true }) }]);
    await until(async () => (await height()) !== grownFrom, 'the reply above to change size');
    const after = await settled(() => turnOffset(below), 'the view after the growth');
    expect(Math.abs(after! - at!)).toBeLessThan(2);
  });
});

describe('scrolling while a reply streams', () => {
  test('one wheel notch up unpins; "Jump to bottom" pins again and follows the stream', async () => {
    await whileStreaming(async () => {
      await page.mouse.move(640, 400);
      await page.mouse.wheel(0, -100);
      const later = await stillAfterGrowth();
      expect(later.button).toBe(true);

      await page.locator('.thread-jump-bottom').click();
      await until(async () => {
        const v = await view();
        return v.fromBottom < 80 && !v.button;
      }, 'the view back at the bottom');
      // Still following after the stream has grown by a screen.
      await grown();
      expect((await view()).fromBottom).toBeLessThan(80);
    });
  });

  test('a key scroll up unpins whatever the stream does next', async () => {
    await whileStreaming(async () => {
      await page.locator('.thread').focus();
      await page.keyboard.press('ArrowUp');
      await stillAfterGrowth();
    });
  });

  test('a jump-bar click during a stream stays where it jumped, its turn active', async () => {
    await whileStreaming(async (sent) => {
      const all = await turns();
      const target = all[TURNS / 2];
      await jumpTo(target);
      await settled(() => turnOffset(target), 'the jump');
      // The reply off screen grows by 40 more deltas.
      const from = sent();
      await until(() => sent() >= from + 40, 'more deltas');
      await settled(() => turnOffset(target), 'the view after the deltas');
      expect(Math.abs((await turnOffset(target))!)).toBeLessThan(2);
      expect(await page.$eval('.jump-item[data-active="true"]', (e) => Number(e.getAttribute('data-turn')))).toBe(target);
    });
  });
});
