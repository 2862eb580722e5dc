import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../src/i18n';
import { Markdown, WorkspaceProvider } from '../src/Markdown';
import { loadMath } from '../src/markdown-math';
import { loadPageParser } from '../src/markdown-service';

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

let invoke: ReturnType<typeof vi.fn<Invoke>>;
let writeText: ReturnType<typeof vi.fn<(text: string) => Promise<void>>>;

// Without a worker (jsdom) replies are parsed on the page, at once once the parser is loaded.
beforeAll(async () => {
  await Promise.all([loadMath(), loadPageParser()]);
});

beforeEach(() => {
  invoke = vi.fn<Invoke>(() => Promise.resolve(null));
  (globalThis as Record<string, unknown>).__VARNOSIL_IPC__ = {
    invoke,
    listen: () => Promise.resolve(1),
    unlisten: () => undefined,
  };
  writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>).__VARNOSIL_IPC__;
  document.documentElement.removeAttribute('data-theme');
});

function show(source: string, workspace?: { dir?: string; editor?: string }): HTMLElement {
  const { container } = render(
    workspace ? (
      <WorkspaceProvider value={workspace}>
        <Markdown source={source} />
      </WorkspaceProvider>
    ) : (
      <Markdown source={source} />
    ),
  );
  return container.querySelector('.markdown') as HTMLElement;
}

const flush = (): Promise<void> => act(async () => {});

describe('Markdown text', () => {
  it('shows raw HTML as its literal characters', () => {
    const md = show('Hello <b onclick="x()">bold</b>\n\n<script>alert(1)</script>\n\n<img src=x onerror=alert(1)>');
    expect(md.querySelector('b, script, img')).toBeNull();
    expect(md.textContent).toContain('<b onclick="x()">bold</b>');
    expect(md.textContent).toContain('<script>alert(1)</script>');
  });

  it('renders GFM tables in a sideways-scrolling wrapper, task lists, strikethrough and footnotes', () => {
    const md = show('| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n- [ ] todo\n\n~~gone~~ note[^1]\n\n[^1]: foot');
    expect(md.querySelector('.markdown-table-wrap > table td')?.textContent).toBe('1');
    expect(md.querySelectorAll('input[type=checkbox]')).toHaveLength(2);
    expect(md.querySelector('del')?.textContent).toBe('gone');
    expect(md.querySelector('[data-footnotes]')).not.toBeNull();
  });

  it('gives two replies with the same footnote distinct ids, each reference pointing into its own reply', () => {
    const { container } = render(
      <>
        <Markdown source={'a[^1]\n\n[^1]: one'} />
        <Markdown source={'b[^1]\n\n[^1]: two'} />
      </>,
    );
    const ids = [...container.querySelectorAll('[id]')].map((e) => e.id);
    expect(ids.length).toBeGreaterThan(4);
    expect(new Set(ids).size).toBe(ids.length);
    for (const md of container.querySelectorAll('.markdown')) {
      for (const a of md.querySelectorAll('a[href^="#"], [aria-describedby]')) {
        const target = a.getAttribute('aria-describedby') ?? a.getAttribute('href')!.slice(1);
        expect(md.querySelector(`[id="${target}"]`)).not.toBeNull();
      }
    }
  });

  // Runs the parser would need seconds for are written as escapes for it; the text shows as written.
  it.each([
    ['10,000 nested brackets', `${'['.repeat(10000)}x${']'.repeat(10000)}`],
    ['a long asterisk run after a paragraph', `Intro.\n\n${'*'.repeat(60000)} x`],
    ['deep list markers in a long line', `${'- '.repeat(30000)}x`],
  ])('shows %s as written where it is shown as its source', async (_name, source) => {
    const md = show(source);
    // A long text is drawn over frames.
    for (let length = -1; md.textContent?.length !== length; ) {
      length = md.textContent?.length ?? 0;
      await act(() => new Promise((r) => setTimeout(r, 50)));
    }
    const shown = [...md.querySelectorAll('.md-source')].map((e) => e.textContent).join('');
    expect(shown.length).toBeGreaterThan(0);
    expect(source.endsWith(shown)).toBe(true);
  });

  // Balanced line breaking of a very long block costs seconds per change in WebKitGTK.
  it.each([
    ['a long paragraph', 'word '.repeat(1000), 'p', true],
    ['a paragraph of normal length', 'word '.repeat(100), 'p', false],
    ['a long tight list item', `- ${'word '.repeat(1000)}`, 'li', true],
    ['a list item whose text is in its own paragraphs', `- a\n\n  ${'word '.repeat(1000)}\n\n- b`, 'li', false],
    ['a long table cell', `| a |\n|---|\n| ${'word '.repeat(1000)}|`, 'td', true],
  ])('breaks the lines of %s plainly only when it is long', (_name, source, tag, long) => {
    expect(show(source).querySelector(tag)?.classList.contains('md-long')).toBe(long);
  });

  it('turns a single line feed into a line break', () => {
    const md = show('one\ntwo');
    expect(md.querySelector('p br')).not.toBeNull();
  });
});

