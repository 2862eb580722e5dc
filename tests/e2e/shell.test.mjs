// The interface in the real binary with the fake agent: tabs, keys and the agent's end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { agentCli, binary, readRecord, tempDir, until } from './support.mjs';

const line = (o) => JSON.stringify(o);

test('announced tabs are all mounted, Mod+Tab and Mod+Shift+Tab switch them, and the end shows in each', async () => {
  const dir = tempDir();
  const record = path.join(dir, 'record.jsonl');
  const scenario = {
    record,
    onEof: 'exit',
    replies: [
      {
        whenCmd: 'desktop_resync',
        send: [
          line({ type: '$tab_opened', tabId: 'one', workspaceDir: '/w/one', active: true }),
          line({ type: '$tab_opened', tabId: 'two', workspaceDir: '/w/two' }),
          line({ type: '$tab_opened', tabId: 'three', workspaceDir: '/w/three' }),
          line({ type: '$ready', tabId: 'one' }),
          line({ type: '$ready', tabId: 'two' }),
          line({ type: '$ready', tabId: 'three' }),
        ],
      },
      { whenCmd: 'tab_close', send: [] },
    ],
    steps: [{ waitForLines: 3 }, { sleep: 300 }],
  };
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(dir, scenario) } });
  try {
    const tabs = () =>
      app.exec(`return [...document.querySelectorAll('[data-tab-id]')].map((e) => [e.dataset.tabId, e.hidden])`);
    await until(async () => (await tabs()).length === 3, 15000, 'three tabs');
    assert.deepEqual(await tabs(), [['one', false], ['two', true], ['three', true]]);
    const lines = () => readRecord(record).filter((r) => 'line' in r).map((r) => r.line);
    await until(() => lines().includes('{"cmd":"tab_activate","tabId":"one"}'), 10000, 'first activation');

    // Mod+Tab from the keyboard, through the window system.
    // No window manager runs: the keyboard goes to the window under the pointer.
    const rect = await app.windowRect();
    execFileSync('xdotool', ['mousemove', String(rect.x + rect.width / 2), String(rect.y + rect.height / 2)]);
    execFileSync('xdotool', ['key', 'ctrl+Tab']);
    await until(() => lines().includes('{"cmd":"tab_activate","tabId":"two"}'), 10000, 'tab_activate of the second tab');
    assert.deepEqual(await tabs(), [['one', true], ['two', false], ['three', true]]);
    // Shift+Tab comes from the window system as its own keysym; backwards goes to the first tab, not the third.
    const activations = () => lines().filter((l) => l === '{"cmd":"tab_activate","tabId":"one"}').length;
    execFileSync('xdotool', ['key', 'ctrl+shift+Tab']);
    await until(() => activations() === 2, 10000, 'tab_activate of the first tab again');
    assert.deepEqual(await tabs(), [['one', false], ['two', true], ['three', true]]);

    // The agent ends (its last step done, then its input is still open: end it by a kill).
    const start = readRecord(record).find((r) => 'start' in r).start;
    process.kill(start, 'SIGKILL');
    const errors = await until(async () => {
      const e = await app.exec(
        `return [...document.querySelectorAll('[data-tab-id]')].map((t) => t.querySelectorAll('.warn-card').length)`,
      );
      return e.every((n) => n === 1) && e;
    }, 10000, 'the end in every tab');
    assert.deepEqual(errors, [1, 1, 1]);
  } finally {
    await app.close();
  }
});

test('a click in the transcript gives it the keys: Home, Page Down and End scroll it', async () => {
  const dir = tempDir();
  const messages = [];
  for (let i = 0; i < 300; i++) {
    messages.push({ kind: 'user', text: `question ${i + 1}` });
    messages.push({ kind: 'assistant', turn: i + 1, segments: [{ kind: 'text', text: `Answer ${i + 1}. `.repeat(20 + (i % 30)) }] });
  }
  const scenario = {
    onEof: 'exit',
    replies: [
      {
        whenCmd: 'desktop_resync',
        send: [
          line({ type: '$tab_opened', tabId: 'one', workspaceDir: '/w/one', active: true }),
          line({ type: '$ready', tabId: 'one' }),
          line({ type: '$session_loaded', tabId: 'one', name: 'long', messages, carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0 } }),
        ],
      },
    ],
  };
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(dir, scenario) } });
  try {
    const view = () =>
      app.exec(`const el = document.querySelector('.thread');
        return { top: el.scrollTop, fromBottom: el.scrollHeight - el.scrollTop - el.clientHeight,
          active: document.activeElement === el, first: !!el.querySelector('[data-turn="1"]') };`);
    // Placed at the bottom, the start-up splash gone (it takes the pointer while shown).
    await until(async () => {
      const v = await app.exec(`return !document.querySelector('.splash') && document.querySelectorAll('.thread .msg.assistant').length > 0`);
      return v && (await view()).fromBottom < 80;
    }, 30000, 'the loaded session at its bottom');
    const box = await app.exec(`const r = document.querySelector('.thread').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]`);
    const rect = await app.windowRect();
    execFileSync('xdotool', ['mousemove', String(Math.round(rect.x + box[0] + box[2] / 2)), String(Math.round(rect.y + box[1] + box[3] / 2))]);
    execFileSync('xdotool', ['click', '1']);
    await until(async () => (await view()).active, 10000, 'the transcript focused by the click');

    execFileSync('xdotool', ['key', 'Home']);
    await until(async () => {
      const v = await view();
      return v.top === 0 && v.first;
    }, 10000, 'the first turn at the top');
    execFileSync('xdotool', ['key', 'Next']);
    await until(async () => (await view()).top > 0, 10000, 'a page further down');
    execFileSync('xdotool', ['key', 'End']);
    await until(async () => (await view()).fromBottom < 80, 10000, 'the bottom again');
  } finally {
    await app.close();
  }
});
