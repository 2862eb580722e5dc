// Shared launcher for browser tests: Debian's Chromium through playwright-core,
// and a loopback static server that sends a Content-Security-Policy header.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import chromiumArgs from './chromium-args.json';
import { answerInvocationBody, INVOKE_BODY_PATH } from './native';
import { serveStatic as serveFiles, type StaticServer } from './static-server.mjs';

/** The policy the application ships with. */
export const SHIPPED_CSP =
  "default-src 'self'; img-src 'self' data: asset: https://asset.localhost; font-src 'self' data:; " +
  "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src 'self' ipc: http://ipc.localhost";

/** Output of vite.specimen.config.ts (built by the global setup). */
export const SPECIMEN_DIR = fileURLToPath(new URL('../../dist-specimen', import.meta.url));

const CHROMIUM = '/usr/bin/chromium';

// Headless as root on a closed network: no sandbox, no background traffic (shared with the benchmarks).
const CHROMIUM_ARGS: string[] = chromiumArgs;

export interface LaunchOptions {
  viewport?: { width: number; height: number };
}

export interface TestBrowser {
  context: BrowserContext;
  /** A new page that records Content-Security-Policy violations. */
  newPage(): Promise<Page>;
  close(): Promise<void>;
}

export async function launchBrowser(options: LaunchOptions = {}): Promise<TestBrowser> {
  const userDataDir = await mkdtemp(join(tmpdir(), 'web-browser-test-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: false,
    args: CHROMIUM_ARGS,
    // Keep real scrollbars: the stylesheet styles them.
    ignoreDefaultArgs: ['--hide-scrollbars'],
    viewport: options.viewport ?? { width: 1280, height: 800 },
  });
  await context.addInitScript(() => {
    const seen: { directive: string; blockedURI: string }[] = [];
    (window as unknown as { __cspViolations: typeof seen }).__cspViolations = seen;
    document.addEventListener('securitypolicyviolation', (e) => {
      seen.push({ directive: e.violatedDirective, blockedURI: e.blockedURI });
    });
  });
  let closed = false;
  return {
    context,
    newPage: () => context.newPage(),
    async close() {
      if (closed) return;
      closed = true;
      await context.close();
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}

/** Violations the page has reported since it loaded. */
export function cspViolations(page: Page): Promise<{ directive: string; blockedURI: string }[]> {
  return page.evaluate(
    () => (window as unknown as { __cspViolations?: { directive: string; blockedURI: string }[] }).__cspViolations ?? [],
  );
}

export type { StaticServer } from './static-server.mjs';

/** Serves `dir` on 127.0.0.1 at a free port; "/" is index.html; answers the invocation channel's bodies. */
export function serveStatic(dir: string, options: { csp?: string } = {}): Promise<StaticServer> {
  return serveFiles(dir, { ...options, post: { path: INVOKE_BODY_PATH, answer: answerInvocationBody } });
}

/**
 * One browser and one policy-sending server for a test file: started before its first
 * test, closed after its last. Read `browser` and `server` inside tests and hooks.
 */
export function browserSuite(dir: string, options: LaunchOptions = {}): { browser: TestBrowser; server: StaticServer } {
  const suite = {} as { browser: TestBrowser; server: StaticServer };
  beforeAll(async () => {
    suite.browser = await launchBrowser(options);
    suite.server = await serveStatic(dir, { csp: SHIPPED_CSP });
  });
  afterAll(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  return suite;
}

/** Polls `fn` until it gives a true value, which it returns; fails after `ms`. */
export async function until<T>(fn: () => T | Promise<T>, what: string, ms = 30000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}
