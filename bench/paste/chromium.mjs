// Paste benchmark in Chromium: the built interface with the real channel script, the native
// side emulated in Node (invocations with byte buffers come to the page server as request
// bodies, the others through an exposed binding, as in the browser tests). A seeded 10 MiB
// PNG is put on the clipboard by the page, Control+V is pressed with real key input, and
// the time from the paste event to the mention in the draft is taken with the longest gap
// between animation frames. The baseline, in the same page, sends the same bytes to
// save_clipboard_image as a JSON list of integers and inserts the mention the same way.
//
//   node bench/paste/chromium.mjs        (after scripts/build.sh)
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { pngOfSize } from '../../tests/e2e/png.mjs';
import { serveStatic } from '../chromium.mjs';
import { report, seeded } from './report.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const MIB = Number(process.env.MIB ?? 10);
const KEY = 'bench';
const TEXTAREA = '.composer textarea';

const out = mkdtempSync(path.join(tmpdir(), 'bench-paste-'));
let saved = 0;
function save(bytes) {
  const file = path.join(out, `varnosil-pasted-${++saved}.png`);
  writeFileSync(file, bytes);
  return file;
}

// The emulated commands: the agent bridge gives one ready tab; save_clipboard_image writes.
let page;
async function command(cmd, args) {
  if (cmd === 'rpc_send' && /desktop_resync/.test(String(args.line))) {
    const lines = [
      { type: '$tab_opened', tabId: 'one', workspaceDir: '/w/one', active: true },
      { type: '$ready', tabId: 'one' },
    ];
    const batch = JSON.stringify([['rpc:event', ...lines]]);
    setTimeout(() => page.evaluate((b) => window.__VARNOSIL_IPC__.deliver(b), batch).catch(() => {}), 0);
    return null;
  }
  if (cmd === 'save_clipboard_image') {
    const b = args.bytes;
    return save(b instanceof Uint8Array ? b : Uint8Array.from(b));
  }
  return null;
}
const answer = async (cmd, args) => {
  try {
    return JSON.stringify({ ok: (await command(cmd, args ?? {})) ?? null });
  } catch (e) {
    return JSON.stringify({ err: String(e) });
  }
};

// A request body: one JSON line, then the buffers end to end.
async function answerBody(body) {
  const nl = body.indexOf(10);
  const msg = JSON.parse(body.subarray(0, nl).toString('utf8'));
  const buffers = [];
  let at = nl + 1;
  for (const n of msg.sizes) buffers.push(new Uint8Array(body.subarray(at, (at += n))));
  const place = (v) =>
    Array.isArray(v)
      ? v.map(place)
      : v && typeof v === 'object'
        ? Object.keys(v).length === 1 && typeof v.body === 'number'
          ? buffers[v.body]
          : Object.fromEntries(Object.entries(v).map(([k, x]) => [k, place(x)]))
        : v;
  if (msg.key !== KEY) return JSON.stringify({ err: 'invocation refused' });
  return answer(msg.cmd, place(msg.args));
}

// A piece of a large body: a line {key, id, last}, then the piece; the last completes it.
const pieces = new Map();
async function answerPiece(body) {
  const nl = body.indexOf(10);
  const head = JSON.parse(body.subarray(0, nl).toString('utf8'));
  if (head.key !== KEY) return JSON.stringify({ err: 'invocation refused' });
  const got = [...(pieces.get(head.id) ?? []), body.subarray(nl + 1)];
  if (!head.last) {
    pieces.set(head.id, got);
    return JSON.stringify({ ok: null });
  }
  pieces.delete(head.id);
  return answerBody(Buffer.concat(got));
}

const server = await serveStatic(path.join(root, 'web/dist'), {
  post: [
    { path: '/.invoke', answer: answerBody },
    { path: '/.invoke-part', answer: answerPiece },
  ],
});
const origin = server.url.replace(/\/$/, '');

const png = pngOfSize(MIB * 1024 * 1024, seeded(20251216));
const dataDir = mkdtempSync(path.join(tmpdir(), 'bench-paste-chromium-'));
const context = await chromium.launchPersistentContext(dataDir, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  viewport: { width: 1280, height: 800 },
});
let result;
try {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  page = await context.newPage();
  await page.exposeBinding('__benchPost', (_s, text) => {
    const msg = JSON.parse(text);
    return msg.key === KEY ? answer(msg.cmd, msg.args) : JSON.stringify({ err: 'invocation refused' });
  });
  const ipc = readFileSync(path.join(root, 'native/src/platform/scripts/ipc.js'), 'utf8').replace('__VARNOSIL_INVOKE_KEY__', KEY);
  await page.addInitScript(`
    if (window.top === window) {
      window.webkit = { messageHandlers: { varnosil: { postMessage: (t) => window.__benchPost(t) } } };
      ${ipc}
    }
  `);
  await page.goto(`${origin}/`);
  await page.waitForFunction((sel) => {
    const t = document.querySelector(sel);
    return !!t && !t.disabled && !document.querySelector('.splash');
  }, TEXTAREA, { timeout: 60000 });
  await page.evaluate((sel) => {
    const s = (window.__paste = { start: 0, end: 0, frames: [], marks: {} });
    window.__setDraft = (text) => {
      const ta = document.querySelector(sel);
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(ta, text);
      ta.dispatchEvent(new Event('input', { bubbles: true }));
    };
    const arrayBuffer = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function () {
      return arrayBuffer.call(this).then((b) => {
        if (s.start && !s.end) s.marks['bytes read'] = performance.now();
        return b;
      });
    };
    // The event's data is read here first, to time the engine's own part of the paste.
    document.addEventListener('paste', (e) => {
      Object.assign(s, { start: performance.now(), end: 0, frames: [performance.now()], marks: {} });
      for (const item of Array.from(e.clipboardData?.items ?? [])) if (item.type.startsWith('image/')) item.getAsFile();
      s.marks['event data read'] = performance.now();
    }, true);
    const tick = (now) => {
      if (s.start && !s.end) {
        s.frames.push(now);
        if (document.querySelector(sel).value.includes('varnosil-pasted-')) s.end = now;
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }, TEXTAREA);
  // The page's own clipboard holds the image; then a real Control+V into the composer.
  await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': new Blob([bytes], { type: 'image/png' }) })]);
  }, png.toString('base64'));
  await page.click(TEXTAREA);
  await page.keyboard.press('Control+V');
  await page.waitForFunction(() => window.__paste.end > 0, null, { timeout: 600000, polling: 50 });
  const fresh = await page.evaluate(() => ({ ...window.__paste }));

  await page.evaluate(() => window.__setDraft(''));
  const base = await page.evaluate(
    async ([b64, sel]) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const s = Object.assign(window.__paste, { start: performance.now(), end: 0, frames: [performance.now()], marks: {} });
      const p = await window.__VARNOSIL_IPC__.invoke('save_clipboard_image', { bytes: Array.from(bytes), extension: 'png' });
      window.__setDraft(document.querySelector(sel).value.trimEnd() + ' @' + p + ' ');
      while (!s.end) await new Promise((r) => setTimeout(r, 20));
      return { ...s };
    },
    [png.toString('base64'), TEXTAREA],
  );
  result = { fresh, base };
} finally {
  await context.close();
  await server.close();
  rmSync(dataDir, { recursive: true, force: true });
  rmSync(out, { recursive: true, force: true });
}

report(`paste of a ${(png.length / 1024 / 1024).toFixed(1)} MiB PNG in Chromium (emulated native side)`, result);
