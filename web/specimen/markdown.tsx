// A page that renders one assistant reply through the Markdown view, for the browser
// tests. The test page provides the native channel. Never shipped.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../src/fonts';
import '../src/styles/start.css';
import '../src/styles/index.css';
import { Markdown, WorkspaceProvider } from '../src/Markdown';

const SOURCE = [
  'Open src/app.ts:42 and see [the docs](https://example.com/docs).',
  '',
  'Inline \\(x^2\\) and display:',
  '',
  '$$',
  '\\int_0^1 x^2\\,dx = \\frac{1}{3}',
  '$$',
  '',
  'Bad $\\frac{1}{$ formula. <b>not bold</b> <img src=x onerror="window.__pwned=1">',
  '',
  '| file | note |',
  '|---|---|',
  '| lib/x.py:3 | ok |',
  '',
  '```TS',
  'const answer: number = 42;',
  '',
  '',
  '```',
].join('\n');

// A second root beside a sibling element, for replies the browser tests hand in.
const probe = document.createElement('div');
probe.id = 'probe';
const sibling = document.createElement('p');
sibling.id = 'sibling';
sibling.textContent = 'sibling';
document.body.append(sibling, probe);
const probeRoot = createRoot(probe);
const frame = (): Promise<unknown> => new Promise((r) => requestAnimationFrame(r));
Object.assign(window, {
  __showReply: (source: string) => flushSync(() => probeRoot.render(<Markdown key={source.length} source={source} />)),
  /** Shows `source` growing by `step` characters a frame, as one reply. */
  __streamReply: async (source: string, step: number) => {
    for (let end = step; ; end += step) {
      flushSync(() => probeRoot.render(<Markdown key="stream" source={source.slice(0, end)} />));
      await frame();
      if (end >= source.length) break;
    }
  },
  /** Resolves once no part of the probe's reply waits for its parse. */
  __settled: async () => {
    while (probe.querySelector('[aria-busy]')) await frame();
  },
});

const el = document.getElementById('root');
if (el) {
  createRoot(el).render(
    <WorkspaceProvider value={{ dir: '/home/u/p', editor: 'code' }}>
      <Markdown source={SOURCE} />
    </WorkspaceProvider>,
  );
}
