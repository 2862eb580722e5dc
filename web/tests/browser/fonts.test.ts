import { beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { browserSuite, cspViolations, SPECIMEN_DIR } from './harness';

const suite = browserSuite(SPECIMEN_DIR);
let page: Page;
const consoleErrors: string[] = [];

beforeAll(async () => {
  page = await suite.browser.newPage();
  page.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
  });
  await page.goto(suite.server.url);
  await page.waitForSelector('.app .katex');
  await page.evaluate(async () => {
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    await document.fonts.ready;
  });
});

test('the page runs under the shipped policy without a violation', async () => {
  expect(await cspViolations(page)).toEqual([]);
  expect(consoleErrors.filter((t) => /Content Security Policy/i.test(t))).toEqual([]);
});

test('Geist, Geist Mono, Inter and KaTeX faces load, the first two with font-display swap', async () => {
  const faces = await page.evaluate(() =>
    [...document.fonts]
      .filter((f) => f.status === 'loaded')
      .map((f) => ({ family: f.family.replace(/"/g, ''), weight: f.weight, display: f.display })),
  );
  const weights = (family: string) =>
    [...new Set(faces.filter((f) => f.family === family).map((f) => f.weight))].sort();
  expect(weights('Geist')).toEqual(['400', '500', '600', '700']);
  expect(weights('Geist Mono')).toEqual(['400', '500', '600']);
  expect(weights('Inter')).toEqual(['400', '500', '600', '700']);
  expect(faces.some((f) => f.family.startsWith('KaTeX_'))).toBe(true);
  const displays = faces.filter((f) => f.family === 'Geist' || f.family === 'Geist Mono').map((f) => f.display);
  expect(new Set(displays)).toEqual(new Set(['swap']));
});

test('every font file comes from the page origin as WOFF2', async () => {
  const fonts = await page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((e) => e.name)
      .filter((name) => /\.(woff2?|ttf|otf)(\?|$)/.test(name))
      .map((name) => ({ sameOrigin: new URL(name).origin === location.origin, woff2: name.endsWith('.woff2') })),
  );
  expect(fonts.length).toBeGreaterThan(0);
  expect(fonts.every((f) => f.sameOrigin && f.woff2)).toBe(true);
});
