// The settings dialog and the notification effect in Chromium, with real keys, the native
// side emulated and the scripted fake agent behind it.
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { browserSuite, until } from './harness';
import { EmulatedNative, WEB_DIST, type CommandHandler } from './native';

const suite = browserSuite(WEB_DIST);

const line = (o: object) => JSON.stringify(o);
const SETTINGS = {
  reasoningEffort: 'high',
  editMode: 'review',
  budgetUsd: 4,
  workspaceDir: '/w/a',
  recentWorkspaces: [],
  model: 'deepseek-v4-flash',
  webSearchEngine: 'exa',
  version: '1',
};
const opened = (tabId: string, active = false) => line({ type: '$tab_opened', tabId, workspaceDir: `/w/${tabId}`, active });
const oneTab = [opened('tab-a', true), line({ type: '$settings', tabId: 'tab-a', ...SETTINGS }), line({ type: '$ready', tabId: 'tab-a' })];

/** One tab with the settings snapshot, or the tabs of `resync`. */
async function open(resync: string[] = oneTab, onCommand?: CommandHandler) {
  const native = new EmulatedNative({ replies: [{ whenCmd: 'desktop_resync', send: resync }] }, onCommand);
  const page = await suite.browser.newPage();
  await native.attach(page);
  await page.goto(suite.server.url);
  return { native, page };
}

/** The commands the interface sent the agent, parsed, of one kind. */
const sent = (native: EmulatedNative, cmd: string) =>
  native
    .record()
    .map((l) => JSON.parse(l) as Record<string, unknown>)
    .filter((c) => c.cmd === cmd);

const row = (page: Page, name: string) =>
  page.locator('.settings .setting-row', { has: page.locator('.l .n', { hasText: new RegExp(`^${name}$`) }) });

async function openSettings(page: Page) {
  await page.locator('[data-tab-id="tab-a"] .composer textarea, [data-tab-id="tab-a"] textarea').first().waitFor();
  await page.keyboard.press('Control+,');
  await page.locator('.settings').waitFor();
}

test('the budget field keeps the cap on a typo, says why, and sends null or the number otherwise', async () => {
  const { native, page } = await open();
  await openSettings(page);
  const budget = row(page, 'Budget cap').locator('input');
  const note = row(page, 'Budget cap').locator('[role=alert]');
  expect(await budget.inputValue()).toBe('4');
  /** Replaces the field's text by typing, as a user would. */
  const retype = async (text: string) => {
    await budget.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.keyboard.type(text);
  };
  for (const typo of ['12,5', '1e', 'abc', 'Infinity']) {
    await retype(typo);
    await page.keyboard.press('Tab');
    expect(await note.textContent()).toBe('Not a number; the cap in force was kept.');
    expect(await budget.inputValue()).toBe('4');
    expect(await budget.getAttribute('aria-invalid')).toBe('true');
  }
  await retype(' 5 ');
  expect(await note.count()).toBe(0);
  await page.keyboard.press('Tab');
  await until(() => sent(native, 'settings_save').length > 0, 'the first budget save');
  await retype('');
  await page.keyboard.press('Tab');
  await until(() => sent(native, 'settings_save').length > 1, 'the second budget save');
  // Sends are in order: the typos before them sent nothing.
  expect(sent(native, 'settings_save').map((c) => c.budgetUsd)).toEqual([5, null]);
  native.dispose();
  await page.close();
});

test('the key fields trim, blanks keep Save disabled, and typed keys stay out of the markup', async () => {
  const { native, page } = await open();
  await openSettings(page);
  for (const name of ['API key', 'Exa API key']) {
    const r = row(page, name);
    const save = r.locator('button', { hasText: /^Save$/ });
    await r.locator('input[type=password]').click();
    await page.keyboard.type('   ');
    expect(await save.isDisabled()).toBe(true);
    await page.keyboard.type(' sk-typed  ');
    expect(await save.isDisabled()).toBe(false);
    expect(await page.evaluate(() => document.documentElement.outerHTML.includes('sk-typed'))).toBe(false);
    await save.click();
    expect(await r.locator('input[type=password]').inputValue()).toBe('');
  }
  await until(() => sent(native, 'settings_save').length > 0, 'the search key save');
  expect(sent(native, 'setup_save_key').map((c) => c.key)).toEqual(['sk-typed']);
  expect(sent(native, 'settings_save').map((c) => c.exaApiKey)).toEqual(['sk-typed']);
  native.dispose();
  await page.close();
});

