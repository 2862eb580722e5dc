// Cards benchmark page: a shell call and an edit whose results hold many lines, drawn open
// as the transcript draws them, against the same text as one text node in the same box.
// run.mjs calls `window.runCardsBench(options)`.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { DiffCard } from '../../web/src/ui/cards/diff-card';
import type { DiffLine } from '../../web/src/ui/cards/parse-edit-result';
import { ShellCard } from '../../web/src/ui/cards/shell-card';
import { seeded } from '../seeded';

const WORDS = 'src build test error passed file module line value warning info ok done read write'.split(' ');

/** `n` lines of tool output, about 40 characters each, a few in the error style. */
function output(n: number): string {
  const rnd = seeded(11);
  const lines: string[] = [];
  for (let i = 0; i < n; i++) {
    const words = Array.from({ length: 5 }, () => WORDS[Math.floor(rnd() * WORDS.length)]);
    lines.push(`${i}: ${words.join(' ')}`);
  }
  return lines.join('\n');
}

function diff(n: number): DiffLine[] {
  const lines: DiffLine[] = [{ t: 'hunk', s: `@@ -1,${n} +1,${n} @@` }];
  for (let i = 1; i < n; i++) lines.push(i % 3 === 0 ? { t: 'add', r: i, s: `const v${i} = read(${i});` } : { t: 'ctx', l: i, r: i, s: `  return v${i};` });
  return lines;
}

/** The text of the last row drawn in `box` (rows sit in pieces); a cheap check per frame. */
function lastRow(host: HTMLElement, box: string): string | undefined {
  const last = host.querySelector(box)?.lastElementChild;
  const row = last?.classList.contains('rows-piece') ? last.lastElementChild : last;
  return row?.textContent ?? undefined;
}

const frame = (): Promise<number> => new Promise((r) => requestAnimationFrame(() => r(performance.now())));

/** Idle time after a case, so that collecting its garbage falls between cases. */
const settle = (): Promise<void> => new Promise((r) => setTimeout(r, 1000));

interface Drawn {
  firstPaint: number;
  allDrawn: number;
  maxGap: number;
  /** The longest frames: [length, ms after the start]. */
  worst: [number, number][];
}

/** Mounts `el`, then watches frames until `done()` holds: first paint, all drawn, longest gap. */
async function measure(el: React.ReactElement, done: (host: HTMLElement) => boolean): Promise<Drawn> {
  const host = document.createElement('div');
  host.className = 'thread-inner';
  host.style.cssText = 'width: 760px; margin: 0 auto;';
  document.body.appendChild(host);
  const root = createRoot(host);
  await frame();
  await frame();
  const start = performance.now();
  flushSync(() => root.render(el));
  let last = await frame();
  const firstPaint = last - start;
  let maxGap = firstPaint;
  const gaps: [number, number][] = [];
  while (!done(host) && last - start < 120_000) {
    const now = await frame();
    maxGap = Math.max(maxGap, now - last);
    gaps.push([Math.round(now - last), Math.round(last - start)]);
    last = now;
  }
  const worst = gaps.sort((a, b) => b[0] - a[0]).slice(0, 3);
  const allDrawn = last - start;
  root.unmount();
  host.remove();
  await settle();
  return { firstPaint, allDrawn, maxGap, worst };
}

async function baseline(text: string): Promise<number> {
  const host = document.createElement('div');
  host.className = 'thread-inner';
  host.style.cssText = 'width: 760px; margin: 0 auto;';
  host.innerHTML = '<div class="card"><div class="card-body"><div class="shell"><pre class="out"></pre></div></div></div>';
  document.body.appendChild(host);
  await frame();
  await frame();
  const start = performance.now();
  host.querySelector('pre')!.textContent = text;
  const painted = (await frame()) - start;
  host.remove();
  await settle();
  return painted;
}

declare global {
  interface Window {
    runCardsBench: (o: { sizes: number[] }) => Promise<unknown>;
  }
}

window.runCardsBench = async ({ sizes }) => {
  const shell: Record<number, Drawn & { baseline: number }> = {};
  const edit: Record<number, Drawn> = {};
  // A first small run, not reported: the engine compiles the code and loads the fonts.
  await measure(<ShellCard command="npm test" output={output(200)} state="failed" />, () => true);
  await measure(<DiffCard filename="src/a.ts" lines={diff(200)} applied />, () => true);
  for (const n of sizes) {
    const text = output(n);
    const base = await baseline(text);
    const lastLine = text.slice(text.lastIndexOf('\n') + 1);
    const drawn = await measure(<ShellCard command="npm test" output={text} state="failed" />, (h) => lastRow(h, '.out') === lastLine);
    shell[n] = { ...drawn, baseline: base };
    const lines = diff(n);
    const last = lines[lines.length - 1];
    edit[n] = await measure(<DiffCard filename="src/a.ts" lines={lines} applied />, (h) => lastRow(h, '.diff .lines')?.endsWith(last.s) === true);
  }
  return { shell, edit };
};
