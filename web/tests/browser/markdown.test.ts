// The Markdown view in real Chromium under the shipped policy: maths, highlighting,
// file pills and copying, with a recording stand-in for the native channel.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { cspViolations, launchBrowser, serveStatic, SHIPPED_CSP, type StaticServer, type TestBrowser } from './harness';

const CONFIG = fileURLToPath(new URL('../../vite.specimen.config.ts', import.meta.url));
const PAGE = fileURLToPath(new URL('../../specimen/markdown.html', import.meta.url));

let outDir: string;
let browser: TestBrowser;
let server: StaticServer;
let page: Page;
const consoleErrors: string[] = [];
const missing: string[] = [];

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

beforeAll(async () => {
  outDir = await mkdtemp(join(tmpdir(), 'markdown-specimen-'));
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build({
      configFile: CONFIG,
      mode: 'production',
      logLevel: 'error',
      build: { outDir, emptyOutDir: true, rollupOptions: { input: PAGE } },
    });
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  browser = await launchBrowser();
  server = await serveStatic(outDir, { csp: SHIPPED_CSP });
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  page = await browser.newPage();
  page.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
  });
  page.on('response', (r) => {
    if (r.status() >= 400) missing.push(new URL(r.url()).pathname);
  });
  await page.addInitScript(() => {
    const calls: { cmd: string; args: Record<string, unknown> }[] = [];
    Object.assign(window, {
      __calls: calls,
      __VARNOSIL_IPC__: {
        invoke: (cmd: string, args: Record<string, unknown> = {}) => {
          calls.push({ cmd, args });
          return Promise.resolve(null);
        },
        listen: () => Promise.resolve(1),
        unlisten: () => undefined,
      },
    });
  });
  await page.goto(`${server.url}markdown.html`);
  await page.waitForSelector('.markdown .katex-display');
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (outDir) await rm(outDir, { recursive: true, force: true });
});

const calls = (): Promise<Call[]> => page.evaluate(() => (window as unknown as { __calls: Call[] }).__calls.slice());

test('renders under the shipped policy and never interprets the reply as markup', async () => {
  expect(await cspViolations(page)).toEqual([]);
  // The browser asks for a site icon by itself.
  expect(missing.filter((p) => p !== '/favicon.ico')).toEqual([]);
  expect(consoleErrors.filter((t) => !/status of 404/.test(t))).toEqual([]);
  const md = page.locator('.markdown');
  expect(await md.locator('b, img').count()).toBe(0);
  expect(await md.textContent()).toContain('<img src=x onerror="window.__pwned=1">');
  expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
});

test('typesets inline and display maths, and a malformed formula as error text', async () => {
  expect(await page.locator('.markdown .katex-display').count()).toBe(1);
  expect(await page.locator('.markdown p .katex').count()).toBeGreaterThanOrEqual(1);
  expect(await page.locator('.markdown .katex-error').textContent()).toContain('\\frac{1}{');
});

test('a file pill opens the resolved path in the editor at its line', async () => {
  const pill = page.locator('.markdown p .file-pill').first();
  expect(await pill.textContent()).toBe('src/app.ts:42');
  await pill.click();
  await page.waitForSelector('.file-pill.done');
  expect((await calls()).at(-1)).toEqual({
    cmd: 'open_in_editor',
    args: { command: 'code', path: '/home/u/p/src/app.ts', line: 42 },
  });
  expect(await page.locator('.markdown td .file-pill').textContent()).toBe('lib/x.py:3');
});

test('an external link goes to the system browser and the page stays', async () => {
  const before = page.url();
  await page.locator('a.md-link.external').click();
  expect((await calls()).at(-1)).toEqual({ cmd: 'plugin:opener|open_url', args: { url: 'https://example.com/docs' } });
  expect(page.url()).toBe(before);
});

test('a code block is highlighted by theme and copies its text without trailing blank lines', async () => {
  const keyword = page.locator('.codeview .token.keyword').first();
  expect(await keyword.evaluate((el) => getComputedStyle(el).color)).toBe('rgb(180, 168, 240)');
  expect(await page.locator('.codeview-line').count()).toBe(1);
  await page.locator('.codeblock .copy-btn').click();
  await page.waitForSelector('.codeblock .copy-btn.done');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('const answer: number = 42;');

  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  await page.waitForFunction(
    () => getComputedStyle(document.querySelector('.codeview .token.keyword') as Element).color === 'rgb(215, 58, 73)',
  );
});