test('the remove button, the key link and the QQ heading sit where they belong', async () => {
  const { native, page } = await open([
    opened('tab-a', true),
    line({ type: '$settings', tabId: 'tab-a', ...SETTINGS }),
    line({ type: '$mcp_specs', tabId: 'tab-a', specs: [{ raw: 'fs=npx fs', name: 'fs', summary: 'npx fs', transport: 'stdio', status: 'ready' }], bridged: true }),
    line({ type: '$ready', tabId: 'tab-a' }),
  ]);
  await openSettings(page);
  const colour = (token: string) =>
    page.evaluate((t) => {
      const probe = document.createElement('span');
      probe.style.color = `var(${t})`;
      document.querySelector('.settings')!.append(probe);
      const c = getComputedStyle(probe).color;
      probe.remove();
      return c;
    }, token);
  const link = row(page, 'Exa API key').locator('.h a');
  expect(await link.evaluate((a) => [getComputedStyle(a).color, getComputedStyle(a).textDecorationLine])).toEqual([
    await colour('--accent'),
    'none',
  ]);

  expect(await page.locator('.settings-head .close-btn').getAttribute('aria-label')).toBe('Close');
  await page.locator('.settings-side .row[data-page="general"]').click();
  await page.locator('.qq-row-actions button', { hasText: 'Configure…' }).click();
  const head = await page.locator('.qq-config-head').evaluate((h) => {
    const card = h.closest('.qq-config-card')!.getBoundingClientRect();
    const title = h.querySelector('.l')!.getBoundingClientRect();
    const back = h.querySelector('button')!.getBoundingClientRect();
    return { titleFromStart: title.left - card.left, backFromEnd: card.right - back.right };
  });
  expect(head.titleFromStart).toBeLessThan(20);
  expect(head.backFromEnd).toBeLessThan(20);

  await page.locator('.settings-side .row[data-page="mcp"]').click();
  const remove = page.locator('.mcp-remove');
  const place = await remove.evaluate((b) => {
    const top = b.closest('.top')!.getBoundingClientRect();
    return { fromEnd: top.right - b.getBoundingClientRect().right, colour: getComputedStyle(b).color };
  });
  expect(place).toEqual({ fromEnd: 0, colour: await colour('--danger') });
  native.dispose();
  await page.close();
});

test('a hidden tab announces its request and its long turn while the window is focused, without a toast', async () => {
  const notes: { title: unknown; body: unknown }[] = [];
  const { native, page } = await open(
    [
      opened('tab-a', true),
      opened('tab-b'),
      line({ type: '$settings', tabId: 'tab-a', ...SETTINGS }),
      line({ type: '$settings', tabId: 'tab-b', ...SETTINGS }),
      line({ type: '$ready', tabId: 'tab-a' }),
      line({ type: '$ready', tabId: 'tab-b' }),
    ],
    (cmd, args) => {
      if (cmd === 'plugin:window|is_focused') return true;
      if (cmd === 'plugin:notification|is_permission_granted') return true;
      if (cmd === 'plugin:notification|notify') {
        const o = args.options as { title: unknown; body: unknown };
        notes.push({ title: o.title, body: o.body });
        return null;
      }
      return null;
    },
  );
  await page.locator('[data-tab-id="tab-b"]').waitFor({ state: 'attached' });
  await until(() => page.locator('[data-tab-id="tab-b"]').evaluate((e) => (e as HTMLElement).hidden), 'the hidden tab');
  const prompt = { kind: 'shell', tone: 'warn', title: 'Run command?', subtitle: '' };
  const confirm = (tabId: string, id: number, command: string) =>
    ['rpc:event', { data: line({ type: '$confirm_required', tabId, id, kind: 'run_command', command, prompt }) }] as [string, unknown];

  // Only Date moves: a long turn without waiting for it.
  await page.clock.setFixedTime(new Date('2026-01-01T00:00:00Z'));
  await native.emit(['rpc:event', { data: line({ type: 'user.message', tabId: 'tab-b', id: 1, text: 'go' }) }]);
  await page.locator('[data-tab-id="tab-b"] .msg.user').waitFor({ state: 'attached' });
  await native.emit(confirm('tab-b', 1, "GITHUB_TOKEN=ghp_x curl -H 'Authorization: Bearer sk-y' https://x"));
  await until(() => notes.length >= 1, 'the request notification');
  await page.clock.setFixedTime(new Date('2026-01-01T00:00:20Z'));
  await native.emit(['rpc:event', { data: line({ type: '$turn_complete', tabId: 'tab-b' }) }]);
  await until(() => notes.length >= 2, 'the turn notification');

  expect(notes).toEqual([
    { title: 'Varnosil is waiting for approval', body: 'Command: curl' },
    { title: 'Varnosil task complete', body: 'The current task finished and is ready for review.' },
  ]);
  expect(await page.locator('[data-tab-id="tab-b"] .toast').count()).toBe(0);
  native.dispose();
  await page.close();
});
