// The composer in Chromium with real key and pointer events: picks from the mention popup,
// Tab into a folder, and history recall; the agent is the fake one, mention answers are
// sent as its events.
import type { Page } from 'playwright-core';
import { expect, test } from 'vitest';
import { browserSuite, until } from './harness';
import { EmulatedNative, WEB_DIST } from './native';

const suite = browserSuite(WEB_DIST);

const line = (o: object) => JSON.stringify(o);
const TEXTAREA = '.composer textarea';

async function open(): Promise<{ native: EmulatedNative; page: Page }> {
  const native = new EmulatedNative({
    onEof: 'exit',
    replies: [
      {
        whenCmd: 'desktop_resync',
        send: [
          line({ type: '$tab_opened', tabId: 'tab-a', workspaceDir: '/w/a', active: true }),
          line({ type: '$ready', tabId: 'tab-a' }),
        ],
      },
      { whenCmd: 'user_input', send: [line({ type: '$turn_complete', tabId: 'tab-a' })] },
    ],
  });
  const page = await suite.browser.newPage();
  await native.attach(page);
  await page.goto(suite.server.url);
  await page.waitForSelector(`${TEXTAREA}:not([disabled])`);
  await page.keyboard.press('Escape'); // past the splash
  await page.waitForSelector('.splash', { state: 'detached' });
  await page.click(TEXTAREA);
  return { native, page };
}

/** Answers the newest mention query for `query` with `results`, as the agent does. */
async function answerMention(native: EmulatedNative, query: string, results: string[]) {
  const asked = await until(() => {
    const q = native
      .record()
      .map((l) => JSON.parse(l) as { cmd?: string; query?: string; nonce?: number })
      .filter((c) => c.cmd === 'mention_query' && c.query === query);
    return q[q.length - 1];
  }, `mention_query for ${JSON.stringify(query)}`, 20000);
  await native.emit([
    'rpc:event',
    { data: line({ type: '$mention_results', tabId: 'tab-a', nonce: asked.nonce, query, results }) },
  ]);
}

const draft = (page: Page) => page.inputValue(TEXTAREA);

test('a pick from the popup the mention button opened keeps the words typed before it', async () => {
  const { native, page } = await open();
  try {
    await page.keyboard.type('see src/a');
    await page.click('.composer-foot .cf-btn:has-text("mention")');
    await answerMention(native, '', ['README.md']);
    await page.waitForSelector('.popup-item[data-active]:has-text("README.md")');
    await page.keyboard.press('Enter');
    expect(await draft(page)).toBe('see src/a @README.md ');
  } finally {
    await page.close();
  }
});

test('Tab into a folder highlights its first entry, which Enter picks; ".." stays reachable', async () => {
  const { native, page } = await open();
  try {
    await page.keyboard.type('fix @src/c');
    await answerMention(native, 'src/c', ['src/components/', 'src/c.ts']);
    await page.waitForSelector('.popup-item[data-active]:has-text("src/components/")');
    await page.keyboard.press('Tab');
    expect(await draft(page)).toBe('fix @src/components/');
    await answerMention(native, 'src/components/', ['src/components/a.tsx', 'src/components/b.tsx']);
    await page.waitForSelector('.popup-item[data-active]:has-text("src/components/a.tsx")');
    await page.keyboard.press('ArrowUp');
    await page.waitForSelector('.popup-item[data-active]:has-text("..")');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    expect(await draft(page)).toBe('fix @src/components/a.tsx ');
  } finally {
    await page.close();
  }
});

test('history recalls one entry per key press, back and forth, and then the empty draft', async () => {
  const { native, page } = await open();
  try {
    const sent = () => native.record().filter((l) => l.includes('"user_input"')).length;
    for (const [i, text] of ['one', 'two', 'three'].entries()) {
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
      await until(() => sent() === i + 1, `${text} sent`, 20000);
      await page.waitForSelector('.composer-busy-status', { state: 'detached' });
    }
    const seen: string[] = [];
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowDown', 'ArrowDown', 'ArrowDown']) {
      await page.keyboard.press(key);
      seen.push(await draft(page));
    }
    expect(seen).toEqual(['three', 'two', 'one', 'one', 'two', 'three', '']);
  } finally {
    await page.close();
  }
});
