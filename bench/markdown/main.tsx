// Markdown benchmark page: seeded replies rendered whole and streamed in frames, by the
// block renderer and by one parse of the whole text per change (the baseline). run.mjs
// calls `window.runMarkdownBench(options)`.
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import ReactMarkdown from 'react-markdown';
import remarkBreaks from 'remark-breaks';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { COMPONENTS, Markdown } from '../../web/src/Markdown';
import { filterUrl } from '../../web/src/markdown-links';
import { loadMath } from '../../web/src/markdown-math';
import { setWorkerAddress } from '../../web/src/markdown-service';
import { seeded } from '../seeded';

const WORDS = (
  'the a value of state reply turn model call file into from with returns reads writes each when then ' +
  'list item parse check first last next before after every one two more this that which while result'
).split(' ');
const INLINE = ['`code`', '**bold**', '*it*', 'src/app.ts:12', '[link](https://example.com/x)', '$x^2$'];

/** A reply of about `size` characters: headings, paragraphs, lists, fences, tables, maths. */
export function reply(size: number, seed = 7): string {
  const rnd = seeded(seed);
  const pick = <T,>(xs: readonly T[]): T => xs[Math.floor(rnd() * xs.length)];
  const sentence = (n: number): string =>
    Array.from({ length: n }, () => (rnd() < 0.08 ? pick(INLINE) : pick(WORDS))).join(' ');
  const parts: string[] = [];
  let len = 0;
  for (let i = 0; len < size; i++) {
    let block: string;
    switch (i % 8) {
      case 0: block = `## ${sentence(4)}`; break;
      case 1: case 5: block = `${sentence(40)}.\n${sentence(25)}.`; break;
      case 2: block = Array.from({ length: 5 }, () => `- ${sentence(12)}`).join('\n'); break;
      case 3: block = `\`\`\`ts\n${Array.from({ length: 8 }, (_, k) => `const v${k} = read(${k}, "${pick(WORDS)}");`).join('\n')}\n\`\`\``; break;
      case 4: block = `| name | value |\n|---|---|\n${Array.from({ length: 4 }, () => `| ${pick(WORDS)} | ${sentence(3)} |`).join('\n')}`; break;
      case 6: block = `1. ${sentence(10)}\n2. ${sentence(10)}\n   - ${sentence(6)}`; break;
      default: block = `> ${sentence(20)}`;
    }
    parts.push(block);
    len += block.length + 2;
  }
  return parts.join('\n\n').slice(0, size);
}

function OneParse({ source }: { source: string }) {
  return (
    <div className="markdown">
      <ReactMarkdown remarkPlugins={[remarkGfm, remarkBreaks, remarkMath]} components={COMPONENTS} urlTransform={(u, k) => filterUrl(u, k)}>
        {source}
      </ReactMarkdown>
    </div>
  );
}

type Variant = 'blocks' | 'whole';

// Main-thread time spent drawing the worker's answers (handler, render and layout), since
// last read. The page draws an answer in a scheduled render; here it is drawn in the
// handler, so that its time is counted in the frame it falls in.
let answerWork = 0;
function timeWorkerAnswers(): void {
  const Base = window.Worker;
  class Timed extends Base {
    override set onmessage(fn: ((this: Worker, ev: MessageEvent) => unknown) | null) {
      super.onmessage = fn && ((ev: MessageEvent) => {
        const t0 = performance.now();
        flushSync(() => fn.call(this, ev));
        void document.body.offsetHeight;
        answerWork += performance.now() - t0;
      });
    }
    override get onmessage(): ((this: Worker, ev: MessageEvent) => unknown) | null {
      return super.onmessage;
    }
  }
  window.Worker = Timed;
}
const takeAnswerWork = (): number => {
  const w = answerWork;
  answerWork = 0;
  return w;
};

/** True while the reply in `host` waits for its parse or draws more of itself (a look at its root only). */
const busy = (host: HTMLElement): boolean => Array.from(host.children).some((c) => c.hasAttribute('aria-busy'));

/** Whether `host` changed since the last call: a probe that costs what changed, not what is drawn. */
function watch(host: HTMLElement): { changed: () => boolean; stop: () => void } {
  let dirty = false;
  const observer = new MutationObserver(() => {
    dirty = true;
  });
  observer.observe(host, { childList: true, subtree: true, characterData: true });
  return {
    changed: () => {
      if (observer.takeRecords().length > 0) dirty = true;
      const was = dirty;
      dirty = false;
      return was;
    },
    stop: () => observer.disconnect(),
  };
}

/**
 * A reply's place as the transcript draws it: a scrolling column over the page with the
 * transcript's classes (and so its containment), a reply's frame, its text segment.
 */
function mount(): { root: Root; host: HTMLElement; done: () => void } {
  const column = document.createElement('div');
  column.className = 'thread';
  column.style.cssText = 'position:fixed;inset:0;z-index:2147483647;margin:0;background:var(--bg, #fff)';
  column.innerHTML = '<div class="thread-inner"><div class="msg assistant"><div class="body"><div class="msg-text"></div></div></div></div>';
  const host = column.querySelector<HTMLElement>('.msg-text')!;
  document.body.append(column);
  const root = createRoot(host);
  return { root, host, done: () => { root.unmount(); column.remove(); } };
}

