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
