// A reply's Markdown in the real window: maths typeset once KaTeX has loaded on first use,
// with its fonts, and the code block's copy icon at its size inside the block.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { agentCli, binary, tempDir, until } from './support.mjs';

const line = (o) => JSON.stringify(o);

test('a reply with maths and a code block: KaTeX arrives with its fonts, icons keep their sizes', async () => {
  const dir = tempDir();
  const reply = 'Area $\\pi r^2$ and\n\n$$\n\\int_0^1 x\\,dx\n$$\n\n```ts\nconst x = 1;\n```\n\nsee [docs](https://example.com) and src/app.ts:3';
  const scenario = {
    record: path.join(dir, 'record.jsonl'),
    replies: [
      {
        whenCmd: 'desktop_resync',
        send: [
          line({ type: '$tab_opened', tabId: 'one', workspaceDir: '/w/one', active: true }),
          line({ type: '$ready', tabId: 'one' }),
          line({ type: 'model.turn.started', tabId: 'one', turn: 1, model: 'm' }),
          line({ type: 'model.delta', tabId: 'one', turn: 1, channel: 'content', text: reply }),
          line({ type: 'model.final', tabId: 'one', turn: 1 }),
        ],
      },
    ],
  };
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(dir, scenario) } });
  try {
    await until(() => app.exec('return document.querySelectorAll(".markdown .katex").length >= 2'), 20000, 'maths typeset');
    const result = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      document.fonts.load('16px KaTeX_Main').then(() => {
        const box = (el) => el.getBoundingClientRect();
        const block = document.querySelector('.markdown .codeblock');
        const icon = block.querySelector('.copy-btn svg');
        const b = box(block), i = box(icon);
        done({
          errors: document.querySelectorAll('.markdown .katex-error').length,
          katexFont: [...document.fonts].some((f) => f.family.replace(/"/g, '').startsWith('KaTeX') && f.status === 'loaded'),
          copy: [i.width, i.height],
          inside: i.top >= b.top && i.bottom <= b.bottom && i.left >= b.left && i.right <= b.right,
          link: box(document.querySelector('.md-link-icon')).width,
          pill: box(document.querySelector('.file-pill-icon')).width,
        });
      }, (e) => done({ error: String(e) }));
    `);
    assert.deepEqual(result, { errors: 0, katexFont: true, copy: [11, 11], inside: true, link: 10, pill: 10 });
  } finally {
    await app.close();
  }
});