function draw(root: Root, host: HTMLElement, variant: Variant, text: string): number {
  const t0 = performance.now();
  flushSync(() => root.render(variant === 'blocks' ? <Markdown source={text} /> : <OneParse source={text} />));
  void host.offsetHeight; // layout
  return performance.now() - t0;
}

const nextFrame = (): Promise<number> => new Promise((r) => requestAnimationFrame(r));

export interface WholeResult {
  /** The first drawing, synchronous. */
  first: number;
  /** Until the text stopped growing (long texts are drawn over several frames). */
  total: number;
  /** The longest gap between frames meanwhile. */
  maxGap: number;
  /** The five longest gaps: length, and when each ended (from the start). */
  longest: [number, number][];
}

async function renderWhole(variant: Variant, text: string): Promise<WholeResult> {
  const { root, host, done } = mount();
  await nextFrame();
  const t0 = performance.now();
  const changes = watch(host);
  const first = draw(root, host, variant, text);
  changes.changed();
  let last = performance.now();
  let maxGap = last - t0;
  const gaps: [number, number][] = [[maxGap, maxGap]];
  let stable = 0;
  let end = last;
  while (stable < 3) {
    const now = await nextFrame();
    maxGap = Math.max(maxGap, now - last);
    if (now - last > 50) gaps.push([now - last, now - t0]);
    last = now;
    if (!changes.changed() && !busy(host)) stable++;
    else {
      stable = 0;
      end = performance.now();
    }
  }
  changes.stop();
  done();
  return { first, total: end - t0, maxGap, longest: gaps.sort((a, b) => b[0] - a[0]).slice(0, 5) };
}

/** Frame work times of a reply appended in `frames` equal steps, one step per animation frame. */
async function renderStream(variant: Variant, text: string, frames: number): Promise<number[]> {
  const { root, host, done } = mount();
  const step = Math.ceil(text.length / frames);
  const times: number[] = [];
  takeAnswerWork();
  for (let i = 1; i <= frames; i++) {
    await nextFrame();
    const answers = takeAnswerWork();
    times.push(answers + draw(root, host, variant, text.slice(0, i * step)));
  }
  // The answers for the last frames count too.
  await nextFrame();
  for (let n = 0; busy(host) && n < 600; n++) {
    await nextFrame();
    const answers = takeAnswerWork();
    if (answers > 0) times.push(answers);
  }
  const rest = takeAnswerWork();
  if (rest > 0) times.push(rest);
  done();
  return times;
}

/** Longest gap between animation frames while a text is drawn at once, until all of it is drawn. */
async function longestGap(text: string): Promise<number> {
  let last = performance.now();
  let gap = 0;
  let on = true;
  const tick = (): void => {
    const now = performance.now();
    gap = Math.max(gap, now - last);
    last = now;
    if (on) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  await nextFrame();
  const { root, host, done } = mount();
  last = performance.now();
  draw(root, host, 'blocks', text);
  for (let i = 0; i < 10 || busy(host); i++) await nextFrame();
  on = false;
  done();
  return gap;
}

export interface BenchOptions {
  sizes?: number[];
  baseline?: boolean;
  /** The application's Markdown worker, relative to the page. */
  worker?: string;
  /** The cases to run: `whole`, `stream`, `hostile` (all by default). */
  cases?: string[];
}

/** Replies shaped to hold the parser or overflow the stack. */
const HOSTILE: [string, string][] = [
  ['1,000 nested list markers', '- '.repeat(1000) + 'x'],
  ['10,000 nested list markers', '- '.repeat(10000) + 'x'],
  ['5,000 asterisks each side of a word', '*'.repeat(5000) + 'w' + '*'.repeat(5000)],
  ['2,000 nested quotes', '>'.repeat(2000) + ' x'],
  ['10,000 nested brackets', '['.repeat(10000) + 'x' + ']'.repeat(10000)],
  ['unbalanced maths', `$$\\frac{${'{'.repeat(3000)}$$`],
];

async function runMarkdownBench(opts: BenchOptions = {}) {
  if (opts.worker) setWorkerAddress(new URL(opts.worker, location.href));
  timeWorkerAnswers();
  await loadMath();
  const sizes = opts.sizes ?? [200_000, 1_000_000, 5_000_000];
  const out: Record<string, unknown> = {};
  const run = (c: string): boolean => !opts.cases || opts.cases.includes(c);
  // Warm both variants up once.
  await renderWhole('blocks', reply(20_000, 3));
  await renderWhole('whole', reply(20_000, 3));
  const whole: Record<number, WholeResult> = {};
  for (const size of sizes) {
    console.log(`whole ${size}`);
    whole[size] = await renderWhole('blocks', reply(size));
  }
  out.whole = whole;
  if (opts.baseline !== false) out.wholeBaseline200k = await renderWhole('whole', reply(200_000));
  if (run('stream')) {
    const text = reply(200_000, 11);
    out.stream = await renderStream('blocks', text, 50);
    if (opts.baseline !== false) out.streamBaseline = await renderStream('whole', text, 50);
  }
  if (run('hostile')) {
    console.log('one line');
    out.oneLineGap = await longestGap('word '.repeat(1_000_000));
    const hostile: Record<string, number> = {};
    for (const [name, text] of HOSTILE) hostile[name] = await longestGap(text);
    out.hostile = hostile;
  }
  return out;
}

Object.assign(window, { runMarkdownBench });

