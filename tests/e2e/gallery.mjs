// The screenshot gallery: the real binary under Xvfb with the fake agent playing the demo
// conversation, captured per style, language and window size, every shot checked by
// script (gallery-checks.mjs). Shots go to artifacts/gallery/.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node tests/e2e/gallery.mjs [--full] [--lang=de,en]
//
// The default set takes every style and language at 1024 x 720 and one style per language at
// 1280 x 800 and 800 x 600; the palette and the popovers once per language, the settings
// pages in German and Chinese; and 1,000-character names at large type in German.
// --full takes every view in every combination.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { startApp } from './webdriver.mjs';
import { binary, fakeAgent, root } from './support.mjs';
import { checkScript } from './gallery-checks.mjs';

export const STYLES = ['graphite', 'midnight', 'sandstone', 'porcelain'];
export const LANGS = ['en', 'de', 'zh-CN'];
export const SIZES = [
  [1024, 720],
  [1280, 800],
];
const THEME = { graphite: 'dark', midnight: 'dark', sandstone: 'light', porcelain: 'light' };

const paint = `const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 50)));`;

// Closes whatever is open the way a user would (Escape alone would also stop the turn).
const closeAll = `const q = (sel) => document.querySelector(sel);
  const key = (init) => window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init }));
  if (q('.cmdk')) key({ key: 'k', ctrlKey: true });
  if (q('.theme-pop')) q('.theme-trigger').click();
  if (q('.jobs-pop')) q('.statusbar .seg.jobs').click();
  if (q('.wd-pop')) key({ key: 'Escape' });
  if (q('.model-menu')) q('.composer .model-pill').click();
  if (q('.settings')) q('.settings .close-btn').click();
  return true;`;

/** Views beyond the conversation itself: each opens something, shows it, and closes it. */
const VIEWS = {
  // The thread follows the running turn: scrolled up as a user does, with the wheel.
  top: {
    open: `const t = document.querySelector('.app:not([hidden]) .thread');
      t.dispatchEvent(new WheelEvent('wheel', { deltaY: -2000, bubbles: true }));
      t.scrollTop = 0;
      return true;`,
    ready: `const t = document.querySelector('.app:not([hidden]) .thread');
      t.scrollTop = 0;
      return t.scrollTop < 2;`,
  },
  approvals: {
    open: `const t = document.querySelector('.thread'); t.scrollTop = t.scrollHeight; return true;`,
    ready: `return document.querySelectorAll('.approval').length >= 6;`,
  },
  palette: {
    open: `window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true })); return true;`,
    ready: `return document.querySelector('.cmdk') !== null;`,
  },
  themes: { open: `document.querySelector('.theme-trigger').click(); return true;`, ready: `return !!document.querySelector('.theme-pop');` },
  jobs: { open: `document.querySelector('.statusbar .seg.jobs').click(); return true;`, ready: `return !!document.querySelector('.jobs-pop');` },
  workdir: {
    open: `[...document.querySelectorAll('.statusbar button.seg')].find((b) => b.querySelector('.v') && b.title.includes('/home/demo'))?.click(); return true;`,
    ready: `return !!document.querySelector('.wd-pop');`,
  },
  model: {
    open: `document.querySelector('.composer .model-pill').click(); return true;`,
    ready: `return !!document.querySelector('.model-menu');`,
  },
};

const settingsPages = async (app) => {
  await app.waitFor(
    `if (document.querySelector('.settings')) return true;
     document.querySelector('.side-foot button.row:last-child')?.click();
     return false;`,
    [],
    60000,
  );
  return app.exec(`return [...document.querySelectorAll('.settings-side button.row')].length;`);
};

const agent = (...args) => {
  const scenario = execFileSync('node', [path.join(root, 'tests/demo/scenario.mjs'), ...args]).toString('base64');
  return `node ${fakeAgent} --scenario-b64=${scenario} desktop`;
};

