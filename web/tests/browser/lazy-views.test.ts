// Views loaded on first use, in Chromium with the shipped build: the first open works from
// the keyboard even while the view's code is still on its way, and loses nothing.
import { expect, test } from 'vitest';
import { browserSuite } from './harness';
import { WEB_DIST } from './native';
import { openTwoTabs } from './two-tabs';

const suite = browserSuite(WEB_DIST);

test('settings opened by key before its code has arrived show up, close with Escape and keep the draft', async () => {
  const page = await suite.browser.newPage();
  let release!: () => void;
  const held = new Promise<void>((r) => (release = r));
  let requested = false;
  await page.route(/\/assets\/settings-[^/]*\.js$/, async (route) => {
    requested = true;
    await held;
    await route.continue();
  });
  const native = await openTwoTabs(page, suite.server.url);
  try {
    const textarea = page.locator('[data-tab-id="tab-a"] textarea');
    await textarea.click();
    await page.keyboard.type('keep me');
    await page.keyboard.press('Control+,');
    await expect.poll(() => requested, { timeout: 30000 }).toBe(true);
    expect(await page.locator('.settings[role="dialog"]').count()).toBe(0);
    release();
    await page.locator('.settings[role="dialog"]').waitFor({ timeout: 30000 });
    await page.keyboard.press('Escape');
    await page.locator('.settings[role="dialog"]').waitFor({ state: 'detached', timeout: 30000 });
    expect(await textarea.inputValue()).toBe('keep me');
    expect(await page.evaluate(() => document.activeElement?.tagName)).toBe('TEXTAREA');
    // Loaded now: the next open is immediate.
    await page.keyboard.press('Control+,');
    await page.locator('.settings[role="dialog"]').waitFor({ timeout: 30000 });
  } finally {
    native.dispose();
    await page.close();
  }
});
