// What the interface animates while nothing happens, in Chromium with the shipped build:
// only what the compositor can move, for a few cycles; nothing while the window is hidden
// or unfocused, and no pulsing for those who ask for less motion.
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { browserSuite } from './harness';
import { WEB_DIST } from './native';
import { openTwoTabs } from './two-tabs';

const suite = browserSuite(WEB_DIST);
type Seen = { name: string; target: string; pseudo: string | null; state: string; props: string[] };
const animations = (page: Page) =>
  page.evaluate(() =>
    document.getAnimations().map((a): Seen => {
      const effect = a.effect as KeyframeEffect;
      const props = new Set<string>();
      for (const k of effect.getKeyframes()) {
        for (const p of Object.keys(k)) if (!['offset', 'computedOffset', 'easing', 'composite'].includes(p)) props.add(p);
      }
      return {
        name: (a as CSSAnimation).animationName ?? '',
        target: (effect.target as Element | null)?.className ?? '',
        pseudo: effect.pseudoElement,
        state: a.playState,
        props: [...props].sort(),
      };
    }),
  );

// The window's visibility and focus as the page sees them, switched by the test; each
// switch reads the animations in the same task, so no time passes in between.
const windowState = () => {
  const w = window as unknown as { __hidden: boolean; __focused: boolean };
  w.__hidden = true;
  w.__focused = true;
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (w.__hidden ? 'hidden' : 'visible') });
  Object.defineProperty(document, 'hasFocus', { configurable: true, value: () => w.__focused });
};
const switchTo = (page: Page, next: { hidden: boolean; focused: boolean }) =>
  page.evaluate((n) => {
    const w = window as unknown as { __hidden: boolean; __focused: boolean };
    if (w.__hidden !== n.hidden) {
      w.__hidden = n.hidden;
      document.dispatchEvent(new Event('visibilitychange'));
    }
    if (w.__focused !== n.focused) {
      w.__focused = n.focused;
      window.dispatchEvent(new FocusEvent(n.focused ? 'focus' : 'blur'));
    }
    return document.getAnimations().map((a) => ({ name: (a as CSSAnimation).animationName ?? '', state: a.playState }));
  }, next);
const pulses = async (page: Page) => (await animations(page)).filter((a) => a.name === 'pulse-ring');
const notPaused = (seen: { state: string }[]) => seen.filter((a) => a.state !== 'paused');
const pulsing = (seen: { name: string; state: string }[]) => {
  const rings = seen.filter((a) => a.name === 'pulse-ring');
  return rings.length >= 2 && rings.every((a) => a.state === 'running');
};

test('the tab pills pulse with transform and opacity only when they appear, then rest as their dots', async () => {
  const page = await suite.browser.newPage();
  // The window starts hidden, so the pulses wait for the test however slow the start.
  await page.addInitScript(windowState);
  const native = await openTwoTabs(page, suite.server.url);
  try {
    const idle = await animations(page);
    const pills = idle.filter((a) => a.name === 'pulse-ring');
    expect(pills.length).toBeGreaterThanOrEqual(2);
    expect(pills.every((a) => a.target === 'dot' && a.pseudo === '::after')).toBe(true);
    for (const a of pills) expect(a.props).toEqual(['opacity', 'transform']);
    expect(notPaused(idle)).toEqual([]);

    // Shown but not focused: still paused. Focused: running; hidden again: paused.
    expect(notPaused(await switchTo(page, { hidden: false, focused: false }))).toEqual([]);
    expect(pulsing(await switchTo(page, { hidden: false, focused: true }))).toBe(true);
    expect(notPaused(await switchTo(page, { hidden: true, focused: true }))).toEqual([]);
    expect(pulsing(await switchTo(page, { hidden: false, focused: true }))).toBe(true);

    // A few cycles, then nothing moves; the dots keep their running colour.
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'), null, {
      timeout: 60_000,
    });
    expect(await pulses(page)).toEqual([]);
    const colours = await page.$$eval('.tab .dot[data-state="running"]', (dots) =>
      dots.map((e) => getComputedStyle(e).backgroundColor),
    );
    expect(colours.length).toBeGreaterThanOrEqual(2);
    for (const colour of colours) expect(colour).not.toBe('rgba(0, 0, 0, 0)');
  } finally {
    native.dispose();
    await page.close();
  }
});

test('with reduced motion asked for, the pills keep their colour and do not pulse', async () => {
  const page = await suite.browser.newPage();
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const native = await openTwoTabs(page, suite.server.url);
  try {
    expect((await animations(page)).filter((a) => a.name === 'pulse-ring')).toEqual([]);
    const colour = await page.$eval('.tab .dot[data-state="running"]', (e) => getComputedStyle(e).backgroundColor);
    expect(colour).not.toBe('rgba(0, 0, 0, 0)');
  } finally {
    native.dispose();
    await page.close();
  }
});
