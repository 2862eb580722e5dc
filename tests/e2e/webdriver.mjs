// A small W3C WebDriver client for WebKitWebDriver driving the real application binary.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => {
        s.end();
        resolve(true);
      });
      s.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebDriver did not listen on ${port}`);
}

export class Session {
  constructor(base, id, driver) {
    this.base = base;
    this.id = id;
    this.driver = driver;
  }

  async cmd(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  /** Runs `fn` (a function body using `arguments`) in the page; returns its value. */
  exec(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  /** Runs an async script: the last argument is the callback. */
  execAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  title() {
    return this.cmd('GET', '/title');
  }

  windowRect() {
    return this.cmd('GET', '/window/rect');
  }

  async waitFor(script, args = [], ms = 30000) {
    const end = Date.now() + ms;
    let last;
    while (Date.now() < end) {
      last = await this.exec(script, args);
      if (last) return last;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`timed out waiting for: ${script} (last: ${JSON.stringify(last)})`);
  }

  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' });
    } catch {
      // the application may already be gone
    }
    this.driver.kill('SIGTERM');
  }
}

/**
 * Starts WebKitWebDriver and a session whose browser is the application binary.
 * `env` is added to the application's environment (WebKitWebDriver passes its own on).
 */
export async function startApp({ binary, env = {}, args = [] }) {
  // Each application gets folders of its own for window state and web storage, so that
  // one test's window geometry or local storage never reaches the next.
  const home = mkdtempSync(path.join(tmpdir(), 'varnosil-app-'));
  const folders = {
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
  };
  // The free port may be taken by another program before the driver binds it; the driver
  // then exits, and another port is tried.
  let driver;
  let port;
  for (let attempt = 1; ; attempt++) {
    port = await freePort();
    driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...process.env, ...folders, ...env },
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const exited = new Promise((resolve) => driver.once('exit', () => resolve(false)));
    const listening = waitForPort(port, 30000).then(() => true, () => false);
    if ((await Promise.race([listening, exited])) && driver.exitCode === null && driver.signalCode === null) break;
    driver.kill('SIGTERM');
    if (attempt === 3) throw new Error(`WebDriver did not start on port ${port}`);
  }
  const base = `http://127.0.0.1:${port}`;
  const res = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    }),
  });
  const json = await res.json();
  if (!res.ok) {
    driver.kill('SIGTERM');
    throw new Error(`session: ${JSON.stringify(json.value)}`);
  }
  return new Session(base, json.value.sessionId, driver);
}
