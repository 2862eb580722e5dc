// The interface with two ready tabs behind the emulated native side, for browser tests.
import type { Page } from 'playwright-core';
import { EmulatedNative } from './native';

const line = (o: object) => JSON.stringify(o);
const settings = (tabId: string) =>
  line({
    type: '$settings',
    tabId,
    reasoningEffort: 'high',
    editMode: 'review',
    budgetUsd: null,
    workspaceDir: `/w/${tabId}`,
    recentWorkspaces: [],
    model: 'm-flash',
    version: '1.0.0',
  });
const twoTabs = [
  line({ type: '$tab_opened', tabId: 'tab-a', workspaceDir: '/w/a', active: true }),
  line({ type: '$tab_opened', tabId: 'tab-b', workspaceDir: '/w/b' }),
  line({ type: '$ready', tabId: 'tab-a' }),
  settings('tab-a'),
  line({ type: '$ready', tabId: 'tab-b' }),
  settings('tab-b'),
];

/** Opens the interface with two ready tabs, the first one shown, and no splash. */
export async function openTwoTabs(page: Page, url: string): Promise<EmulatedNative> {
  const native = new EmulatedNative({ replies: [{ whenCmd: 'desktop_resync', send: twoTabs }] });
  await native.attach(page);
  // No splash over the tabs.
  await page.addInitScript(() => sessionStorage.setItem('varnosil.splash.shown', '1'));
  await page.goto(url);
  await page.waitForSelector('.tab .dot[data-state="running"]', { timeout: 30000 });
  await page.waitForSelector('[data-tab-id="tab-a"] textarea', { timeout: 30000 });
  return native;
}
