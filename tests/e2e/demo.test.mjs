// The demo conversation that scripts/run.sh plays when no agent is installed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { agentCli, binary, root, tempDir } from './support.mjs';

test('the demo scenario opens on two tabs and a drawn conversation, not the start-up failure', async () => {
  const scenario = JSON.parse(execFileSync('node', [path.join(root, 'tests/demo/scenario.mjs')], { encoding: 'utf8' }));
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(tempDir(), scenario) } });
  try {
    const seen = await app.waitFor(
      `const text = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
       const table = text('.markdown-table-wrap table').join('');
       const code = text('pre').join('');
       if (!table.includes('2026-12-31T23:59:59Z') || !code.includes('getUTCFullYear')) return null;
       return { tabs: text('.tabbar .tab:not(.newtab) .label'), failure: document.querySelectorAll('.startup-failure').length };`,
      [],
      30000,
    );
    assert.deepEqual(seen, { tabs: ['aurora', 'notes'], failure: 0 });

    const dir = path.join(root, 'artifacts', 'demo');
    mkdirSync(dir, { recursive: true });
    writeFileSync(path.join(dir, 'demo.png'), Buffer.from(await app.cmd('GET', '/screenshot'), 'base64'));
  } finally {
    await app.close();
  }
});