describe('maths', () => {
  it('typesets dollar and LaTeX bracket delimiters with KaTeX', () => {
    const md = show('inline \\(x^2\\) and $y$\n\n\\[\n\\frac{a}{b}\n\\]\n\nprices are $5 and $10');
    expect(md.querySelectorAll('.katex-display')).toHaveLength(1);
    // \( \), $y$, and "5 and " between the two dollar signs.
    expect(md.querySelectorAll('.katex:not(.katex-display .katex)')).toHaveLength(3);
    expect(md.querySelector('.katex-display annotation')?.textContent).toContain('\\frac{a}{b}');
  });

  it('shows a malformed formula as KaTeX error text and renders the rest', () => {
    const md = show('bad $\\frac{1}{$ then **fine**');
    expect(md.querySelector('.katex-error')?.textContent).toContain('\\frac{1}{');
    expect(md.querySelector('strong')?.textContent).toBe('fine');
  });

  it('keeps a double backslash before [4pt] inside a matrix', () => {
    const md = show('$$\n\\begin{pmatrix}a \\\\[4pt] b\\end{pmatrix}\n$$');
    expect(md.querySelector('.katex-error')).toBeNull();
    expect(md.querySelector('annotation')?.textContent).toContain('\\\\[4pt]');
  });
});

describe('maths delimiters outside text', () => {
  // Each case: the source, a selector, and the text that element must show as written.
  it.each([
    ['`re = /\\(a\\)/`', 'code', 're = /\\(a\\)/'],
    ['`` a ` \\[b\\] ``', 'code', 'a ` \\[b\\]'],
    ['```js\ns.match(/\\(\\d+\\)/)\n```', '.codeview-line-content', 's.match(/\\(\\d+\\)/)'],
    ['- item\n\n  ```\n  \\[x\\]\n  ```', 'li .codeview-line-content', '\\[x\\]'],
    ['````\n```\n\\(y\\)\n````', '.codeview-line-content', '```\n\\(y\\)'],
    ['    indented \\(z\\)', '.codeview-line-content', 'indented \\(z\\)'],
    ['- a\n\n      \\(in list\\)', 'li .codeview-line-content', '\\(in list\\)'],
  ])('%s keeps its delimiters', (source, selector, text) => {
    const md = show(source);
    expect(md.querySelector('.katex')).toBeNull();
    expect([...md.querySelectorAll(selector)].map((el) => el.textContent).join('\n')).toBe(text);
  });

  it.each([
    ['<https://example.com/\\[>', 'https://example.com/%5C%5B'],
    ['[link](\\(foo\\))', '(foo)'],
    ['[l](https://e.x/a\\(b\\) "t \\(x\\)")', 'https://e.x/a(b)'],
  ])('%s keeps its link target', (source, href) => {
    const md = show(source);
    expect(md.querySelector('.katex')).toBeNull();
    expect(md.querySelector('a')?.getAttribute('href')).toBe(href);
  });

  it('reads a bracket escape right after a word as an escape, not maths', () => {
    const md = show('arr\\[0\\] and f\\(x\\)');
    expect(md.querySelector('.katex')).toBeNull();
    expect(md.textContent).toBe('arr[0] and f(x)');
  });

  it('still typesets the bracket delimiters in text, lists, quotes and cells', () => {
    const md = show('- \\(a\\)\n\n> \\(b\\)\n\n| c |\n|---|\n| \\(c\\) |\n\n*\\(d\\)*');
    expect(md.querySelectorAll('.katex')).toHaveLength(4);
  });
});

