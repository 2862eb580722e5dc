// What the benchmarks that run a page script share: the interface's built stylesheet,
// running the script inside the real window (the application binary through WebKitWebDriver
// under Xvfb) until the promise it starts settles, and their figure lines.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const assets = path.join(root, 'web/dist/assets');

/** Every stylesheet of the built interface, as one text; empty before a build. */
export function appCss() {
  if (!existsSync(assets)) return '';
  return readdirSync(assets)
    .filter((f) => f.endsWith('.css'))
    .map((f) => readFileSync(path.join(assets, f), 'utf8'))
    .join('\n');
}

/**
 * Runs `script` in the application's own page, then `window[run](opts)`, and returns what
 * it resolves to. Started, then polled: a run takes longer than one WebDriver script may.
 */
export async function inAppWindow(script, run, opts, pollMs = 1000) {
  const { startApp } = await import(path.join(root, 'tests/e2e/webdriver.mjs'));
  const binary = process.env.VARNOSIL_BINARY ?? path.join(root, 'build/native/varnosil');
  const app = await startApp({ binary, env: { VARNOSIL_CLI: path.join(root, 'tests/fake-agent.mjs') } });
  try {
    await app.waitFor('return document.readyState === "complete"');
    await app.exec(`${script}\nreturn true;`);
    await app.exec(
      `window.__benchResult = null; window[${JSON.stringify(run)}](arguments[0]).then((r) => { window.__benchResult = r; }, (e) => { window.__benchResult = { error: String(e) }; }); return true;`,
      [opts],
    );
    for (;;) {
      await new Promise((r) => setTimeout(r, pollMs));
      const r = await app.exec('return window.__benchResult;');
      if (r?.error) throw new Error(r.error);
      if (r) return r;
    }
  } finally {
    await app.close();
  }
}

/**
 * A printer of figure lines (name, value, goal, PASS or FAIL), its columns `nameWidth` and
 * `goalWidth` wide; `failed()` tells whether any line failed.
 */
export function goalLines(nameWidth, goalWidth) {
  let failed = false;
  return {
    line(name, value, goal, pass, extra = '') {
      if (!pass) failed = true;
      console.log(`  ${name.padEnd(nameWidth)} ${value.padStart(12)}   goal ${goal.padEnd(goalWidth)} ${pass ? 'PASS' : 'FAIL'}${extra ? `   ${extra}` : ''}`);
    },
    failed: () => failed,
  };
}
