// The settings dialog in the real window: a stored QQ App Secret never reaches the page,
// and what the QQ form sends back for it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { agentCli, binary, readRecord, tempDir, until } from './support.mjs';

const line = (o) => JSON.stringify(o);
// Ten thousand characters with markup and control characters in them.
const SECRET = 'QQ-SECRET-<img src=x onerror="window.__ran=1">&\u0001\u001b'.repeat(200).slice(0, 10000);

const clickButton = `
  const [scope, text] = arguments;
  const b = [...document.querySelectorAll(scope + ' button')].find((e) => e.textContent === text);
  if (!b) return false;
  b.click();
  return true;
`;

/** Whether the secret, or any piece of it, is anywhere in the page or a field. */
const secretInPage = `
  const fields = [...document.querySelectorAll('input, textarea')].map((f) => f.value);
  return [document.documentElement.outerHTML, ...fields].some((t) => t.includes('QQ-SECRET')) ||
    document.querySelector('img[src="x"]') !== null || window.__ran === 1;
`;

test('a stored QQ App Secret stays out of the page; Save sends it back, Clear then Save sends ""', async () => {
  const dir = tempDir();
  const record = path.join(dir, 'record.jsonl');
  const qq = {
    type: '$qq_settings',
    tabId: 'tab-a',
    appId: '1029384756',
    appSecret: SECRET,
    sandbox: false,
    enabled: true,
    configured: true,
    runtimeState: 'disconnected',
    access: 'open (unbound)',
  };
  const cli = agentCli(dir, {
    record,
    onEof: 'exit',
    replies: [
      {
        whenCmd: 'desktop_resync',
        send: [
          line({ type: '$tab_opened', tabId: 'tab-a', workspaceDir: dir, active: true }),
          line({
            type: '$settings',
            tabId: 'tab-a',
            reasoningEffort: 'high',
            editMode: 'review',
            budgetUsd: null,
            workspaceDir: dir,
            recentWorkspaces: [],
            model: 'deepseek-v4-flash',
            version: '1',
          }),
          line({ type: '$ready', tabId: 'tab-a' }),
        ],
      },
      { whenCmd: 'qq_status_get', send: [line(qq)] },
    ],
  });
  const app = await startApp({ binary, env: { VARNOSIL_CLI: cli } });
  const saves = () =>
    readRecord(record)
      .filter((r) => typeof r.line === 'string')
      .map((r) => JSON.parse(r.line))
      .filter((c) => c.cmd === 'qq_config_save');
  const openForm = async () => {
    await app.waitFor(clickButton, ['.qq-row-actions', 'Configure…']);
    // The agent's answer to the form's state question holds the secret.
    await app.waitFor(clickButton.replace('b.click();', ''), ['.qq-config-card', 'Clear'], 30000);
  };
  try {
    await app.waitFor('return document.querySelector(\'[data-tab-id="tab-a"] textarea\')?.offsetParent != null', [], 30000);
    // The sidebar's Settings row opens the dialog (pressed again while its code still loads).
    await app.waitFor(
      `if (document.querySelector('.settings')) return true;
       const row = [...document.querySelectorAll('button.row')].find((b) => b.textContent.includes('Settings'));
       row?.click();
       return false;`,
      [],
      60000,
    );
    await openForm();
    assert.equal(await app.exec(secretInPage), false);
    assert.equal(await app.exec('return document.querySelector(".qq-config-card input[type=password]").placeholder'), '••••••••');

    assert.equal(await app.exec(clickButton, ['.qq-config-actions', 'Save']), true);
    await until(() => saves().length === 1, 20000, 'the first save');
    assert.deepEqual(saves()[0], { tabId: 'tab-a', cmd: 'qq_config_save', appId: '1029384756', appSecret: SECRET, sandbox: false });

    await openForm();
    assert.equal(await app.exec(clickButton, ['.qq-config-card', 'Clear']), true);
    assert.equal(await app.exec(clickButton, ['.qq-config-actions', 'Save']), true);
    await until(() => saves().length === 2, 20000, 'the second save');
    assert.equal(saves()[1].appSecret, '');
    assert.equal(await app.exec(secretInPage), false);
  } finally {
    await app.close();
  }
});
