// Paste benchmark in the real window: a 10 MiB PNG on the clipboard (xclip), Ctrl+V in the
// composer (xdotool), timed from the paste event to the mention in the draft, with the
// longest gap between animation frames meanwhile. The baseline, in the same window, sends
// the same bytes to save_clipboard_image as a JSON list of integers, the way byte buffers
// used to travel, and inserts the mention the same way the composer does.
//
//   xvfb-run -a node bench/paste/run.mjs        (after scripts/build.sh)
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { ownClipboard, startWithComposer, TEXTAREA, xdo } from '../../tests/e2e/composer-window.mjs';
import { pngOfSize } from '../../tests/e2e/png.mjs';
import { tempDir, until } from '../../tests/e2e/support.mjs';
import { report, seeded } from './report.mjs';

const MIB = Number(process.env.MIB ?? 10);

// Watches frames and the draft: every frame's time from the paste to the first frame whose
// draft holds a mention of a saved image, and the moments the paste's steps end (the
// clipboard read, the image's type read, its bytes read), so that each frame gap can be
// put down to the step it fell in.
const watchScript = `
  const s = (window.__paste = { start: 0, end: 0, frames: [], marks: {} });
  // Sets the draft as typing does, through the text area's input event.
  window.__setDraft = (text) => {
    const ta = document.querySelector('${TEXTAREA}');
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(ta, text);
    ta.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const mark = (name, p) => p.then((v) => { if (s.start && !s.end) s.marks[name] = performance.now(); return v; });
  const read = navigator.clipboard.read.bind(navigator.clipboard);
  navigator.clipboard.read = () => mark('clipboard read', read());
  if (window.ClipboardItem) {
    const getType = ClipboardItem.prototype.getType;
    ClipboardItem.prototype.getType = function (t) { return mark('image type read', getType.call(this, t)); };
  }
  const arrayBuffer = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () { return mark('bytes read', arrayBuffer.call(this)); };
  // The native clipboard read and the save, seen by the responses the channel reads.
  const once = (name, p) => p.then((v) => { if (!(name in s.marks)) mark(name, Promise.resolve()); return v; });
  const resBuffer = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = function () {
    return mark('image bytes in the page', once('first piece of the image', resBuffer.call(this)));
  };
  const resText = Response.prototype.text;
  Response.prototype.text = function () {
    return mark('save answered', once('native clipboard read answered', resText.call(this)));
  };
  document.addEventListener('paste', () => { s.start = performance.now(); s.frames = [s.start]; s.marks = {}; }, true);
  const tick = (now) => {
    if (s.start && !s.end) {
      s.frames.push(now);
      if (document.querySelector('${TEXTAREA}').value.includes('varnosil-pasted-')) s.end = now;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

// The baseline in the page: the bytes as a list of integers, then the mention.
const baselineScript = `
  const done = arguments[arguments.length - 1];
  const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
  const s = Object.assign(window.__paste, { start: performance.now(), end: 0, frames: [performance.now()], marks: {} });
  window.__VARNOSIL_IPC__.invoke('save_clipboard_image', { bytes: Array.from(bytes), extension: 'png' }).then(
    (p) => {
      const ta = document.querySelector('${TEXTAREA}');
      window.__setDraft(ta.value.trimEnd() + ' @' + p + ' ');
      const wait = () => (s.end ? done({ ...s }) : setTimeout(wait, 20));
      wait();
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
  const release = await ownClipboard(file, 'image/png');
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

report(`paste of a ${(png.length / 1024 / 1024).toFixed(1)} MiB PNG in the real window (WebKitGTK)`, result);