describe('links', () => {
  it('drops a javascript: target: not a link, and a click does nothing', async () => {
    const md = show('[click](javascript:alert(1))');
    const a = md.querySelector('a') as HTMLAnchorElement;
    expect(a.hasAttribute('href')).toBe(false);
    fireEvent.click(a);
    await flush();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('opens a web address in the system browser, with the external icon and tooltip', async () => {
    const md = show('[site](https://example.com/x)');
    const a = md.querySelector('a') as HTMLAnchorElement;
    expect(a.className).toBe('md-link external');
    expect(a.title).toBe('open https://example.com/x in browser');
    expect(a.querySelector('.md-link-icon')).not.toBeNull();
    const click = fireEvent.click(a);
    await flush();
    expect(click).toBe(false); // default navigation prevented
    expect(invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: 'https://example.com/x' });
  });

  it('falls back to a new browsing context when the opener refuses the address', async () => {
    invoke.mockRejectedValue('not allowed');
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const md = show('<mailto:a@b.c>');
    fireEvent.click(md.querySelector('a') as HTMLAnchorElement);
    await flush();
    expect(open).toHaveBeenCalledWith('mailto:a@b.c', '_blank', 'noopener,noreferrer');
    open.mockRestore();
  });

  it('opens a file link in the editor at its hash line', async () => {
    const md = show('[a](file:///Users/u/p/a.ts#L12)', { dir: '/w', editor: 'code' });
    const a = md.querySelector('a') as HTMLAnchorElement;
    expect(a.className).toBe('md-link local');
    expect(a.title).toBe('open file:///Users/u/p/a.ts#L12');
    fireEvent.click(a);
    await flush();
    expect(invoke).toHaveBeenCalledWith('open_in_editor', { command: 'code', path: '/Users/u/p/a.ts', line: 12 });
  });

  it('copies a local link that cannot be opened and shows the check for 1200 ms', async () => {
    vi.useFakeTimers();
    invoke.mockRejectedValue('no such file');
    const md = show('[a](C:\\p\\a.ts)');
    const a = md.querySelector('a') as HTMLAnchorElement;
    expect(a.classList.contains('local')).toBe(true);
    expect(a.getAttribute('href')).toBe('C:\\p\\a.ts');
    fireEvent.click(a);
    await flush();
    expect(invoke).toHaveBeenCalledWith('plugin:opener|open_path', { path: 'C:\\p\\a.ts' });
    expect(writeText).toHaveBeenCalledWith('C:\\p\\a.ts');
    expect(a.classList.contains('done')).toBe(true);
    act(() => vi.advanceTimersByTime(1199));
    expect(a.classList.contains('done')).toBe(true);
    act(() => vi.advanceTimersByTime(2));
    expect(a.classList.contains('done')).toBe(false);
  });

  it('scrolls to a footnote inside the reply instead of opening a file', async () => {
    const scroll = vi.fn(function (this: Element) {
      scrolled.push(this.id);
    });
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = scroll;
    try {
      const md = show('claim[^n]\n\n[^n]: source');
      fireEvent.click(md.querySelector('a[data-footnote-ref]') as HTMLAnchorElement);
      await flush();
      expect(invoke).not.toHaveBeenCalled();
      expect(writeText).not.toHaveBeenCalled();
      expect(scrolled).toEqual([md.querySelector('[data-footnotes] li')?.id]);
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });

  it('leaves a link whose text names a file as a link', () => {
    const md = show('[src/a.ts](https://x.y/a.ts) and [`src/b.ts`](https://x.y/b)');
    expect(md.querySelector('.file-pill')).toBeNull();
    expect(md.querySelectorAll('a.md-link')).toHaveLength(2);
    expect(md.querySelector('a code')?.textContent).toBe('src/b.ts');
  });
});

describe('file pills', () => {
  it('turns references in text, lists and table cells into pills with their line', () => {
    const md = show(
      'see src/app.ts:42.\n\n- edit **lib/x.py:3:1-9** now\n\n| file | n |\n|---|---|\n| a.go:7 | 1 |\n\nsrc/app.ts: fixed',
    );
    const pills = [...md.querySelectorAll('.file-pill')];
    expect(pills.map((p) => p.textContent)).toEqual(['src/app.ts:42', 'lib/x.py:3:1-9', 'a.go:7']);
    expect(md.querySelector('p')?.textContent).toBe('see src/app.ts:42.');
    expect(pills[0].querySelector('.file-pill-path')?.textContent).toBe('src/app.ts');
    expect(pills[0].querySelector('.file-pill-line')?.textContent).toBe(':42');
    expect(pills[0].getAttribute('role')).toBe('button');
    expect(pills[0].getAttribute('title')).toBe('click to open · right-click to copy');
    expect(pills[1].closest('strong')).not.toBeNull();
  });

  it('makes inline code that is exactly a reference a pill, and leaves other code as code', () => {
    const md = show('`src/app.ts:10-20` and `npm test src/app.ts`');
    const pills = md.querySelectorAll('.file-pill');
    expect(pills).toHaveLength(1);
    expect(pills[0].textContent).toBe('src/app.ts:10-20');
    expect(md.querySelector('code')?.textContent).toBe('npm test src/app.ts');
  });

  it('keeps every path inside a fenced block in a list item', () => {
    const md = show('- step\n\n  ```\n  cat src/a.ts lib/b.rs\n  ```');
    expect(md.querySelector('.file-pill')).toBeNull();
    expect(md.querySelector('.codeview')?.textContent).toContain('cat src/a.ts lib/b.rs');
  });

  it('opens in the editor with the resolved path and first line', async () => {
    vi.useFakeTimers();
    const md = show('look at src/a.ts:7', { dir: '/home/u/p', editor: 'code' });
    const pill = md.querySelector('.file-pill') as HTMLElement;
    fireEvent.click(pill);
    await flush();
    expect(invoke).toHaveBeenCalledWith('open_in_editor', { command: 'code', path: '/home/u/p/src/a.ts', line: 7 });
    expect(pill.classList.contains('done')).toBe(true);
    expect(pill.dataset.done).toBe('open');
    expect(pill.querySelector('.file-pill-check')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1201));
    expect(pill.classList.contains('done')).toBe(false);
  });

  it('opens with the default application when no editor is set, also from the keyboard', async () => {
    const md = show('look at src/a.ts:7', { dir: '/home/u/p', editor: '  ' });
    fireEvent.keyDown(md.querySelector('.file-pill') as HTMLElement, { key: 'Enter' });
    await flush();
    expect(invoke).toHaveBeenCalledWith('plugin:opener|open_path', { path: '/home/u/p/src/a.ts' });
  });

  it('copies the display text when opening is rejected, and ignores a failing clipboard', async () => {
    invoke.mockRejectedValue('editor failed');
    const md = show('look at src/a.ts:7', { dir: '/home/u/p', editor: 'code' });
    const pill = md.querySelector('.file-pill') as HTMLElement;
    fireEvent.click(pill);
    await flush();
    expect(writeText).toHaveBeenCalledWith('src/a.ts:7');
    expect(pill.dataset.done).toBe('copy');

    cleanup();
    writeText.mockRejectedValue(new Error('denied'));
    const again = show('look at src/a.ts:7', { editor: 'code' }).querySelector('.file-pill') as HTMLElement;
    fireEvent.click(again);
    await flush();
    expect(again.classList.contains('done')).toBe(false);
  });

  it('copies on right click without opening', async () => {
    const md = show('x Node.js y');
    const pill = md.querySelector('.file-pill') as HTMLElement;
    expect(fireEvent.contextMenu(pill)).toBe(false);
    await flush();
    expect(writeText).toHaveBeenCalledWith('Node.js');
    expect(invoke).not.toHaveBeenCalled();
    expect(pill.dataset.done).toBe('copy');
  });

  it('follows a language change in its tooltip', () => {
    const pill = show('x Node.js y').querySelector('.file-pill') as HTMLElement;
    try {
      act(() => setLang('de'));
      expect(pill.title).toBe('Klicken zum Öffnen · Rechtsklick zum Kopieren');
    } finally {
      act(() => setLang('en'));
    }
    expect(pill.title).toBe('click to open · right-click to copy');
  });

  it('works without a clipboard at all', async () => {
    Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    const pill = show('x Node.js y').querySelector('.file-pill') as HTMLElement;
    fireEvent.contextMenu(pill);
    await flush();
    expect(pill.classList.contains('done')).toBe(false);
  });
});

describe('code blocks', () => {
  it('labels and highlights a TS fence as TypeScript, with line numbers from 1', () => {
    const md = show('```TS\nconst x: number = 1;\n\nlet y = "s";\n\n\n```');
    const block = md.querySelector('.codeblock') as HTMLElement;
    expect(block.querySelector('.codeblock-head .codeblock-lang')?.textContent).toBe('ts');
    const pre = block.querySelector('pre.codeview') as HTMLElement;
    expect(pre.classList.contains('prism-code')).toBe(true);
    expect(pre.classList.contains('language-ts')).toBe(true);
    const lines = [...pre.querySelectorAll('.codeview-line')];
    expect(lines.map((l) => l.querySelector('.codeview-line-num')?.textContent)).toEqual(['1', '2', '3']);
    expect(pre.querySelector('.token.keyword')?.textContent).toBe('const');
    expect((pre.querySelector('.token.string') as HTMLElement).style.color).toBe('rgb(134, 220, 177)');
  });

  it.each([
    ['```bash\necho hi\n```', 'bash'],
    ['```\nplain words\n```', 'text'],
    ['```extend\nx\n```', 'extend'],
    ['    indented code', 'text'],
  ])('shows %j uncoloured, labelled %s', (source, label) => {
    const md = show(source);
    expect(md.querySelector('.codeblock-lang')?.textContent).toBe(label);
    expect(md.querySelector('.codeview .token:not(.plain)')).toBeNull();
    expect(md.querySelector('.codeview-line-content')?.textContent).not.toBe('');
  });

  it('copies the text without trailing blank lines and confirms for 1400 ms', async () => {
    vi.useFakeTimers();
    const md = show('```py\nprint(1)\n\n\n```');
    const btn = md.querySelector('.codeblock-copy-wrap .copy-btn') as HTMLButtonElement;
    fireEvent.click(btn);
    await flush();
    expect(writeText).toHaveBeenCalledWith('print(1)');
    expect(btn.classList.contains('done')).toBe(true);
    act(() => vi.advanceTimersByTime(1399));
    expect(btn.classList.contains('done')).toBe(true);
    act(() => vi.advanceTimersByTime(2));
    expect(btn.classList.contains('done')).toBe(false);
  });

  it('ignores a failing clipboard', async () => {
    writeText.mockRejectedValue(new Error('denied'));
    const btn = show('```\nx\n```').querySelector('.copy-btn') as HTMLButtonElement;
    fireEvent.click(btn);
    await flush();
    expect(btn.classList.contains('done')).toBe(false);
  });

  it('switches to the light theme when the document theme changes', async () => {
    const md = show('```ts\nconst s = "x";\n```');
    const str = (): string => (md.querySelector('.token.string') as HTMLElement).style.color;
    expect(str()).toBe('rgb(134, 220, 177)');
    await act(async () => {
      document.documentElement.setAttribute('data-theme', 'light');
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(str()).toBe('rgb(3, 47, 98)');
  });
});