export async function runGallery({ full = false, langs = LANGS, log = console.log } = {}) {
  const cli = agent();
  const dir = path.join(root, 'artifacts', 'gallery');
  mkdirSync(dir, { recursive: true });
  const report = [];

  const shoot = async (app, file) => {
    await app.execAsync(paint);
    const faults = await app.exec(checkScript);
    writeFileSync(path.join(dir, `${file}.png`), Buffer.from(await app.cmd('GET', '/screenshot'), 'base64'));
    report.push({ file, faults });
    log(`${faults.length === 0 ? 'ok  ' : 'FAIL'} ${file}${faults.map((f) => `\n       ${f}`).join('')}`);
  };

  const view = async (app, name, file) => {
    const v = VIEWS[name];
    await app.exec(closeAll);
    await app.execAsync(paint);
    await app.exec(v.open);
    await app.waitFor(v.ready, [], 20000);
    await shoot(app, file);
    await app.exec(closeAll);
  };

  /** Starts the window with the language and font scale stored, as a user's last choice. */
  const open = async (cliLine, lang, fontScale = 'medium') => {
    const app = await startApp({ binary, env: { VARNOSIL_CLI: cliLine } });
    await app.waitFor(`return !!document.querySelector('.app');`, [], 60000);
    // Read at start-up: stored, then the page is loaded again.
    await app.exec(
      `localStorage.setItem('varnosil.lang', arguments[0]);
       localStorage.setItem('varnosil.fontScale', arguments[1]);
       window.__old = true;
       location.reload();
       return true;`,
      [lang, fontScale],
    );
    await app.waitFor(
      `return !window.__old && document.documentElement.lang === arguments[0] && document.querySelectorAll('.approval').length >= 6 &&
         document.querySelectorAll('.katex').length > 0;`,
      [lang],
      60000,
    );
    return app;
  };
  const resize = async (app, w, h) => {
    await app.cmd('POST', '/window/rect', { width: w, height: h });
    await app.waitFor(`return Math.abs(window.innerWidth - arguments[0]) <= 2;`, [w], 20000);
    // The panels collapse a frame or more after the resize and then ease to their widths:
    // shoot once the columns have held still for 300 ms.
    await app.waitFor(
      `const app = document.querySelector('.app');
       const cols = app ? getComputedStyle(app).gridTemplateColumns : '';
       const easing = document.getAnimations().some((a) => a instanceof CSSTransition && a.playState === 'running');
       const seen = window.__galleryCols;
       if (easing || !seen || seen.cols !== cols) {
         window.__galleryCols = { cols, at: performance.now() };
         return false;
       }
       return performance.now() - seen.at >= 300;`,
      [],
      20000,
    );
  };

  // Names of 1,000 characters, a small window and large type in the longest language.
  {
    const app = await open(agent('--long'), 'de', 'large');
    try {
      for (const [w, h] of [[800, 600], SIZES[0]]) {
        await resize(app, w, h);
        await view(app, 'top', `long-names-de-large-${w}x${h}-top`);
        await view(app, 'approvals', `long-names-de-large-${w}x${h}-approvals`);
      }
    } finally {
      await app.close();
    }
  }

  for (const lang of langs) {
    const li = LANGS.indexOf(lang);
    const app = await open(cli, lang);
    try {
      for (const [w, h] of full ? [...SIZES, [800, 600]] : [SIZES[0], SIZES[1], [800, 600]]) {
        await resize(app, w, h);
        const styles = full || w === 1024 ? STYLES : [STYLES[li % STYLES.length]];
        for (const style of styles) {
          // Through the status bar's style menu, as a user picks it.
          await app.exec(closeAll);
          await app.waitFor(
            `const app = document.querySelector('.app:not([hidden])');
             if (app.dataset.themeStyle === arguments[0]) return true;
             const item = document.querySelector('.theme-pop-item[data-style="' + arguments[0] + '"]');
             if (item) item.click();
             else app.querySelector('.theme-trigger').click();
             return false;`,
            [style],
            20000,
          );
          const tag = `${lang}-${w}x${h}-${style}`;
          await view(app, 'top', `${tag}-top`);
          await view(app, 'approvals', `${tag}-approvals`);
          if (full || (w === 1024 && style === 'graphite')) {
            for (const name of ['palette', 'themes', 'jobs', 'workdir', 'model']) await view(app, name, `${tag}-${name}`);
          }
          // English is the shortest of the three: its settings pages only in the full set.
          if (full || (w === 1024 && style === 'graphite' && lang !== 'en')) {
            const pages = await settingsPages(app);
            for (let i = 0; i < pages; i += 1) {
              await app.exec(`document.querySelectorAll('.settings-side button.row')[arguments[0]].click(); return true;`, [i]);
              await shoot(app, `${tag}-settings-${i}`);
            }
            await app.exec(closeAll);
            await app.waitFor(`return !document.querySelector('.settings');`, [], 20000);
          }
        }
      }
    } finally {
      await app.close();
    }
  }
  return report;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const only = process.argv.find((a) => a.startsWith('--lang='));
  const langs = only ? only.slice('--lang='.length).split(',') : LANGS;
  const report = await runGallery({ full: process.argv.includes('--full'), langs });
  const bad = report.filter((r) => r.faults.length > 0);
  console.log(`${report.length} shots, ${bad.length} with faults, in artifacts/gallery/`);
  process.exitCode = bad.length > 0 ? 1 : 0;
}
