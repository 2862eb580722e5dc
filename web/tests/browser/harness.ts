// Shared launcher for browser tests: Debian's Chromium through playwright-core,
// and a loopback static server that sends a Content-Security-Policy header.
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import chromiumArgs from './chromium-args.json';
import { answerInvocationBody, answerInvocationPart, INVOKE_BODY_PATH, INVOKE_PART_PATH } from './native';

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

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
};

export interface StaticServer {
  /** Base address ending in "/". */
  url: string;
  close(): Promise<void>;
}

/** Serves `dir` on 127.0.0.1 at a free port; "/" is index.html. */
export async function serveStatic(dir: string, options: { csp?: string } = {}): Promise<StaticServer> {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? '/', 'http://localhost').pathname);
    const file = normalize(join(root, pathname.endsWith('/') ? `${pathname}index.html` : pathname));
    const headers: Record<string, string> = { 'Cache-Control': 'no-store' };
    if (options.csp) headers['Content-Security-Policy'] = options.csp;
    if (req.method === 'POST' && (pathname === INVOKE_BODY_PATH || pathname === INVOKE_PART_PATH)) {
      const chunks: Buffer[] = [];
      for await (const c of req) chunks.push(c as Buffer);
      const body = Buffer.concat(chunks);
      const reply = await (pathname === INVOKE_BODY_PATH ? answerInvocationBody(body) : answerInvocationPart(body));
      res.writeHead(200, { ...headers, 'Content-Type': 'application/json' });
      res.end(reply);
      return;
    }
    try {
      if (file !== root && !file.startsWith(root + sep)) throw new Error('outside root');
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      res.writeHead(200, {
        ...headers,
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      });
      res.end(body);
    } catch {
      res.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise<void>((ok, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => ok());
  });
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise<void>((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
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
