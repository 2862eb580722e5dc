// The composer of the real window with the keyboard and the clipboard of the display:
// xclip owns the clipboard, xdotool types.
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { startApp } from './webdriver.mjs';
import { agentCli, binary, tempDir, until } from './support.mjs';

const line = (o) => JSON.stringify(o);
export const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
export const TEXTAREA = '.composer textarea';

/** Owns the clipboard with `file` as `type` until the returned function is called. */
export async function fillClipboard(file, type) {
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i', file], { stdio: 'ignore' });
  await until(() => {
    try {
      const targets = execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'ignore'],
      });
      return targets.includes(type);
    } catch {
      return false;
    }
  }, 10000, `the clipboard to offer ${type}`);
  return () => owner.kill();
}

/**
 * Owns the clipboard with `file` as `type` alone, as an application does (xclip hands its
 * bytes out for any type asked, text types included), until the returned function is called.
 */
export async function ownClipboard(file, type) {
  const tool = process.env.VARNOSIL_CLIPBOARD_OWNER ?? path.join(path.dirname(binary), 'clipboard_owner');
  const owner = spawn(tool, [type, file], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    owner.stdout.on('data', (d) => String(d).includes('ready') && resolve());
    owner.on('exit', (code) => reject(new Error(`clipboard_owner exited with ${code}`)));
  });
  return () => owner.kill();
}

/** Starts the application with one ready tab, its composer focused under the pointer. */
export async function startWithComposer(tmp) {
  const dir = tempDir();
  const scenario = {
    onEof: 'exit',
    replies: [
      {
        whenCmd: 'desktop_resync',
        send: [
          line({ type: '$tab_opened', tabId: 'one', workspaceDir: '/w/one', active: true }),
          line({ type: '$ready', tabId: 'one' }),
        ],
      },
    ],
    steps: [{ waitForLines: 1 }],
  };
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(dir, scenario), TMPDIR: tmp } });
  await app.cmd('POST', '/timeouts', { script: 120000 });
  await app.waitFor(
    `const t = document.querySelector('${TEXTAREA}'); return !!t && !t.disabled && !document.querySelector('.splash')`,
    [],
    30000,
  );
  // Collect what the page logs as errors.
  await app.exec(`
    window.__errors = [];
    const error = console.error.bind(console);
    console.error = (...a) => { window.__errors.push(a.map(String).join(' ')); error(...a); };
  `);
  // No window manager runs: the keyboard goes to the window under the pointer.
  const win = await app.windowRect();
  const [x, y] = await app.exec(
    `const r = document.querySelector('${TEXTAREA}').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]`,
  );
  xdo('mousemove', String(Math.round(win.x + x)), String(Math.round(win.y + y)));
  xdo('click', '1');
  await app.waitFor(`return document.activeElement === document.querySelector('${TEXTAREA}')`);
  return app;
}
