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

const setHidden = (page: Page, hidden: boolean) =>
  page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
const setFocused = (page: Page, focused: boolean) =>
  page.evaluate((f) => {
    Object.defineProperty(document, 'hasFocus', { configurable: true, value: () => f });
    window.dispatchEvent(new FocusEvent(f ? 'focus' : 'blur'));
  }, focused);
const pulses = async (page: Page) => (await animations(page)).filter((a) => a.name === 'pulse-ring');

test('the tab pills pulse with transform and opacity only when they appear, then rest as their dots', async () => {
  const page = await suite.browser.newPage();
  const native = await openTwoTabs(page, suite.server.url);
  try {
    const idle = await animations(page);
    const pills = idle.filter((a) => a.name === 'pulse-ring');
    expect(pills.length).toBeGreaterThanOrEqual(2);
    expect(pills.every((a) => a.target === 'dot' && a.pseudo === '::after')).toBe(true);
    for (const a of idle.filter((x) => x.state === 'running')) expect(a.props, a.name).toEqual(['opacity', 'transform']);

    // Paused while the window is hidden or not focused, running again once it is back.
    for (const [away, back] of [
      [() => setHidden(page, true), () => setHidden(page, false)],
      [() => setFocused(page, false), () => setFocused(page, true)],
    ]) {
      await away();
      expect((await animations(page)).filter((a) => a.state !== 'paused')).toEqual([]);
      await back();
      expect((await pulses(page)).every((a) => a.state === 'running')).toBe(true);
    }

    // A few cycles, then nothing moves; the dots keep their running colour.
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'), null, {
      timeout: 30_000,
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
