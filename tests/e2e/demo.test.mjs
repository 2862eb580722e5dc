// The demo conversation that scripts/run.sh plays when no agent is installed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { binary, fakeAgent, root } from './support.mjs';

test('the demo scenario opens on two tabs and a drawn conversation, not the start-up failure', async () => {
  // Passed inline, as scripts/run.sh does.
  const scenario = execFileSync('node', [path.join(root, 'tests/demo/scenario.mjs')]).toString('base64');
  const cli = `node ${fakeAgent} --scenario-b64=${scenario} desktop`;
  const app = await startApp({ binary, env: { VARNOSIL_CLI: cli } });
  try {
    const seen = await app.waitFor(
      `const text = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
       const table = text('.markdown-table-wrap table').join('');
       const code = text('pre').join('');
       // The maths renderer loads on demand, after the rest of the reply.
       const maths = document.querySelectorAll('.katex').length > 0;
       const requests = document.querySelectorAll('.approval').length;
       if (!table.includes('2026-12-31T23:59:59Z') || !code.includes('getUTCFullYear') || !maths || requests < 7) return null;
       const tabs = [...document.querySelector('.tabbar').querySelectorAll('.tab:not(.newtab) .label')];
       return {
         tabs: tabs.map((e) => e.textContent),
         approvals: document.querySelectorAll('.approval').length,
         shell: text('.approval .ap-title').includes('Run a shell command?'),
         failure: document.querySelectorAll('.startup-failure').length,
       };`,
      [],
      60000,
    );
    // The shell and background confirmations and the five other kinds of request.
    assert.deepEqual(seen, { tabs: ['aurora', 'notes'], approvals: 7, shell: true, failure: 0 });

    // The thread follows the running turn: the screenshot waits for the last request in view.
    await app.waitFor(
      `const cards = document.querySelectorAll('.approval');
       const card = cards[cards.length - 1].getBoundingClientRect();
       const view = document.querySelector('.thread').getBoundingClientRect();
       return card.top >= view.top && card.bottom <= view.bottom;`,
      [],
      60000,
    );
    await app.execAsync(`const done = arguments[arguments.length - 1];
       requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
    const dir = path.join(root, 'artifacts', 'demo');
    mkdirSync(dir, { recursive: true });
    writeFileSync(path.join(dir, 'demo.png'), Buffer.from(await app.cmd('GET', '/screenshot'), 'base64'));
  } finally {
    await app.close();
  }
});
