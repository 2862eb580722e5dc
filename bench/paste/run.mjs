// Paste benchmark in the real window: a 10 MiB PNG on the clipboard (xclip), Ctrl+V in the
// composer (xdotool), timed from the paste event to the mention in the draft, with the
// longest gap between animation frames meanwhile. The baseline, in the same window, sends
// the same bytes to save_clipboard_image as a JSON list of integers, the way byte buffers
// used to travel, and inserts the mention the same way the composer does.
//
//   xvfb-run -a node bench/paste/run.mjs        (after scripts/build.sh)
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fillClipboard, startWithComposer, TEXTAREA, xdo } from '../../tests/e2e/composer-window.mjs';
import { pngOfSize } from '../../tests/e2e/png.mjs';
import { tempDir, until } from '../../tests/e2e/support.mjs';

const MIB = Number(process.env.MIB ?? 10);
const GOAL_RATIO = 10;
const GOAL_GAP_MS = 100;

// Seeded pixels (xorshift32): noise that no encoder shrinks, the same every run.
function seeded(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x & 255;
  };
}

// Watches frames and the draft: the longest frame gap while `watching`, and the time the
// draft first holds a mention of a saved image.
const watchScript = `
  const s = (window.__paste = { start: 0, end: 0, maxGap: 0, last: performance.now() });
  // Sets the draft as typing does, through the text area's input event.
  window.__setDraft = (text) => {
    const ta = document.querySelector('${TEXTAREA}');
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(ta, text);
    ta.dispatchEvent(new Event('input', { bubbles: true }));
  };
  document.addEventListener('paste', () => { s.start = performance.now(); s.last = s.start; s.maxGap = 0; }, true);
  const tick = (now) => {
    if (s.start && !s.end) {
      s.maxGap = Math.max(s.maxGap, now - s.last);
      if (document.querySelector('${TEXTAREA}').value.includes('varnosil-pasted-')) s.end = performance.now();
    }
    s.last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

// The baseline in the page: the bytes as a list of integers, then the mention.
const baselineScript = `
  const done = arguments[arguments.length - 1];
  const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
  const s = Object.assign(window.__paste, { start: performance.now(), end: 0, maxGap: 0, last: performance.now() });
  window.__VARNOSIL_IPC__.invoke('save_clipboard_image', { bytes: Array.from(bytes), extension: 'png' }).then(
    (p) => {
      const ta = document.querySelector('${TEXTAREA}');
      window.__setDraft(ta.value.trimEnd() + ' @' + p + ' ');
      requestAnimationFrame(() => { s.end = performance.now(); done({ ...s }); });
    },
    (e) => done({ error: String(e) }),
  );
`;

async function pasted(app) {
  return until(async () => {
    const s = await app.exec('return window.__paste');
    return s && s.end ? s : null;
  }, 600000, 'the mention in the draft');
}

const tmp = tempDir();
const png = pngOfSize(MIB * 1024 * 1024, seeded(20251216));
const file = path.join(tmp, 'bench.png');
writeFileSync(file, png);

const app = await startWithComposer(tmp);
let result;
try {
  await app.cmd('POST', '/timeouts', { script: 600000 });
  await app.exec(watchScript);
  const release = await fillClipboard(file, 'image/png');
  xdo('key', '--clearmodifiers', 'ctrl+v');
  const fresh = await pasted(app);
  release();

  await app.exec(`window.__setDraft('')`);
  const base = await app.execAsync(baselineScript, [png.toString('base64')]);
  if (base.error) throw new Error(`baseline: ${base.error}`);
  result = { fresh, base };
} finally {
  await app.close();
}

const freshMs = result.fresh.end - result.fresh.start;
const baseMs = result.base.end - result.base.start;
const ratio = baseMs / freshMs;
const verdict = (ok) => (ok ? 'PASS' : 'FAIL');
console.log(`paste of a ${(png.length / 1024 / 1024).toFixed(1)} MiB PNG in the real window (WebKitGTK)`);
console.log(`  Base64 path, Ctrl+V to mention: ${freshMs.toFixed(0)} ms, longest frame gap ${result.fresh.maxGap.toFixed(0)} ms`);
console.log(`  list-of-integers path, bytes to mention: ${baseMs.toFixed(0)} ms, longest frame gap ${result.base.maxGap.toFixed(0)} ms`);
console.log(`ratio list / Base64: ${ratio.toFixed(1)} (goal >= ${GOAL_RATIO}) ${verdict(ratio >= GOAL_RATIO)}`);
console.log(
  `longest frame gap of the paste: ${result.fresh.maxGap.toFixed(0)} ms (goal < ${GOAL_GAP_MS}) ${verdict(result.fresh.maxGap < GOAL_GAP_MS)}`,
);