// Replies shaped to hold the parser, overflow the stack or inject markup.
const HOSTILE: [string, string][] = [
  ['1,000 nested list markers', '- '.repeat(1000) + 'x'],
  ['10,000 nested list markers', '- '.repeat(10000) + 'x'],
  ['5,000 asterisks each side', '*'.repeat(5000) + 'w' + '*'.repeat(5000)],
  ['2,000 nested quotes', '>'.repeat(2000) + ' x'],
  ['10,000 nested brackets', '['.repeat(10000) + 'x' + ']'.repeat(10000)],
  ['huge and unbalanced maths', `$\\rule{100000em}{1em}$ and $$\\frac{${'{'.repeat(3000)}$$ and $\\href{javascript:alert(1)}{x}$`],
  ['HTML', '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script><a href="javascript:x" onclick="x()">a</a>'],
  ['unsafe targets', '[a](javascript:window.__pwned=3) ![i](data:image/svg+xml,<svg onload=alert(1)>) <javascript:x> [d](data:text/html,x)'],
  ['a 5 MB line', 'word '.repeat(1_000_000)],
  ['null bytes, lone surrogates, overrides', 'a\u0000b \ud800 c \u202e dlrow \udfff ' + 'x'.repeat(100_000)],
];

for (const [name, source] of HOSTILE) {
  test(`hostile reply: ${name}`, async () => {
    const result = await page.evaluate(async (src) => {
      (window as unknown as { __showReply: (s: string) => void }).__showReply(src);
      for (let i = 0; i < 5; i++) await new Promise((r) => requestAnimationFrame(r));
      await (window as unknown as { __settled: () => Promise<void> }).__settled();
      // Long texts are drawn over frames: wait until the body stops growing.
      const probe = document.getElementById('probe') as HTMLElement;
      let length = -1;
      while (probe.textContent?.length !== length) {
        length = probe.textContent?.length ?? 0;
        for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
      }
      const tags = new Set([...probe.querySelectorAll('*')].map((e) => e.tagName.toLowerCase()));
      const handlers = [...probe.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on'));
      const targets = [...probe.querySelectorAll('[href], [src]')].map((e) => e.getAttribute('href') ?? e.getAttribute('src') ?? '');
      const wide = [...probe.querySelectorAll('.katex *')].some((e) => e.getBoundingClientRect().width > 5000);
      return {
        sibling: document.getElementById('sibling')?.textContent,
        rendered: probe.querySelector('.markdown') !== null,
        length,
        tags: [...tags].filter((t) => ['script', 'iframe', 'object', 'embed', 'style', 'form', 'svg:not'].includes(t)),
        handlers,
        unsafe: targets.filter((t) => /^\s*(javascript|data|vbscript):/i.test(t)),
        wide,
        pwned: (window as unknown as { __pwned?: number }).__pwned,
      };
    }, source);
    expect(result).toMatchObject({ sibling: 'sibling', rendered: true, tags: [], handlers: [], unsafe: [], wide: false });
    expect(result.pwned).toBeUndefined();
    expect(result.length).toBeGreaterThan(0);
  });
}

// Parsed in the worker: a reply streamed a few characters a frame settles to the DOM it has drawn whole.
test('a reply streamed through the worker ends as the reply drawn whole', async () => {
  const reply = [
    '# Plan', '', 'See [the docs][d] and a note[^n].', '',
    '- one', '- two', '', '  still two', '',
    '```ts', 'const a = 1;', '', 'const b = 2;', '```', '',
    '| a | b |', '|---|---|', '| 1 | 2 |', '| 3 | 4 |', '',
    '$$', 'x^2', '', '$$', '',
    '[^n]: The note,', '    continued.', '', '[d]: https://example.com/d', '', 'Last line.',
  ].join('\n');
  const drawn = async (stream: boolean): Promise<string> =>
    page.evaluate(
      async ([src, streamed]) => {
        const w = window as unknown as {
          __showReply: (s: string) => void;
          __streamReply: (s: string, step: number) => Promise<void>;
          __settled: () => Promise<void>;
        };
        if (streamed) await w.__streamReply(src, 5);
        else w.__showReply(src);
        await new Promise((r) => requestAnimationFrame(r));
        await w.__settled();
        // Footnote ids carry a per-view prefix.
        return (document.getElementById('probe') as HTMLElement).innerHTML.replace(/\bmr[0-9a-z]+-(?=fn|footnote-label)/g, 'm-');
      },
      [reply, stream] as const,
    );
  const whole = await drawn(false);
  expect(whole).toContain('<table>');
  expect(whole).toContain('katex-display');
  const streamedDom = await drawn(true);
  expect(streamedDom).toBe(whole);
  // The worker did the parsing: the page never loaded the parser for itself.
  const loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
  expect(loaded.some((n) => /markdown-worker/.test(n))).toBe(true);
  expect(loaded.filter((n) => /markdown-parse/.test(n))).toEqual([]);
  expect(await cspViolations(page)).toEqual([]);
});

test('the notes keep their heading for screen readers only', async () => {
  const notes = await page.evaluate(async () => {
    const w = window as unknown as { __showReply: (s: string) => void; __settled: () => Promise<void> };
    w.__showReply('A claim[^n].\n\n[^n]: The source.');
    await new Promise((r) => requestAnimationFrame(r));
    await w.__settled();
    const heading = document.querySelector('#probe [data-footnotes] h2') as HTMLElement;
    const ref = document.querySelector('#probe sup a[aria-describedby]') as HTMLElement;
    const box = heading.getBoundingClientRect();
    const list = (document.querySelector('#probe [data-footnotes] ol') as HTMLElement).getBoundingClientRect();
    return { text: heading.textContent, size: [box.width, box.height], described: ref.getAttribute('aria-describedby') === heading.id, list: list.height };
  });
  expect(notes).toMatchObject({ text: 'Footnotes', size: [1, 1], described: true });
  expect(notes.list).toBeGreaterThan(10);
});

// A long reply is drawn in groups of blocks; groups away from the view skip their layout.
test('a reply of many blocks is as tall as its blocks drawn in one column, with groups away from the view skipped', async () => {
  const shapes = [
    (i: number) => `## Part ${i}`,
    (i: number) => `Text ${i} with some words, [a link](https://example.com) and \`code\`.`,
    (i: number) => `- item ${i}\n- next\n  - nested`,
    (i: number) => `\`\`\`ts\nconst v${i} = 1;\n\`\`\``,
    (i: number) => `> quoted ${i}\n>\n> more`,
    () => '---',
    (i: number) => `| a | b |\n|---|---|\n| ${i} | x |`,
    (i: number) => `More text ${i}.\nA second line.`,
    (i: number) => `### Small ${i}`,
  ];
  const reply = [...Array.from({ length: 400 }, (_, i) => shapes[i % shapes.length](i)), 'A note[^n].', '[^n]: The note.'].join('\n\n');
  const result = await page.evaluate(async (src) => {
    const w = window as unknown as { __showReply: (s: string) => void; __settled: () => Promise<void> };
    const frame = (): Promise<unknown> => new Promise((r) => requestAnimationFrame(r));
    w.__showReply(src);
    await frame();
    await w.__settled();
    for (let i = 0; i < 5; i++) await frame();
    const md = document.querySelector('#probe .markdown') as HTMLElement;
    const groups = [...md.querySelectorAll(':scope > .md-group')];
    const skipped = groups.filter((g) => getComputedStyle(g).contentVisibility === 'auto').length;
    // The same blocks without their groups' boxes, beside the probe.
    const flat = md.cloneNode(true) as HTMLElement;
    for (const g of flat.querySelectorAll('.md-group')) g.replaceWith(...g.childNodes);
    const column = document.createElement('div');
    column.append(flat);
    document.body.append(column);
    const heights = [md.getBoundingClientRect().height, flat.getBoundingClientRect().height];
    column.remove();
    return { groups: groups.length, skipped, heights, viewport: innerHeight };
  }, reply);
  expect(result.groups).toBeGreaterThan(2);
  expect(result.skipped).toBeGreaterThan(0);
  expect(result.heights[0]).toBeGreaterThan(result.viewport * 2);
  expect(result.heights[0]).toBeCloseTo(result.heights[1], 0);
});
